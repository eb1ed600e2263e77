#include "codecs/blast/dbc_decompressor.h"

#include <algorithm>
#include <array>

#include <fmt/format.h>

namespace zelnora::blast {
namespace {

// The fixed code lengths of the implode format, as compact length lists.
constexpr std::array<std::uint8_t, 98> kLiteralLengths = {
    11, 124, 8,  7,   28,  7,   188, 13,  76,  4,  10, 8,  12, 10, 12, 10, 8,  23, 8,  9,  7,  6,  7,  8,  7,
    6,  55,  8,  23,  24,  12,  11,  7,   9,   11, 12, 6,  7,  22, 5,  7,  24, 6,  11, 9,  6,  7,  22, 7,  11,
    38, 7,   9,  8,   25,  11,  8,   11,  9,   12, 8,  12, 5,  38, 5,  38, 5,  11, 7,  5,  6,  21, 6,  10, 53,
    8,  7,   24, 10,  27,  44,  253, 253, 253, 252, 252, 252, 13, 12, 45, 12, 45, 12, 61, 12, 45, 44, 173};
constexpr std::array<std::uint8_t, 6> kLengthLengths = {2, 35, 36, 53, 38, 23};
constexpr std::array<std::uint8_t, 7> kDistanceLengths = {2, 20, 53, 230, 247, 151, 248};

// Layout of the container: the DBF header, whose size is stored at offset 8,
// then four checksum bytes, then the compressed record area.
constexpr std::size_t kMinimumFileSize = 14;
constexpr std::size_t kHeaderSizeOffset = 8;
constexpr std::size_t kMinimumHeaderSize = 32;
constexpr std::size_t kChecksumSize = 4;
constexpr std::uint8_t kHeaderTerminator = 0x0D;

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

Result<std::vector<std::uint8_t>> DbcDecompressor::Decompress(std::span<const std::uint8_t> dbc) const {
  const std::size_t file_size = dbc.size();
  if (file_size < kMinimumFileSize) {
    return Fail(CoreError::Decompression(fmt::format(
        "Arquivo .dbc inválido ou truncado: possui apenas {} bytes (mínimo exigido: {})", file_size, kMinimumFileSize)));
  }
  const std::size_t header_size = dbc[kHeaderSizeOffset] | (std::size_t{dbc[kHeaderSizeOffset + 1]} << 8);
  if (header_size < kMinimumHeaderSize) {
    return Fail(CoreError::Decompression(fmt::format(
        "Tamanho do cabeçalho DBF inválido: {} bytes (mínimo esperado: {} bytes)", header_size, kMinimumHeaderSize)));
  }
  if (file_size < header_size + kChecksumSize) {
    return Fail(CoreError::Decompression(
        fmt::format("Inconsistência de cabeçalho DBC: header_size ({}) + 4 excede o tamanho total ({})", header_size,
                    file_size)));
  }

  // Room for the header and four times the rest, so that most files need no
  // reallocation. The hint follows the input's size, which the header cannot
  // inflate, and is capped for very large inputs.
  std::vector<std::uint8_t> dbf;
  dbf.reserve(std::min(header_size + 4 * (file_size - header_size), kMaxReserveHint));
  // The last header byte is rebuilt as the terminator: some publishers store
  // another value there, which DBF readers would take for a field descriptor.
  dbf.assign(dbc.begin(), dbc.begin() + static_cast<std::ptrdiff_t>(header_size - 1));
  dbf.push_back(kHeaderTerminator);

  if (Status status = ExplodeAppend(dbc.subspan(header_size + kChecksumSize), tables(), dbf); !status) {
    return Fail(status.error());
  }
  return dbf;
}

}  // namespace zelnora::blast
