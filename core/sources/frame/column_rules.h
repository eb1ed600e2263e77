#pragma once

#include <arrow/result.h>
#include <arrow/type.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "sources/row_accessors.h"

namespace arrow {
class Array;
class DataType;
class Field;
}  // namespace arrow

namespace zelnora::sources::rules {

/// Seconds since the epoch of 2024-01-01T00:00:00Z: the observation time the
/// weather and fire sources stamp on every row, whatever their data holds.
inline constexpr std::int64_t kFixedObservationSeconds = 1704067200;

/// The rows one rule is applied to: a decoded publisher table, and the
/// position of its first row within the whole payload (a Parquet payload
/// arrives in several tables; generated row identifiers keep counting).
struct TableRows {
  const DecodedTable& table;
  std::int64_t first_row = 0;
};

/// One output column: its field, and how the column is built from the rows.
struct ColumnRule {
  std::shared_ptr<arrow::Field> field;
  std::function<arrow::Result<std::shared_ptr<arrow::Array>>(const TableRows&)> build;
};

/// The publisher's columns a rule reads: `second` is consulted for a row only
/// when `first` yields nothing there (an empty name is no column at all).
struct Inputs {
  std::string_view first;
  std::string_view second = {};
};

/// Whether a field admits nulls, where the rule alone does not settle it.
enum class Nullability : bool { kNonNullable = false, kNullable = true };

/// The text of the first input that yields one, when not empty; otherwise
/// `prefix` followed by the row's position (an empty first value does not
/// fall through to the second input).
ColumnRule RowId(std::string_view name, Inputs inputs, std::string_view prefix);

/// The text of the first input that yields one (an empty text is kept), else
/// `fallback`.
ColumnRule Text(std::string_view name, Inputs inputs, std::string_view fallback);

/// As `Text`, with null in place of a fallback.
ColumnRule TextOrNull(std::string_view name, Inputs inputs);

/// The 7-digit IBGE code of the first input that yields a text, "0000000"
/// when none does or the code cannot be harmonised.
ColumnRule Municipality(std::string_view name, Inputs inputs);

/// The integer of `first` when it fits 16 bits, else that of `second` when
/// it fits, else `fallback`.
ColumnRule U16(std::string_view name, Inputs inputs, std::uint16_t fallback);

/// As `U16` with an 8-bit limit.
ColumnRule U8(std::string_view name, Inputs inputs, std::uint8_t fallback);

/// As `U8`, with null in place of a fallback.
ColumnRule U8OrNull(std::string_view name, Inputs inputs);

/// The integer of the first input that yields one, else `fallback`.
ColumnRule U32(std::string_view name, Inputs inputs, std::uint32_t fallback);

/// The real number of the first input that yields one, else `fallback`.
ColumnRule F64(std::string_view name, Inputs inputs, double fallback);

/// As `F64`, with null in place of a fallback.
ColumnRule F64OrNull(std::string_view name, Inputs inputs);

/// The real number of the first input that yields one, rounded to the
/// nearest 32-bit float, else null.
ColumnRule F32OrNull(std::string_view name, Inputs inputs);

/// As `F32OrNull` with `fallback` for null; the output holds no null, though
/// the field may be declared nullable.
ColumnRule F32(std::string_view name, Inputs inputs, float fallback, Nullability nullability);

/// A nullable 32-bit float column whose value for each row `value_of_row`
/// computes from the two input columns (nullptr when absent): a rule of one
/// source that the shared rules do not express.
using FloatOfRow = std::optional<float> (*)(const arrow::Array* first, const arrow::Array* second, std::int64_t row);
ColumnRule F32OrNullBy(std::string_view name, Inputs inputs, FloatOfRow value_of_row);

/// The flag of the first input that yields one, else `fallback`.
ColumnRule Flag(std::string_view name, Inputs inputs, bool fallback);

/// The day number of `column`, day 0 (1970-01-01) when it yields nothing.
ColumnRule Date(std::string_view name, std::string_view column);

/// The H3 cell at `resolution` of the point read from `latitude` and
/// `longitude` (degrees; each replaced by its default when it yields
/// nothing), or 0 when a coordinate is not finite.
ColumnRule Cell(std::string_view name, std::uint8_t resolution, std::string_view latitude,
                std::string_view longitude, double default_latitude, double default_longitude);

/// A UTC timestamp in seconds, `seconds` in every row.
ColumnRule FixedTimestamp(std::string_view name, std::int64_t seconds);

/// A nullable column of `type`, null in every row.
ColumnRule Null(std::string_view name, std::shared_ptr<arrow::DataType> type);

/// The type of the timestamp columns: seconds, time zone "UTC".
std::shared_ptr<arrow::DataType> UtcSecondsTimestamp();

}  // namespace zelnora::sources::rules
