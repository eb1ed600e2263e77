/*
 * Builds one Arrow array per canonical column rule. BuildColumn visits the ColumnRule variant with
 * ColumnBuilder, whose overload for each rule reads publisher columns through the row accessors,
 * translates codes or applies fallbacks per row, and passes a per-row value function to Fill. Fill
 * picks the Arrow builder from the rule's kOutput, and OutputType uses that same choice, so schema
 * types and built arrays agree.
 */
#include "sources/datasus/column_rules.h"

#include <arrow/array.h>
#include <arrow/builder.h>
#include <arrow/type.h>
#include <fmt/format.h>

#include <algorithm>
#include <limits>
#include <string>
#include <tuple>
#include <type_traits>

#include "health/ibge.h"
#include "sources/datasus/codes.h"

namespace zelnora::sources::datasus {
namespace {

// Text bytes reserved per row, so that most columns never grow their value
// buffer: municipality codes have 7 bytes, identifiers about 12.
constexpr std::int64_t kMunicipalityBytes = 7;
constexpr std::int64_t kIdentifierBytes = 12;
constexpr std::int64_t kSexBytes = 2;
constexpr std::int64_t kCountryBytes = 3;
// Short codes and names (ICD-10 codes, categories, result texts).
constexpr std::int64_t kShortTextBytes = 8;

// The builder of each output, in the order of `Output`.
using Builders = std::tuple<arrow::StringBuilder, arrow::Date32Builder, arrow::UInt8Builder, arrow::UInt16Builder,
                            arrow::UInt32Builder, arrow::UInt64Builder, arrow::FloatBuilder, arrow::DoubleBuilder,
                            arrow::BooleanBuilder>;

// Picks the builder by the position of the rule's kOutput in Builders, so Output's enumerators and
// this tuple's order must stay aligned; reordering either changes the type of every column.
template <typename Rule>
using RuleBuilder = std::tuple_element_t<static_cast<std::size_t>(Rule::kOutput), Builders>;

// One column in one pass: `value_at(row)` gives the row's value, or
// nothing for a null. The builder comes from the rule's output, as the
// schema's type does.
template <typename Rule, typename ValueAt>
arrow::Result<std::shared_ptr<arrow::Array>> Fill(const Rule& /*rule*/, std::int64_t rows,
                                                  std::int64_t text_bytes_per_row, ValueAt&& value_at) {
  using Builder = RuleBuilder<Rule>;
  Builder builder;
  ARROW_RETURN_NOT_OK(builder.Reserve(rows));
  if constexpr (std::is_same_v<Builder, arrow::StringBuilder>) {
    // The estimate never asks beyond what one string array can hold; the
    // limit is reported only if the data itself needs more.
    ARROW_RETURN_NOT_OK(builder.ReserveData(std::min(rows * text_bytes_per_row, builder.memory_limit())));
    // String appends are checked because the value buffer can outgrow the estimate; a 1000-row
    // identifier column starts with 12000 bytes reserved, and a null from value_at becomes an
    // Arrow null, not an empty string.
    for (std::int64_t row = 0; row < rows; ++row) {
      const auto value = value_at(row);
      ARROW_RETURN_NOT_OK(value ? builder.Append(*value) : builder.AppendNull());
    }
  } else {
    for (std::int64_t row = 0; row < rows; ++row) {
      const auto value = value_at(row);
      if (value) {
        // Unchecked appends hold only because Reserve(rows) above allocated a slot for every row
        // appended here.
        builder.UnsafeAppend(*value);
      } else {
        builder.UnsafeAppendNull();
      }
    }
  }
  // The finished array has exactly `rows` entries, one per loop iteration.
  return builder.Finish();
}

// The two publisher columns of a rule; the second is read for a row only
// when the first gives nothing there.
class Fallback {
 public:
  // An empty second name means the rule has one column, so no lookup is made and the second
  // pointer is null; a pointer for an absent column is passed to the accessor as is.
  Fallback(const DecodedTable& table, std::string_view first, std::string_view second)
      : first_(table.column(first)), second_(second.empty() ? nullptr : table.column(second)) {}

  template <typename Accessor>
  auto Read(Accessor&& accessor, std::int64_t row) const {
    auto value = accessor(first_, row);
    // Falls back only when the first read gives nothing; an empty string from the first column is
    // kept.
    if (!value) value = accessor(second_, row);
    return value;
  }

 private:
  const arrow::Array* first_;
  const arrow::Array* second_;
};

template <typename Value>
std::optional<Value> WithinRange(std::optional<std::uint32_t> value) {
  // Values above the target's maximum become nothing rather than wrapping: 300 read for UInt8
  // gives nullopt, so the rule's fallback applies.
  if (!value || *value > std::numeric_limits<Value>::max()) return std::nullopt;
  return static_cast<Value>(*value);
}

std::optional<float> RoundedToFloat(std::optional<double> value) {
  if (!value) return std::nullopt;
  return static_cast<float>(*value);
}

class ColumnBuilder {
 public:
  // rows_ is taken once from the table, so every column one ColumnBuilder builds has the same
  // length, as AssembleBatch requires.
  ColumnBuilder(const DecodedTable& table, std::int64_t first_row)
      : table_(table), rows_(table.num_rows()), first_row_(first_row) {}

  using Built = arrow::Result<std::shared_ptr<arrow::Array>>;

  Built operator()(const rules::Identifier& rule) const {
    const Fallback columns(table_, rule.first, rule.second);
    // The placeholder lives outside the lambda so the string_view returned for a row stays valid
    // until Fill appends it; each row overwrites it.
    std::string placeholder;
    return Fill(rule, rows_, kIdentifierBytes, [&](std::int64_t row) -> std::optional<std::string_view> {
      // An empty first value already means "no identifier": the second
      // column is not consulted for it.
      const auto value = columns.Read(TextValue, row);
      if (value && !value->empty()) return value;
      // Offset by first_row_ so that placeholders keep counting across batches: prefix "BUY",
      // first_row 5000 and row 3 give "BUY_5003".
      placeholder = fmt::format("{}_{}", rule.prefix, first_row_ + row);
      return placeholder;
    });
  }

  Built operator()(const rules::Municipality& rule) const {
    const Fallback columns(table_, rule.first, rule.second);
    // Reused for every row, for the same lifetime reason as the identifier placeholder.
    std::string code;
    return Fill(rule, rows_, kMunicipalityBytes, [&](std::int64_t row) -> std::optional<std::string_view> {
      const auto value = columns.Read(TextValue, row);
      // An absent cell gives the unknown-municipality constant; a present one goes through
      // HarmonizeOrPlaceholder.
      code = value ? ibge::HarmonizeOrPlaceholder(*value) : std::string(ibge::kUnknownMunicipality);
      return code;
    });
  }

  Built operator()(const rules::Text& rule) const {
    const Fallback columns(table_, rule.first, rule.second);
    // Reserves at least the fallback's length per row: a 20-byte fallback reserves 20 bytes, a
    // 1-byte one still 8.
    const auto bytes = std::max<std::int64_t>(static_cast<std::int64_t>(rule.fallback.size()), kShortTextBytes);
    return Fill(rule, rows_, bytes, [&](std::int64_t row) -> std::optional<std::string_view> {
      // An absent value is replaced by the rule's fallback, so this column holds no nulls.
      return columns.Read(TextValue, row).value_or(rule.fallback);
    });
  }

  Built operator()(const rules::TextOrNull& rule) const {
    const Fallback columns(table_, rule.first, rule.second);
    return Fill(rule, rows_, kShortTextBytes, [&](std::int64_t row) { return columns.Read(TextValue, row); });
  }

  Built operator()(const rules::NonEmptyText& rule) const {
    const arrow::Array* column = table_.column(rule.column);
    return Fill(rule, rows_, kShortTextBytes, [&](std::int64_t row) {
      auto value = TextValue(column, row);
      // Unlike TextOrNull, an empty string becomes null here.
      if (value && value->empty()) value.reset();
      return value;
    });
  }

  Built operator()(const rules::Date& rule) const {
    const Fallback columns(table_, rule.first, rule.second);
    return Fill(rule, rows_, 0, [&](std::int64_t row) -> std::optional<std::int32_t> {
      // A missing date becomes Date32 day 0, which is 1970-01-01, never null.
      return columns.Read(DateValue, row).value_or(0);
    });
  }

  Built operator()(const rules::DateOrNull& rule) const {
    const arrow::Array* column = table_.column(rule.column);
    return Fill(rule, rows_, 0, [&](std::int64_t row) { return DateValue(column, row); });
  }

  Built operator()(const rules::UInt8& rule) const { return Unsigned(rule, rule.fallback); }

  Built operator()(const rules::UInt16& rule) const { return Unsigned(rule, rule.fallback); }

  // UInt32's fallback is a plain value, so it is wrapped in an optional to reach Unsigned; the
  // UInt8 and UInt16 fallbacks are passed as they stand.
  Built operator()(const rules::UInt32& rule) const { return Unsigned(rule, std::optional(rule.fallback)); }

  Built operator()(const rules::Float64& rule) const {
    const arrow::Array* column = table_.column(rule.column);
    return Fill(rule, rows_, 0, [&](std::int64_t row) -> std::optional<double> {
      // An absent or unreadable value becomes the rule's fallback, so the column holds no nulls.
      return RealValue(column, row).value_or(rule.fallback);
    });
  }

  Built operator()(const rules::Float32OrZero& rule) const {
    const arrow::Array* column = table_.column(rule.column);
    return Fill(rule, rows_, 0, [&](std::int64_t row) -> std::optional<float> {
      // Narrowed to float by static_cast; a missing value gives 0.
      return RoundedToFloat(RealValue(column, row)).value_or(0.0F);
    });
  }

  Built operator()(const rules::Sex& rule) const {
    const arrow::Array* column = table_.column(rule.column);
    return Fill(rule, rows_, kSexBytes, [&](std::int64_t row) -> std::optional<std::string_view> {
      // SexCode always returns a code, so this column holds no nulls.
      return SexCode(TextValue(column, row));
    });
  }

  Built operator()(const rules::Race& rule) const {
    const arrow::Array* column = table_.column(rule.column);
    return Fill(rule, rows_, kShortTextBytes, [&](std::int64_t row) { return RaceName(TextValue(column, row)); });
  }

  Built operator()(const rules::IsOne& rule) const {
    const arrow::Array* column = table_.column(rule.column);
    // Some layouts store these flags as one-digit numeric fields, which
    // decode as integers: their 1 is the same answer.
    const bool numeric = column != nullptr && column->type_id() != arrow::Type::STRING;
    return Fill(rule, rows_, 0, [&](std::int64_t row) -> std::optional<bool> {
      // With a null column the text branch runs; an absent value or any value other than 1
      // compares false, so the result is never null.
      return numeric ? IntegerValue(column, row) == 1u : TextValue(column, row) == "1";
    });
  }

  Built operator()(const rules::Flag& rule) const {
    const Fallback columns(table_, rule.first, rule.second);
    return Fill(rule, rows_, 0, [&](std::int64_t row) -> std::optional<bool> {
      // Absent in both columns gives false.
      return columns.Read(FlagValue, row).value_or(false);
    });
  }

  Built operator()(const rules::CountryBrazil& rule) const {
    // Every row holds the constant "BRA", whatever the table contains.
    return Fill(rule, rows_, kCountryBytes, [](std::int64_t) -> std::optional<std::string_view> { return "BRA"; });
  }

  Built operator()(const rules::NoCell& rule) const {
    // Every row is null, typed UInt64.
    return Fill(rule, rows_, 0, [](std::int64_t) -> std::optional<std::uint64_t> { return std::nullopt; });
  }

  Built operator()(const rules::AllFalse& rule) const {
    return Fill(rule, rows_, 0, [](std::int64_t) -> std::optional<bool> { return false; });
  }

  Built operator()(const rules::AllNullText& rule) const {
    return Fill(rule, rows_, 0, [](std::int64_t) -> std::optional<std::string_view> { return std::nullopt; });
  }

  Built operator()(const rules::SimAge& rule) const {
    const arrow::Array* column = table_.column(rule.column);
    return Fill(rule, rows_, 0, [&](std::int64_t row) { return SimAgeYears(TextValue(column, row)); });
  }

  Built operator()(const rules::SinanAge& rule) const {
    const arrow::Array* column = table_.column(rule.column);
    return Fill(rule, rows_, 0, [&](std::int64_t row) { return SinanAgeYears(IntegerValue(column, row)); });
  }

  Built operator()(const rules::Delivery& rule) const {
    const arrow::Array* column = table_.column(rule.column);
    return Fill(rule, rows_, kShortTextBytes, [&](std::int64_t row) { return DeliveryType(TextValue(column, row)); });
  }

  Built operator()(const rules::BodyMass& rule) const {
    const arrow::Array* recorded = table_.column(rule.recorded);
    const arrow::Array* weight = table_.column(rule.weight_kg);
    const arrow::Array* height = table_.column(rule.height_cm);
    return Fill(rule, rows_, 0, [&](std::int64_t row) {
      return BodyMassIndex(RealValue(recorded, row), RealValue(weight, row), RealValue(height, row));
    });
  }

  Built operator()(const rules::Cancer& rule) const {
    const arrow::Array* column = table_.column(rule.exam_type);
    return Fill(rule, rows_, kShortTextBytes, [&](std::int64_t row) -> std::optional<std::string_view> {
      return CancerType(TextValue(column, row));
    });
  }

 private:
  template <typename Rule, typename Value>
  Built Unsigned(const Rule& rule, std::optional<Value> fallback) const {
    const arrow::Array* column = table_.column(rule.column);
    return Fill(rule, rows_, 0, [&](std::int64_t row) -> std::optional<Value> {
      // An absent or out-of-range integer takes the fallback, so the column holds a null only
      // where the fallback is itself empty.
      const auto value = WithinRange<Value>(IntegerValue(column, row));
      return value ? value : fallback;
    });
  }

  const DecodedTable& table_;
  std::int64_t rows_;
  std::int64_t first_row_;
};

}  // namespace

// Default-constructs the builder for the rule's alternative only to read its type, for example
// Date32 for a Date rule.
std::shared_ptr<arrow::DataType> OutputType(const ColumnRule& rule) {
  return std::visit(
      [](const auto& alternative) {
        // The type the column's own builder produces (a string builder
        // declares the binary type class, so the type comes from an
        // instance, which allocates nothing until it is used).
        return RuleBuilder<std::decay_t<decltype(alternative)>>().type();
      },
      rule);
}

arrow::Result<std::shared_ptr<arrow::Array>> BuildColumn(const ColumnRule& rule, const DecodedTable& table,
                                                         std::int64_t first_row) {
  // A new ColumnBuilder is made per call; std::visit picks the overload by the rule's alternative,
  // and a rule type without an overload fails to compile.
  return std::visit(ColumnBuilder(table, first_row), rule);
}

}  // namespace zelnora::sources::datasus
