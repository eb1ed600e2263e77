#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "base/error.h"

namespace zelnora::dbf {

/// What a field holds, from its descriptor's type byte.
enum class DbfFieldKind : std::uint8_t {
  kCharacter,  // 'C'
  kNumeric,    // 'N'
  kFloat,      // 'F'
  kDate,       // 'D'
  kLogical,    // 'L'
  kOther,      // any other type byte, e.g. 'M' (memo)
};

DbfFieldKind ClassifyFieldType(std::uint8_t type_byte) noexcept;

struct DbfField {
  std::string name;  // UTF-8
  DbfFieldKind kind;
  std::uint8_t type_byte;
  std::uint8_t length;
  std::uint8_t decimal_count;
  /// Sum of the lengths of the earlier fields; the value starts at record
  /// byte offset + 1 (byte 0 is the deletion flag).
  std::uint64_t offset;
};

struct DbfHeader {
  std::uint32_t record_count;
  std::uint16_t header_size;
  std::uint16_t record_length;
  std::vector<DbfField> fields;
};

/// Parses the fixed header and the field descriptors of a DBF file.
/// Fails with a `Decoding` error when the header cannot describe a table,
/// including a record length too short for the deletion flag and the fields.
Result<DbfHeader> ParseDbfHeader(std::span<const std::uint8_t> bytes);
/// As above for a file of `file_size` bytes of which `bytes` is the start
/// (the whole header, when the file holds one).
Result<DbfHeader> ParseDbfHeader(std::span<const std::uint8_t> bytes, std::uint64_t file_size);

}  // namespace zelnora::dbf
