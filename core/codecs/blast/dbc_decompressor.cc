#include "codecs/blast/dbc_decompressor.h"

#include <algorithm>
#include <array>
#include <new>

#include <fmt/format.h>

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

// Layout of the container: the DBF header, whose size is stored at offset 8,
// then four checksum bytes, then the compressed record area.
constexpr std::size_t kMinimumFileSize = 14;
constexpr std::size_t kHeaderSizeOffset = 8;
constexpr std::size_t kMinimumHeaderSize = 32;
constexpr std::size_t kChecksumSize = 4;
constexpr std::uint8_t kHeaderTerminator = 0x0D;
// Fields of the DBF header that size its record area.
constexpr std::size_t kRecordCountOffset = 4;
constexpr std::size_t kRecordLengthOffset = 10;
// After its records a DBF file holds a one-byte end-of-file marker; some
// writers leave a little more. Anything beyond this is not a table.
constexpr std::size_t kRecordAreaSlack = 64 * 1024;

// The records the DBF header declares; both fields lie within the 32 bytes
// every header has.
struct DeclaredRecords {
  std::uint32_t count;
  std::uint16_t length;

  static DeclaredRecords Of(std::span<const std::uint8_t> header) {
    const std::uint8_t* count = &header[kRecordCountOffset];
    const std::uint8_t* length = &header[kRecordLengthOffset];
    return {static_cast<std::uint32_t>(count[0] | (count[1] << 8) | (count[2] << 16)) |
                (static_cast<std::uint32_t>(count[3]) << 24),
            static_cast<std::uint16_t>(length[0] | (length[1] << 8))};
  }

  // The most the record area may hold: the records, the end marker and the
  // slack. At most 2^32 records of 2^16 bytes: no overflow in 64 bits.
  std::size_t MaxBytes() const { return std::size_t{count} * length + kRecordAreaSlack; }
};

// A stream that expands beyond its declared table is damaged or hostile:
// left unbounded, a few megabytes could claim gigabytes of memory.
CoreError OversizedRecordsError(const DeclaredRecords& declared) {
  return CoreError::Decompression(fmt::format(
      "Os registros descomprimidos excedem o que o cabeçalho DBF declara: {} {} de {} bytes (limite de {} bytes, "
      "com folga para o fim do arquivo). O arquivo .dbc está corrompido; baixe-o novamente",
      declared.count, declared.count == 1 ? "registro" : "registros", declared.length, declared.MaxBytes()));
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

  const std::span<const std::uint8_t> stream = dbc.subspan(header_size + kChecksumSize);
  const DeclaredRecords declared = DeclaredRecords::Of(dbc);
  const std::size_t max_records = declared.MaxBytes();
  try {
    // The whole declared table is reserved at once, so that a well-formed
    // file is exploded without reallocation; a header that declares more
    // than the stream could ever expand to reserves only what it can give.
    std::vector<std::uint8_t> dbf;
    dbf.reserve(header_size + std::min(max_records, kMaxExpansion * stream.size()) + kExplodeHeadroom);
    // The last header byte is rebuilt as the terminator: some publishers
    // store another value there, which DBF readers would take for a field
    // descriptor.
    dbf.assign(dbc.begin(), dbc.begin() + static_cast<std::ptrdiff_t>(header_size - 1));
    dbf.push_back(kHeaderTerminator);

    const Result<ExplodeEnd> end = ExplodeAppend(stream, tables(), dbf, max_records);
    if (!end) return Fail(end.error());
    if (*end == ExplodeEnd::kBoundExceeded) return Fail(OversizedRecordsError(declared));
    return dbf;
  } catch (const std::bad_alloc&) {
    return Fail(CoreError::Decompression(
        fmt::format("Memória insuficiente para descomprimir o arquivo .dbc ({} bytes de registros declarados)",
                    max_records)));
  }
}

}  // namespace zelnora::blast
