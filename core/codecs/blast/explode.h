#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "base/error.h"
#include "codecs/blast/huffman.h"
#include "codecs/byte_sink.h"

namespace zelnora::blast {

/// Base match length and number of extra bits of each length symbol.
inline constexpr std::array<std::uint16_t, 16> kLengthBase = {3,  2,  4,  5,  6,  7,   8,   9,
                                                              10, 12, 16, 24, 40, 72, 136, 264};
inline constexpr std::array<std::uint8_t, 16> kLengthExtraBits = {0, 0, 0, 0, 0, 0, 0, 0,
                                                                  1, 2, 3, 4, 5, 6, 7, 8};
/// The match length that marks the end of a stream (264 + 255).
inline constexpr unsigned kEndOfStreamLength = 519;

/// Ceiling of the capacity reserved up front from an input's size; output
/// that expands further grows the buffer as it is produced.
inline constexpr std::size_t kMaxReserveHint = std::size_t{1} << 30;

/// Room an explode run needs in its output buffer beyond the bytes it
/// produces: a caller that reserves this much more than the expected output
/// lets the run finish without reallocating.
inline constexpr std::size_t kExplodeHeadroom = 2 * (kEndOfStreamLength + 2 * sizeof(std::uint64_t));

/// Most bytes one stream byte can expand to: the cheapest token, a match of
/// 518 bytes, costs 22 bits (flag, 7-bit length code, 8 extra bits, 2-bit
/// distance code, at least 4 low distance bits).
inline constexpr std::size_t kMaxExpansion = 189;

/// The three Huffman tables an explode run decodes with.
struct ExplodeTables {
  const HuffmanTable& literal;
  const HuffmanTable& length;
  const HuffmanTable& distance;
};

/// How far an explode run has come.
enum class ExplodeEnd : std::uint8_t {
  /// The end-of-stream code came within the bound; every byte was produced.
  kComplete,
  /// The stream would produce more than the bound allows. The run stopped at
  /// the first token past the bound.
  kBoundExceeded,
  /// Every token the input holds so far was decoded; the rest needs more.
  kNeedsInput,
};

/// Explodes one PKWARE DCL implode stream that arrives in pieces, keeping
/// nothing of what it produced but the format's 4 KiB window: the bytes are
/// handed to a sink in blocks of at most `kBlockBytes`. Input is decoded as
/// far as it can be before more arrives, and a run that would produce more
/// than `max_bytes` stops at the first token past them. After a failure or
/// the end of the stream, further input is ignored.
class ExplodeStream {
 public:
  static constexpr std::size_t kBlockBytes = 256 * 1024;

  ExplodeStream(const ExplodeTables& tables, std::uint64_t max_bytes);
  ~ExplodeStream();
  ExplodeStream(ExplodeStream&&) noexcept;
  ExplodeStream& operator=(ExplodeStream&&) noexcept;

  /// Decodes what `input` completes; `kNeedsInput` until the end code.
  Result<ExplodeEnd> Feed(std::span<const std::uint8_t> input, ByteSink& sink);
  /// The input is complete: decodes the rest. A stream without its end code
  /// fails as the format's bit reads do at the end of the input.
  Result<ExplodeEnd> Finish(ByteSink& sink);

  /// Bytes handed to the sink so far.
  std::uint64_t produced() const noexcept { return produced_; }

 private:
  Result<ExplodeEnd> Run(std::span<const std::uint8_t> input, bool final, ByteSink& sink);

  const HuffmanTable* literal_;
  const HuffmanTable* length_;
  const HuffmanTable* distance_;
  std::uint64_t max_bytes_;
  // The stream's two header bytes, once read.
  bool header_read_ = false;
  bool coded_literals_ = false;
  unsigned dictionary_bits_ = 0;
  std::optional<ExplodeEnd> ended_;
  // Input not yet decoded, and the bits taken from it before.
  std::vector<std::uint8_t> input_;
  std::uint64_t bits_ = 0;
  unsigned bit_count_ = 0;
  // The window followed by the bytes produced since the last block went to
  // the sink; `filled_` bytes of it are in use.
  std::unique_ptr<std::uint8_t[]> buffer_;
  std::size_t filled_ = 0;
  std::uint64_t produced_ = 0;
};

/// Decompresses one PKWARE DCL implode stream (its two header bytes
/// included) and returns the bytes it expands to. Bytes after the
/// end-of-stream code are ignored; a stream without one is an error.
Result<std::vector<std::uint8_t>> Explode(std::span<const std::uint8_t> stream, const ExplodeTables& tables);

/// As `Explode`, but appends the bytes to `output`, filling the capacity the
/// caller reserved before reallocating, and produces at most `max_bytes`
/// (else `kBoundExceeded`, `output` left as it was):
/// the buffer never grows beyond them and `kExplodeHeadroom`, so a stream
/// that expands further costs no more memory than the bound. On failure
/// `output` is left as it was.
Result<ExplodeEnd> ExplodeAppend(std::span<const std::uint8_t> stream, const ExplodeTables& tables,
                                 std::vector<std::uint8_t>& output, std::size_t max_bytes);

}  // namespace zelnora::blast
