#include "sources/mapping/column_builder.h"

#include <arrow/array.h>
#include <arrow/builder.h>
#include <arrow/type.h>
#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <tuple>
#include <type_traits>

#include "health/h3_cell.h"
#include "health/ontology.h"
#include "sources/mapping/codes.h"

namespace zelnora::sources {
namespace {

using Built = arrow::Result<std::shared_ptr<arrow::Array>>;

// Text bytes reserved per row, so that most columns never grow their value
// buffer: municipality codes have 7 bytes, row-number identifiers about 12,
// other codes and short texts about 8.
constexpr std::int64_t kMunicipalityBytes = 7;
constexpr std::int64_t kIdentifierBytes = 12;
constexpr std::int64_t kSexBytes = 2;
constexpr std::int64_t kShortTextBytes = 8;

template <typename T>
constexpr bool kIsOptional = false;
template <typename T>
constexpr bool kIsOptional<std::optional<T>> = true;

// One column in one pass: `value_at(row)` gives the row's value, either a
// plain one or an optional whose nothing is a null. A column that can hold
// no null is built from plain values, so that its loop never tests for one.
template <typename Builder, typename ValueAt>
Built Fill(Builder&& builder, std::int64_t rows, std::int64_t text_bytes_per_row, ValueAt&& value_at) {
  constexpr bool kText = std::is_same_v<std::decay_t<Builder>, arrow::StringBuilder>;
  ARROW_RETURN_NOT_OK(builder.Reserve(rows));
  if constexpr (kText) {
    // The estimate never asks beyond what one string array can hold; the
    // limit is reported only if the data itself needs more.
    ARROW_RETURN_NOT_OK(builder.ReserveData(std::min(rows * text_bytes_per_row, builder.memory_limit())));
  }
  for (std::int64_t row = 0; row < rows; ++row) {
    const auto value = value_at(row);
    constexpr bool kMayBeNull = kIsOptional<std::decay_t<decltype(value)>>;
    if constexpr (kText && kMayBeNull) {
      // Checked appends: the byte estimate may fall short.
      ARROW_RETURN_NOT_OK(value ? builder.Append(*value) : builder.AppendNull());
    } else if constexpr (kText) {
      ARROW_RETURN_NOT_OK(builder.Append(value));
    } else if constexpr (kMayBeNull) {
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

// The publisher columns of a rule, looked up once per table; a column the
// table lacks (or a name left empty) is a null pointer, which every
// accessor reads as nothing.
class InputColumns {
 public:
  InputColumns(const DecodedTable& table, const Inputs& inputs)
      : first_(Find(table, inputs.first)), second_(Find(table, inputs.second)), third_(Find(table, inputs.third)) {}

  const arrow::Array* first() const noexcept { return first_; }
  const arrow::Array* second() const noexcept { return second_; }
  const arrow::Array* third() const noexcept { return third_; }

  /// The value of `first` for `row`, else that of `second`, else that of
  /// `third`. One named result, returned without a copy: a copied optional
  /// is stored and read back piecewise, which stalls every row.
  template <auto kAccessor>
  auto FirstOf(std::int64_t row) const {
    auto value = kAccessor(first_, row);
    if (!value) value = kAccessor(second_, row);
    if (!value && third_ != nullptr) value = kAccessor(third_, row);
    return value;
  }

  /// The integer of `first` for `row` when it is at most `limit`, else that
  /// of `second` when it is.
  std::optional<std::uint32_t> FirstWithin(std::int64_t row, std::uint32_t limit) const {
    for (const arrow::Array* column : {first_, second_}) {
      const auto value = IntegerValue(column, row);
      if (value && *value <= limit) return value;
    }
    return std::nullopt;
  }

 private:
  static const arrow::Array* Find(const DecodedTable& table, std::string_view name) {
    return name.empty() ? nullptr : table.column(name);
  }

  const arrow::Array* first_;
  const arrow::Array* second_;
  const arrow::Array* third_;
};

// What a sex column holds for a sex the record does not state.
constexpr std::string_view kUnknownSex = "U";

// The text of `value`, kept in `storage` so that the view outlives it.
std::optional<std::string_view> Kept(std::optional<std::string> value, std::string& storage) {
  if (!value) return std::nullopt;
  storage = *std::move(value);
  return storage;
}

template <typename Value, typename From>
std::optional<Value> Narrowed(std::optional<From> value) {
  if (!value) return std::nullopt;
  return static_cast<Value>(*value);
}

// The builder of each output, in the order of `Output`.
template <Output kOutput>
using BuilderOf =
    std::tuple_element_t<static_cast<std::size_t>(kOutput),
                         std::tuple<arrow::StringBuilder, arrow::Date32Builder, arrow::UInt8Builder,
                                    arrow::UInt16Builder, arrow::UInt32Builder, arrow::UInt64Builder,
                                    arrow::FloatBuilder, arrow::DoubleBuilder, arrow::BooleanBuilder,
                                    arrow::TimestampBuilder>>;

class ColumnBuilder {
 public:
  ColumnBuilder(const DecodedTable& table, std::int64_t first_row, bool harmonize_municipalities)
      : table_(table), rows_(table.num_rows()), first_row_(first_row),
        harmonize_municipalities_(harmonize_municipalities) {}

  Built operator()(const TextRule& rule) const {
    const InputColumns columns(table_, rule.inputs);
    auto non_empty = [](std::string_view text) -> std::optional<std::string_view> {
      if (text.empty()) return std::nullopt;
      return text;
    };
    std::string code;
    switch (rule.code) {
      case TextCode::kNonEmpty: return Texts(rule, columns, kShortTextBytes, non_empty);
      case TextCode::kMunicipality:
        if (!harmonize_municipalities_) return Texts(rule, columns, kMunicipalityBytes, non_empty);
        return Texts(rule, columns, kMunicipalityBytes, [&code](std::string_view text) -> std::optional<std::string_view> {
          return Kept(codes::MunicipalityCode(text), code);
        });
      case TextCode::kDiagnosis:
        return Texts(rule, columns, kShortTextBytes, [](std::string_view text) { return codes::Diagnosis(text); });
      case TextCode::kIcd11:
        return Texts(rule, columns, kShortTextBytes, [&code](std::string_view text) -> std::optional<std::string_view> {
          return Kept(ontology::MapIcd10ToIcd11(text), code);
        });
      case TextCode::kSex:
        return Texts(rule, columns, kSexBytes, [](std::string_view code) { return codes::SexCode(code); });
      case TextCode::kRace:
        return Texts(rule, columns, kShortTextBytes, [](std::string_view code) { return codes::RaceName(code); });
      case TextCode::kDeliveryType:
        return Texts(rule, columns, kShortTextBytes, [](std::string_view code) { return codes::DeliveryType(code); });
      case TextCode::kCancerType:
        return Texts(rule, columns, kShortTextBytes, [](std::string_view type) { return codes::CancerType(type); });
    }
    return Texts(rule, columns, kShortTextBytes, non_empty);
  }

  Built operator()(const NumberRule& rule) const {
    const InputColumns columns(table_, rule.inputs);
    switch (rule.code) {
      case NumberCode::kInteger:
        if (rule.output == Output::kUInt8) return Integers<Output::kUInt8>(rule, columns);
        if (rule.output == Output::kUInt16) return Integers<Output::kUInt16>(rule, columns);
        return Integers<Output::kUInt32>(rule, columns);
      case NumberCode::kReal:
        if (rule.output == Output::kFloat32) return Reals<Output::kFloat32>(rule, columns);
        return Reals<Output::kFloat64>(rule, columns);
      case NumberCode::kDate:
        return Numbers<Output::kDate>(rule, [&](std::int64_t row) { return columns.FirstOf<DateValue>(row); });
      case NumberCode::kSimAge:
        return Numbers<Output::kUInt16>(
            rule, [&](std::int64_t row) { return codes::SimAgeYears(TextValue(columns.first(), row)); });
      case NumberCode::kSinanAge:
        return Numbers<Output::kUInt16>(
            rule, [&](std::int64_t row) { return codes::SinanAgeYears(IntegerValue(columns.first(), row)); });
      case NumberCode::kBodyMassIndex:
        return Numbers<Output::kFloat32>(rule, [&](std::int64_t row) {
          return codes::BodyMassIndex(RealValue(columns.first(), row), RealValue(columns.second(), row),
                                      RealValue(columns.third(), row));
        });
      case NumberCode::kEstimatedPm25:
        return Numbers<Output::kFloat32>(rule, [&](std::int64_t row) {
          return codes::EstimatedPm25(RealValue(columns.first(), row), RealValue(columns.second(), row));
        });
    }
    return arrow::Status::Invalid("regra numérica desconhecida");
  }

  Built operator()(const FlagRule& rule) const {
    const InputColumns columns(table_, rule.inputs);
    if (rule.code == FlagCode::kYesNo) {
      return Flags(rule, [&](std::int64_t row) { return columns.FirstOf<FlagValue>(row); });
    }
    // Some layouts store these codes as one-digit numeric fields, which
    // decode as integers: their 1 is the same answer. A blank code is no
    // answer at all.
    const arrow::Array* column = columns.first();
    const bool numeric = column != nullptr && column->type_id() != arrow::Type::STRING;
    return Flags(rule, [&](std::int64_t row) -> std::optional<bool> {
      if (numeric) {
        const auto code = IntegerValue(column, row);
        if (!code) return std::nullopt;
        return *code == 1;
      }
      const auto code = TextValue(column, row);
      if (!code || code->empty()) return std::nullopt;
      return *code == "1";
    });
  }

  Built operator()(const CellRule& rule) const {
    const InputColumns columns(table_, {rule.latitude, rule.longitude});
    return Fill(arrow::UInt64Builder(), rows_, 0, [&](std::int64_t row) -> std::optional<std::uint64_t> {
      const auto latitude = RealValue(columns.first(), row);
      const auto longitude = RealValue(columns.second(), row);
      if (!latitude || !longitude) return std::nullopt;
      return h3::TryCellOfPoint(rule.resolution, *latitude, *longitude);
    });
  }

  Built operator()(const FixedRule& rule) const {
    if (const auto* text = std::get_if<std::string_view>(&rule.value)) {
      return Fill(arrow::StringBuilder(), rows_, static_cast<std::int64_t>(text->size()),
                  [text = *text](std::int64_t) { return text; });
    }
    if (const auto* flag = std::get_if<bool>(&rule.value)) {
      return Fill(arrow::BooleanBuilder(), rows_, 0, [flag = *flag](std::int64_t) { return flag; });
    }
    return arrow::MakeArrayOfNull(ArrowType(rule.output), rows_);
  }

 private:
  // A text column: the text read, translated, else what the rule gives
  // when nothing is.
  template <typename Translate>
  Built Texts(const TextRule& rule, const InputColumns& columns, std::int64_t bytes_per_row,
              Translate&& translate) const {
    auto translated = [&](std::int64_t row) -> std::optional<std::string_view> {
      const auto text = columns.FirstOf<TextValue>(row);
      if (!text) return std::nullopt;
      return translate(*text);
    };
    switch (rule.otherwise) {
      case TextRule::Otherwise::kNull: return Fill(arrow::StringBuilder(), rows_, bytes_per_row, translated);
      case TextRule::Otherwise::kUnknown:
        return Fill(arrow::StringBuilder(), rows_, bytes_per_row,
                    [&](std::int64_t row) { return translated(row).value_or(kUnknownSex); });
      case TextRule::Otherwise::kRowNumber: break;
    }
    std::string row_number;
    return Fill(arrow::StringBuilder(), rows_, kIdentifierBytes, [&](std::int64_t row) -> std::string_view {
      if (const auto text = translated(row)) return *text;
      row_number = fmt::format("{}_{}", rule.prefix, first_row_ + row);
      return row_number;
    });
  }

  // A numeric or date column: the value read, else null.
  template <Output kOutput, typename ValueAt>
  Built Numbers(const NumberRule&, ValueAt&& value_at) const {
    return Fill(BuilderOf<kOutput>(), rows_, 0, value_at);
  }

  // An unsigned column: the first integer read that fits its type.
  template <Output kOutput>
  Built Integers(const NumberRule& rule, const InputColumns& columns) const {
    using Value = typename BuilderOf<kOutput>::value_type;
    return Numbers<kOutput>(rule, [&](std::int64_t row) {
      return Narrowed<Value>(columns.FirstWithin(row, std::numeric_limits<Value>::max()));
    });
  }

  // A real column, rounded to the precision of its type; a value beyond the
  // type's range would round to an infinity, which no file holds: null.
  template <Output kOutput>
  Built Reals(const NumberRule& rule, const InputColumns& columns) const {
    using Value = typename BuilderOf<kOutput>::value_type;
    return Numbers<kOutput>(rule, [&](std::int64_t row) -> std::optional<Value> {
      const auto value = Narrowed<Value>(columns.FirstOf<RealValue>(row));
      if (!value || !std::isfinite(*value)) return std::nullopt;
      return value;
    });
  }

  template <typename ValueAt>
  Built Flags(const FlagRule&, ValueAt&& value_at) const {
    return Fill(arrow::BooleanBuilder(), rows_, 0, value_at);
  }

  const DecodedTable& table_;
  std::int64_t rows_;
  std::int64_t first_row_;
  bool harmonize_municipalities_;
};

}  // namespace

std::shared_ptr<arrow::DataType> ArrowType(Output output) {
  switch (output) {
    case Output::kText: return arrow::utf8();
    case Output::kDate: return arrow::date32();
    case Output::kUInt8: return arrow::uint8();
    case Output::kUInt16: return arrow::uint16();
    case Output::kUInt32: return arrow::uint32();
    case Output::kUInt64: return arrow::uint64();
    case Output::kFloat32: return arrow::float32();
    case Output::kFloat64: return arrow::float64();
    case Output::kBoolean: return arrow::boolean();
    case Output::kTimestamp: return arrow::timestamp(arrow::TimeUnit::SECOND, "UTC");
  }
  return arrow::null();
}

arrow::Result<std::shared_ptr<arrow::Array>> BuildColumn(const ColumnRule& rule, const DecodedTable& table,
                                                         std::int64_t first_row, bool harmonize_municipalities) {
  return std::visit(ColumnBuilder(table, first_row, harmonize_municipalities), rule);
}

}  // namespace zelnora::sources
