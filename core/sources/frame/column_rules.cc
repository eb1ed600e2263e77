/*
 * Builds column rules. Each rule pairs an Arrow field with a function that turns one decoded table
 * into one output array. Most rules resolve their one or two named input columns once per table.
 * They then call Build to compute a value per row, taking the first column that yields one and
 * falling back to a default or a null. Text, municipality and date rules reuse the DATASUS column
 * builders. Generated row ids count from rows.first_row, so the numbering continues from the
 * table's offset.
 */
#include "sources/frame/column_rules.h"

#include <arrow/api.h>
#include <fmt/format.h>

#include <limits>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include "health/h3_cell.h"
#include "sources/datasus/column_rules.h"

namespace zelnora::sources::rules {
namespace {

using ArrayResult = arrow::Result<std::shared_ptr<arrow::Array>>;

// Bytes reserved per row of a text column before the first append: enough
// for identifiers and codes, so most columns are built without regrowing.
constexpr std::int64_t kTextBytesPerRow = 12;

// The two input columns of a rule, found once per table rather than per row.
struct Resolved {
  const arrow::Array* first;
  const arrow::Array* second;
};

Resolved Resolve(const DecodedTable& table, Inputs inputs) {
  // An empty second name stands for no second input: no lookup is made for it, and second stays
  // null.
  return {table.column(inputs.first), inputs.second.empty() ? nullptr : table.column(inputs.second)};
}

// The value of the first column that yields one for `row`.
template <auto kAccessor>
auto FirstValue(Resolved columns, std::int64_t row) {
  // An absent value in the first column, and only that, leads to a read of the second. A present
  // but empty text still counts as a value, which is why RowId checks for emptiness itself.
  auto value = kAccessor(columns.first, row);
  return value ? value : kAccessor(columns.second, row);
}

// The integer of the first column whose value for `row` is at most `limit`.
std::optional<std::uint32_t> FirstWithin(Resolved columns, std::int64_t row, std::uint32_t limit) {
  // A value above limit is passed over, not narrowed. With limit 255, a first column holding 300
  // and a second holding 7 gives 7.
  for (const arrow::Array* column : {columns.first, columns.second}) {
    const auto value = IntegerValue(column, row);
    if (value && *value <= limit) return value;
  }
  return std::nullopt;
}

// A column of `rows` values, each the result of `value_of_row`: a plain
// value, or an optional whose absence is a null (texts are never null).
template <typename Builder, typename ValueOfRow>
ArrayResult Build(std::int64_t rows, ValueOfRow value_of_row, Builder builder = Builder()) {
  // Room for every row is reserved up front, which is what lets the non-text branches use
  // UnsafeAppend.
  ARROW_RETURN_NOT_OK(builder.Reserve(rows));
  if constexpr (std::is_same_v<Builder, arrow::StringBuilder>) {
    // For 1000 rows this reserves 12000 data bytes.
    ARROW_RETURN_NOT_OK(builder.ReserveData(rows * kTextBytesPerRow));
  }
  for (std::int64_t row = 0; row < rows; ++row) {
    // value_of_row is called once per row, in order. Append copies the value before the next call,
    // so RowId can return a view into a buffer that it overwrites on the next row.
    auto value = value_of_row(row);
    if constexpr (std::is_same_v<Builder, arrow::StringBuilder>) {
      // Checked appends: the byte estimate may fall short.
      ARROW_RETURN_NOT_OK(builder.Append(value));
    } else if constexpr (requires { value.has_value(); }) {
      // An absent optional becomes a null slot. Every rule here that returns optionals is declared
      // nullable.
      if (value) {
        builder.UnsafeAppend(*value);
      } else {
        builder.UnsafeAppendNull();
      }
    } else {
      builder.UnsafeAppend(value);
    }
  }
  return builder.Finish();
}

ColumnRule Rule(std::string_view name, std::shared_ptr<arrow::DataType> type, Nullability nullability,
                std::function<ArrayResult(const TableRows&)> build) {
  // The field's nullable flag follows the rule's declared Nullability, and the builder function is
  // stored with it.
  return {arrow::field(std::string(name), std::move(type), nullability == Nullability::kNullable),
          std::move(build)};
}

// The rules over a `Resolved` pair that read one typed value per row.
template <typename Builder, typename ValueOfRow>
ColumnRule PairRule(std::string_view name, std::shared_ptr<arrow::DataType> type, Nullability nullability,
                    Inputs inputs, ValueOfRow value_of_row) {
  // inputs and value_of_row are captured by value because the returned rule runs after this call
  // has returned.
  return Rule(name, std::move(type), nullability, [inputs, value_of_row](const TableRows& rows) {
    const Resolved columns = Resolve(rows.table, inputs);
    return Build<Builder>(rows.table.num_rows(), [&](std::int64_t row) { return value_of_row(columns, row); });
  });
}

// kLimit is the largest value the output type holds. Passing std::nullopt as the fallback gives a
// nullable column that appends nulls. Any other fallback gives a non-nullable column that writes
// it instead.
template <typename Builder, std::uint32_t kLimit, typename Fallback>
ColumnRule BoundedInteger(std::string_view name, std::shared_ptr<arrow::DataType> type, Inputs inputs,
                          Fallback fallback) {
  using Value = typename Builder::value_type;
  if constexpr (std::is_same_v<Fallback, std::nullopt_t>) {
    return PairRule<Builder>(name, std::move(type), Nullability::kNullable, inputs,
                             [](Resolved columns, std::int64_t row) -> std::optional<Value> {
                               const auto value = FirstWithin(columns, row, kLimit);
                               if (!value) return std::nullopt;
                               return static_cast<Value>(*value);
                             });
  } else {
    return PairRule<Builder>(name, std::move(type), Nullability::kNonNullable, inputs,
                             [fallback](Resolved columns, std::int64_t row) {
                               const auto value = FirstWithin(columns, row, kLimit);
                               return value ? static_cast<Value>(*value) : fallback;
                             });
  }
}

// A rule that means here what it means for the DATASUS sources, built by
// their column machinery.
ColumnRule Shared(std::string_view name, Nullability nullability, datasus::ColumnRule rule) {
  // The output type comes from the DATASUS rule itself. The table and rows.first_row are passed on
  // to its builder unchanged.
  return Rule(name, datasus::OutputType(rule), nullability,
              [rule](const TableRows& rows) { return datasus::BuildColumn(rule, rows.table, rows.first_row); });
}

// Keeps absence as absence, so the F32 rules decide for themselves between a null and a fallback.
std::optional<float> AsFloat(std::optional<double> value) {
  if (!value) return std::nullopt;
  return static_cast<float>(*value);
}

}  // namespace

ColumnRule RowId(std::string_view name, Inputs inputs, std::string_view prefix) {
  // prefix is captured as a view, so its text must outlive the rule; the call sites pass literals.
  return Rule(name, arrow::utf8(), Nullability::kNonNullable, [inputs, prefix](const TableRows& rows) {
    const Resolved columns = Resolve(rows.table, inputs);
    std::string generated;
    return Build<arrow::StringBuilder>(rows.table.num_rows(), [&](std::int64_t row) -> std::string_view {
      const auto value = FirstValue<TextValue>(columns, row);
      // An empty text counts as missing here. With prefix FIRE_, first_row 1000 and row 5, the
      // generated id is FIRE_1005.
      if (value && !value->empty()) return *value;
      generated = fmt::format("{}{}", prefix, rows.first_row + row);
      return generated;
    });
  });
}

ColumnRule Text(std::string_view name, Inputs inputs, std::string_view fallback) {
  return Shared(name, Nullability::kNonNullable, datasus::rules::Text{inputs.first, inputs.second, fallback});
}

ColumnRule TextOrNull(std::string_view name, Inputs inputs) {
  return Shared(name, Nullability::kNullable, datasus::rules::TextOrNull{inputs.first, inputs.second});
}

ColumnRule Municipality(std::string_view name, Inputs inputs) {
  return Shared(name, Nullability::kNonNullable, datasus::rules::Municipality{inputs.first, inputs.second});
}

ColumnRule U16(std::string_view name, Inputs inputs, std::uint16_t fallback) {
  // A value above 65535 in either column is skipped, not wrapped, before the fallback applies.
  return BoundedInteger<arrow::UInt16Builder, std::numeric_limits<std::uint16_t>::max()>(name, arrow::uint16(),
                                                                                         inputs, fallback);
}

ColumnRule U8(std::string_view name, Inputs inputs, std::uint8_t fallback) {
  return BoundedInteger<arrow::UInt8Builder, std::numeric_limits<std::uint8_t>::max()>(name, arrow::uint8(),
                                                                                       inputs, fallback);
}

ColumnRule U8OrNull(std::string_view name, Inputs inputs) {
  return BoundedInteger<arrow::UInt8Builder, std::numeric_limits<std::uint8_t>::max()>(name, arrow::uint8(),
                                                                                       inputs, std::nullopt);
}

ColumnRule U32(std::string_view name, Inputs inputs, std::uint32_t fallback) {
  // Unlike the narrower integers, no limit is checked: the first IntegerValue present is used as
  // it is.
  return PairRule<arrow::UInt32Builder>(name, arrow::uint32(), Nullability::kNonNullable, inputs,
                                        [fallback](Resolved columns, std::int64_t row) {
                                          return FirstValue<IntegerValue>(columns, row).value_or(fallback);
                                        });
}

ColumnRule F64(std::string_view name, Inputs inputs, double fallback) {
  return PairRule<arrow::DoubleBuilder>(name, arrow::float64(), Nullability::kNonNullable, inputs,
                                        [fallback](Resolved columns, std::int64_t row) {
                                          // The second column is read only when the first has no
                                          // real value. With neither present, the fallback is
                                          // written, so the column never holds a null.
                                          return FirstValue<RealValue>(columns, row).value_or(fallback);
                                        });
}

ColumnRule F64OrNull(std::string_view name, Inputs inputs) {
  return PairRule<arrow::DoubleBuilder>(name, arrow::float64(), Nullability::kNullable, inputs,
                                        [](Resolved columns, std::int64_t row) {
                                          return FirstValue<RealValue>(columns, row);
                                        });
}

ColumnRule F32OrNull(std::string_view name, Inputs inputs) {
  return PairRule<arrow::FloatBuilder>(name, arrow::float32(), Nullability::kNullable, inputs,
                                       [](Resolved columns, std::int64_t row) {
                                         return AsFloat(FirstValue<RealValue>(columns, row));
                                       });
}

ColumnRule F32(std::string_view name, Inputs inputs, float fallback, Nullability nullability) {
  // The caller chooses the field's nullability, but this rule itself never appends a null.
  return PairRule<arrow::FloatBuilder>(name, arrow::float32(), nullability, inputs,
                                       [fallback](Resolved columns, std::int64_t row) {
                                         return AsFloat(FirstValue<RealValue>(columns, row)).value_or(fallback);
                                       });
}

ColumnRule F32OrNullBy(std::string_view name, Inputs inputs, FloatOfRow value_of_row) {
  return PairRule<arrow::FloatBuilder>(name, arrow::float32(), Nullability::kNullable, inputs,
                                       [value_of_row](Resolved columns, std::int64_t row) {
                                         // The function gets both raw columns, including a null
                                         // second one, and decides per row itself. EstimatedPm25
                                         // in the fire-hotspot source works this way.
                                         return value_of_row(columns.first, columns.second, row);
                                       });
}

ColumnRule Flag(std::string_view name, Inputs inputs, bool fallback) {
  return PairRule<arrow::BooleanBuilder>(name, arrow::boolean(), Nullability::kNonNullable, inputs,
                                         [fallback](Resolved columns, std::int64_t row) {
                                           return FirstValue<FlagValue>(columns, row).value_or(fallback);
                                         });
}

ColumnRule Date(std::string_view name, std::string_view column) {
  // The DATASUS date rule is given an empty second column name, so only one input column is read.
  return Shared(name, Nullability::kNonNullable, datasus::rules::Date{column, {}});
}

ColumnRule Cell(std::string_view name, std::uint8_t resolution, std::string_view latitude,
                std::string_view longitude, double default_latitude, double default_longitude) {
  // The coordinates are two columns each read on its own, not a first
  // choice and its fallback.
  return PairRule<arrow::UInt64Builder>(
      name, arrow::uint64(), Nullability::kNonNullable, Inputs{latitude, longitude},
      [=](Resolved columns, std::int64_t row) {
        // Each coordinate falls back on its own. A row with a latitude but no longitude is placed
        // at that latitude and the default longitude.
        return h3::CellOfPointOrZero(resolution, RealValue(columns.first, row).value_or(default_latitude),
                                     RealValue(columns.second, row).value_or(default_longitude));
      });
}

ColumnRule FixedTimestamp(std::string_view name, std::int64_t seconds) {
  return Rule(name, UtcSecondsTimestamp(), Nullability::kNonNullable, [seconds](const TableRows& rows) {
    // The builder is passed in because a timestamp builder must be given its type, including the
    // UTC zone, when it is constructed.
    return Build<arrow::TimestampBuilder>(
        rows.table.num_rows(), [seconds](std::int64_t) { return seconds; },
        arrow::TimestampBuilder(UtcSecondsTimestamp(), arrow::default_memory_pool()));
  });
}

ColumnRule Null(std::string_view name, std::shared_ptr<arrow::DataType> type) {
  return Rule(name, type, Nullability::kNullable, [type](const TableRows& rows) {
    // No input is read: the result is a column of nulls as long as the table.
    return arrow::MakeArrayOfNull(type, rows.table.num_rows());
  });
}

// The same type is used for both the field and the builder in FixedTimestamp, so the two always
// agree.
std::shared_ptr<arrow::DataType> UtcSecondsTimestamp() { return arrow::timestamp(arrow::TimeUnit::SECOND, "UTC"); }

}  // namespace zelnora::sources::rules
