/*
 * Parses the start of a DBF file: the 32-byte fixed part supplies the record count (bytes 4-7),
 * header size (8-9) and record length (10-11), all little-endian. The 32-byte field descriptors
 * after it are read until a 0x0D byte or until the declared header size runs out. Each field's
 * offset is the running sum of the earlier fields' lengths. Checks run in order: enough bytes for
 * the fixed part, then a header size within the bytes given, then a nonzero record length, then a
 * record length that covers the flag and the fields.
 */
#include "codecs/dbf/header.h"

#include <fmt/format.h>

#include <algorithm>
#include <string_view>

#include "codecs/dbf/text.h"
#include "codecs/little_endian.h"

namespace zelnora::dbf {
namespace {

constexpr std::size_t kFixedHeaderSize = 32;
constexpr std::size_t kDescriptorSize = 32;
constexpr std::size_t kMaxNameLength = 11;
constexpr std::uint8_t kHeaderTerminator = 0x0D;

// The name is at most 11 bytes and stops at the first NUL or space. It is then decoded as DBF
// text, so bytes that are not valid UTF-8 are read as ISO-8859-1.
std::string FieldName(const std::uint8_t* descriptor) {
  const auto* end = std::find_if(descriptor, descriptor + kMaxNameLength,
                                 [](std::uint8_t byte) { return byte == 0x00 || byte == 0x20; });
  const std::string_view raw(reinterpret_cast<const char*>(descriptor), static_cast<std::size_t>(end - descriptor));
  std::string scratch;
  return std::string(DecodeDbfText(raw, TrimmedSides::kBoth, scratch));
}

}  // namespace

DbfFieldKind ClassifyFieldType(std::uint8_t type_byte) noexcept {
  switch (type_byte) {
    case 'C':
      return DbfFieldKind::kCharacter;
    case 'N':
      return DbfFieldKind::kNumeric;
    case 'F':
      return DbfFieldKind::kFloat;
    case 'D':
      return DbfFieldKind::kDate;
    case 'L':
      return DbfFieldKind::kLogical;
    default:
      return DbfFieldKind::kOther;
  }
}

// The buffer's own length stands for the file size, which only appears in error messages.
Result<DbfHeader> ParseDbfHeader(std::span<const std::uint8_t> bytes) { return ParseDbfHeader(bytes, bytes.size()); }

Result<DbfHeader> ParseDbfHeader(std::span<const std::uint8_t> bytes, std::uint64_t file_size) {
  if (bytes.size() < kFixedHeaderSize) {
    return Fail(CoreError::Decoding(
        fmt::format("Cabeçalho DBF truncado: tamanho {} bytes (mínimo exigido: {})", file_size, kFixedHeaderSize)));
  }
  DbfHeader header{ReadLittleEndian32(&bytes[4]), ReadLittleEndian16(&bytes[8]), ReadLittleEndian16(&bytes[10]), {}};
  // The header size is compared with the bytes in hand, not with file_size, because the descriptor
  // loop reads from `bytes` up to that size.
  if (header.header_size < kFixedHeaderSize || header.header_size > bytes.size()) {
    return Fail(CoreError::Decoding(
        fmt::format("Tamanho do cabeçalho DBF inválido: {} (dados disponíveis: {})", header.header_size, file_size)));
  }
  if (header.record_length == 0) {
    return Fail(CoreError::Decoding("Tamanho do registro DBF não pode ser zero"));
  }
  std::uint64_t offset = 0;
  // A descriptor is read only if it fits whole. For example, a header size of 97 reads descriptors
  // at 32 and 64 and ignores the byte at 96.
  for (std::size_t start = kFixedHeaderSize; start + kDescriptorSize <= header.header_size; start += kDescriptorSize) {
    const std::uint8_t* descriptor = &bytes[start];
    if (descriptor[0] == kHeaderTerminator) break;
    DbfField field{FieldName(descriptor), ClassifyFieldType(descriptor[11]), descriptor[11], descriptor[16],
                   descriptor[17], offset};
    // For fields of lengths 10 and 8 the offsets are 0 and 10, and the check below then needs a
    // record length of at least 19.
    offset += field.length;
    header.fields.push_back(std::move(field));
  }
  // A record holds the deletion flag and every field; a longer record is
  // padding, a shorter one means the descriptors or the length are wrong and
  // every value would be read from the wrong place.
  if (const std::uint64_t needed = 1 + offset; header.record_length < needed) {
    return Fail(CoreError::Decoding(fmt::format(
        "Tamanho do registro DBF inválido: o cabeçalho declara {} bytes, mas o indicador de exclusão e os campos "
        "ocupam {}; o cabeçalho está corrompido",
        header.record_length, needed)));
  }
  return header;
}

}  // namespace zelnora::dbf
