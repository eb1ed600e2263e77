#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zelnora::dbf::testing {

struct FieldSpec {
  std::string name;  // raw bytes, at most 11
  char type;
  std::uint8_t length;
  std::uint8_t decimals = 0;
};

/// The bytes of a DBF file with these fields and records. Each record is
/// given as its raw bytes including the deletion flag; `record_count`
/// overrides the count written in the header when set.
inline std::vector<std::uint8_t> MakeDbf(const std::vector<FieldSpec>& fields, const std::vector<std::string>& records,
                                         std::int64_t record_count = -1) {
  std::uint16_t record_length = 1;
  for (const auto& field : fields) record_length = static_cast<std::uint16_t>(record_length + field.length);
  const auto header_size = static_cast<std::uint16_t>(32 + 32 * fields.size() + 1);
  const auto count = static_cast<std::uint32_t>(record_count >= 0 ? record_count : std::int64_t(records.size()));
  std::vector<std::uint8_t> bytes(32, 0);
  bytes[0] = 0x03;
  for (int i = 0; i < 4; ++i) bytes[4 + i] = static_cast<std::uint8_t>(count >> (8 * i));
  bytes[8] = static_cast<std::uint8_t>(header_size);
  bytes[9] = static_cast<std::uint8_t>(header_size >> 8);
  bytes[10] = static_cast<std::uint8_t>(record_length);
  bytes[11] = static_cast<std::uint8_t>(record_length >> 8);
  for (const auto& field : fields) {
    std::vector<std::uint8_t> descriptor(32, 0);
    for (std::size_t i = 0; i < field.name.size() && i < 11; ++i) descriptor[i] = static_cast<std::uint8_t>(field.name[i]);
    descriptor[11] = static_cast<std::uint8_t>(field.type);
    descriptor[16] = field.length;
    descriptor[17] = field.decimals;
    bytes.insert(bytes.end(), descriptor.begin(), descriptor.end());
  }
  bytes.push_back(0x0D);
  for (const auto& record : records) bytes.insert(bytes.end(), record.begin(), record.end());
  return bytes;
}

/// A live record from its field values, each padded with spaces to `width`.
inline std::string Record(const std::vector<std::string>& values, const std::vector<FieldSpec>& fields,
                          char flag = ' ') {
  std::string record(1, flag);
  for (std::size_t i = 0; i < fields.size(); ++i) {
    std::string value = values[i];
    value.resize(fields[i].length, ' ');
    record += value;
  }
  return record;
}

}  // namespace zelnora::dbf::testing
