/*
 * Turns rows of text into a DBC fixture: each row becomes a DBF record, the DBF is split at its
 * header length, and the record bytes are imploded with the decompressor's tables and placed
 * behind the unchanged header.
 */
#include "support/dbc_fixture.h"

#include <span>

#include "codecs/blast/dbc_decompressor.h"
#include "support/dcl_encoder.h"

namespace zelnora::testing {

std::vector<std::uint8_t> MakeDbcTable(const std::vector<dbf::testing::FieldSpec>& fields,
                                       const std::vector<std::vector<std::string>>& rows) {
  std::vector<std::string> records;
  records.reserve(rows.size());
  for (auto row : rows) {
    // `row` is a copy, so resize pads short rows with empty values and drops extras without
    // touching the caller's rows.
    row.resize(fields.size());
    records.push_back(dbf::testing::Record(row, fields));
  }
  const std::vector<std::uint8_t> dbf = dbf::testing::MakeDbf(fields, records);
  const std::size_t header_size = dbf[8] | (std::size_t{dbf[9]} << 8);
  const std::span<const std::uint8_t> bytes(dbf);
  const auto decompressor = blast::DbcDecompressor::Make().value();
  return MakeDbc(bytes.first(header_size), Implode(bytes.subspan(header_size), decompressor.tables()));
}

}  // namespace zelnora::testing
