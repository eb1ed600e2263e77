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

/// As `Explode`, but appends the bytes to `output`, filling the capacity the
/// caller reserved before reallocating. On failure `output` is left as it
/// was.
Status ExplodeAppend(std::span<const std::uint8_t> stream, const ExplodeTables& tables,
                     std::vector<std::uint8_t>& output);

}  // namespace zelnora::blast
