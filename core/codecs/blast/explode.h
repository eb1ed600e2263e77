#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "codecs/blast/huffman.h"
#include "base/error.h"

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

/// Decompresses one PKWARE DCL implode stream (its two header bytes
/// included) and returns the bytes it expands to. Bytes after the
/// end-of-stream code are ignored; a stream without one is an error.
Result<std::vector<std::uint8_t>> Explode(std::span<const std::uint8_t> stream, const ExplodeTables& tables);

/// How a bounded explode run ended.
enum class ExplodeEnd : std::uint8_t {
  /// The end-of-stream code came within the bound; the bytes were appended.
  kComplete,
  /// The stream would produce more than the bound allows. The run stopped at
  /// the first token past the bound, and `output` is left as it was.
  kBoundExceeded,
};

/// As `Explode`, but appends the bytes to `output`, filling the capacity the
/// caller reserved before reallocating, and produces at most `max_bytes`:
/// the buffer never grows beyond them and `kExplodeHeadroom`, so a stream
/// that expands further costs no more memory than the bound. On failure
/// `output` is left as it was.
Result<ExplodeEnd> ExplodeAppend(std::span<const std::uint8_t> stream, const ExplodeTables& tables,
                                 std::vector<std::uint8_t>& output, std::size_t max_bytes);

}  // namespace zelnora::blast
