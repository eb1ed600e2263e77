#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "base/error.h"

namespace zelnora::blast {

/// Reads a byte sequence least-significant bit first. Bits enter a 64-bit
/// buffer above the bits already held; reads take the lowest bits.
///
/// Decoders peek at the buffer and consume what they used, after one
/// `Refill` per token: it leaves at least `kRefillGuarantee` bits buffered,
/// or every remaining bit of the input when fewer remain. A read that finds
/// too few bits after a refill has therefore reached the end of the input,
/// and `buffered()` is exactly what the input still held.
class BitReader {
 public:
  static constexpr unsigned kRefillGuarantee = 56;
  static constexpr unsigned kMaxReadBits = 32;

  explicit BitReader(std::span<const std::uint8_t> input) noexcept
      : next_(input.data()), end_(input.data() + input.size()) {}
  /// Resumes reading where an earlier reader stopped: `input` starts at the
  /// byte that reader would have read next, and `buffer` and `buffered` are
  /// what it held.
  BitReader(std::span<const std::uint8_t> input, std::uint64_t buffer, unsigned buffered) noexcept
      : next_(input.data()), end_(input.data() + input.size()), buffer_(buffer), count_(buffered) {}

  void Refill() noexcept {
    if (end_ - next_ >= 8) {
      // Whole-word refill: bytes already partly present above the valid bits
      // are loaded again at the same place, which leaves them unchanged.
      std::uint64_t word;
      std::memcpy(&word, next_, sizeof(word));
      if constexpr (std::endian::native == std::endian::big) word = std::byteswap(word);
      buffer_ |= word << count_;
      next_ += (63 - count_) >> 3;
      count_ |= kRefillGuarantee;
      return;
    }
    while (count_ <= kRefillGuarantee && next_ != end_) {
      buffer_ |= std::uint64_t{*next_++} << count_;
      count_ += 8;
    }
  }

  /// Whether at least `bytes` input bytes remain beyond the buffer.
  bool HasBytes(std::size_t bytes) const noexcept { return static_cast<std::size_t>(end_ - next_) >= bytes; }
  /// The next input byte the buffer does not hold yet.
  const std::uint8_t* next() const noexcept { return next_; }

  /// Number of valid bits in the buffer.
  unsigned buffered() const noexcept { return count_; }
  /// The buffer; bits at and above `buffered()` are not meaningful.
  std::uint64_t Peek() const noexcept { return buffer_; }
  /// Drops the lowest `n` bits; `n` must not exceed `buffered()`.
  void Consume(unsigned n) noexcept {
    buffer_ >>= n;
    count_ -= n;
  }

  /// Reads one bit.
  Result<std::uint32_t> ReadBit();
  /// Reads `n` bits (at most 32), the first one read being the lowest.
  Result<std::uint32_t> ReadBits(unsigned n);

 private:
  const std::uint8_t* next_;
  const std::uint8_t* end_;
  std::uint64_t buffer_ = 0;
  unsigned count_ = 0;
};

/// The failure of a one-bit read at the end of the input.
CoreError EndOfStreamError();
/// The failure of an `n`-bit read when only `available` bits remain.
CoreError EndOfStreamError(unsigned n, unsigned available);

}  // namespace zelnora::blast
