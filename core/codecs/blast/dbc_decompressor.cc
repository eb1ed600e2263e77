#include "codecs/blast/dbc_decompressor.h"

#include <algorithm>
#include <array>
#include <limits>
#include <new>

#include <fmt/format.h>

#include "codecs/blast/dbc_stream.h"
#include "codecs/little_endian.h"

namespace zelnora::blast {
namespace {

static_assert(sizeof(std::size_t) >= 8, "declared record areas reach 2^48 bytes");

// The fixed code lengths of the implode format, as compact length lists.
constexpr std::array<std::uint8_t, 98> kLiteralLengths = {
    11, 124, 8,  7,   28,  7,   188, 13,  76,  4,  10, 8,  12, 10, 12, 10, 8,  23, 8,  9,  7,  6,  7,  8,  7,
    6,  55,  8,  23,  24,  12,  11,  7,   9,   11, 12, 6,  7,  22, 5,  7,  24, 6,  11, 9,  6,  7,  22, 7,  11,
    38, 7,   9,  8,   25,  11,  8,   11,  9,   12, 8,  12, 5,  38, 5,  38, 5,  11, 7,  5,  6,  21, 6,  10, 53,
    8,  7,   24, 10,  27,  44,  253, 253, 253, 252, 252, 252, 13, 12, 45, 12, 45, 12, 61, 12, 45, 44, 173};
constexpr std::array<std::uint8_t, 6> kLengthLengths = {2, 35, 36, 53, 38, 23};
constexpr std::array<std::uint8_t, 7> kDistanceLengths = {2, 20, 53, 230, 247, 151, 248};

// The DBF header's size, at offset 8 of the file.
constexpr std::size_t kHeaderSizeOffset = 8;
// The records a header declares, and the one-byte end-of-file marker.
constexpr std::size_t kRecordCountOffset = 4;
constexpr std::size_t kRecordLengthOffset = 10;
constexpr std::size_t kRecordAreaSlack = 64 * 1024;

// What a whole file is expected to expand to, reserved at once so that a
// well-formed file is exploded without reallocation; a header that declares
// more than the stream could ever expand to reserves only what it can give.
std::size_t ExpectedDbfSize(std::span<const std::uint8_t> dbc) {
  if (dbc.size() < 32) return 0;
  const std::size_t header_size = ReadLittleEndian16(&dbc[kHeaderSizeOffset]);
  const std::size_t count = ReadLittleEndian32(&dbc[kRecordCountOffset]);
  const std::size_t length = ReadLittleEndian16(&dbc[kRecordLengthOffset]);
  return header_size + std::min(count * length + kRecordAreaSlack, kMaxExpansion * dbc.size()) + kExplodeHeadroom;
}

}  // namespace

Result<DbcDecompressor> DbcDecompressor::Make() {
  Result<HuffmanTable> literal = HuffmanTable::FromCompactLengths(kLiteralLengths);
  if (!literal) return Fail(literal.error());
  Result<HuffmanTable> length = HuffmanTable::FromCompactLengths(kLengthLengths);
  if (!length) return Fail(length.error());
  Result<HuffmanTable> distance = HuffmanTable::FromCompactLengths(kDistanceLengths);
  if (!distance) return Fail(distance.error());
  return DbcDecompressor(std::move(*literal), std::move(*length), std::move(*distance));
}

Result<const DbcDecompressor*> DbcDecompressor::Shared() {
  // Immutable once built, so one instance serves every thread.
  static const Result<DbcDecompressor> decompressor = Make();
  if (!decompressor) return Fail(decompressor.error());
  return &*decompressor;
}

Result<std::vector<std::uint8_t>> DbcDecompressor::Decompress(std::span<const std::uint8_t> dbc) const {
  try {
    std::vector<std::uint8_t> dbf;
    dbf.reserve(ExpectedDbfSize(dbc));
    AppendSink sink(dbf, std::numeric_limits<std::size_t>::max());
    DbcStream stream(*this);
    if (Status fed = stream.Feed(dbc, sink); !fed) return Fail(std::move(fed.error()));
    if (Status finished = stream.Finish(sink); !finished) return Fail(std::move(finished.error()));
    return dbf;
  } catch (const std::bad_alloc&) {
    return Fail(CoreError::Decompression(
        fmt::format("Memória insuficiente para descomprimir o arquivo .dbc ({} bytes)", dbc.size())));
  }
}

}  // namespace zelnora::blast
