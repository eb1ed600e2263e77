#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace arrow {
class Array;
class RecordBatch;
}  // namespace arrow

namespace zelnora::sources {

/// A decoded publisher table (one `ReadDbf` batch, or a Parquet table) read
/// by column name. Columns are looked up by exact, case-sensitive name; a
/// missing column is a null pointer, which every accessor reads as "no
/// value", so a rule over an absent column never takes an error path.
class DecodedTable {
 public:
  explicit DecodedTable(std::shared_ptr<arrow::RecordBatch> table);

  std::int64_t num_rows() const noexcept;

  /// The column named exactly `name`, or nullptr.
  const arrow::Array* column(std::string_view name) const;

 private:
  std::shared_ptr<arrow::RecordBatch> table_;
  std::vector<std::shared_ptr<arrow::Array>> columns_;
};

// Row accessors. Each reads one cell of a column found with
// `DecodedTable::column` (nullptr allowed) and yields nothing when the column
// is absent, of a type the accessor does not read, null at `row`, or holds a
// value that does not parse.

/// A UTF-8 text cell trimmed of Unicode white space at both ends; may be
/// empty. The view points into the column's buffers.
std::optional<std::string_view> TextValue(const arrow::Array* column, std::int64_t row);

/// An unsigned 32-bit number: from an unsigned 8/16/32-bit column; from a
/// signed 32/64-bit column when it lies in 0 to 4294967295; from a text
/// column the trimmed text as an unsigned decimal (one optional leading '+').
std::optional<std::uint32_t> IntegerValue(const arrow::Array* column, std::int64_t row);

/// A finite 64-bit float: from a 64-bit or 32-bit float column or a 64-bit
/// signed integer column; from a text column the trimmed text as a decimal
/// number. NaN and the infinities are no measurement: nothing.
std::optional<double> RealValue(const arrow::Array* column, std::int64_t row);

/// Days since 1970-01-01: from a 32-bit date column; from a text column of
/// exactly 8 digits read as yyyymmdd, else ddmmyyyy (the first that is a
/// valid date with a year from 1900 to 2100); from exactly 6 digits the
/// first day of month yyyymm.
std::optional<std::int32_t> DateValue(const arrow::Array* column, std::int64_t row);

/// A boolean: from a boolean column; from a text column the trimmed,
/// upper-cased text: "0" "F" "N" "NAO" "NÃO" "FALSE" false; "1" "S" "T"
/// "SIM" "TRUE" true.
std::optional<bool> FlagValue(const arrow::Array* column, std::int64_t row);

}  // namespace zelnora::sources
