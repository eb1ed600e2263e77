#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <variant>

#include <arrow/result.h>

#include "sources/row_accessors.h"

namespace arrow {
class Array;
class DataType;
}  // namespace arrow

// How each canonical column of a DATASUS source is filled from the decoded
// publisher table. A rule names its publisher columns (`second` is read for
// a row when `first` gives nothing there: no such column, a null, or a value
// the accessor cannot read) and fixes its output type. Rules never fail on
// data: missing or unreadable values become defaults, placeholders or nulls.
namespace zelnora::sources::datasus {

/// The value type of a rule's column. Each rule states its own, and both
/// the schema and the builder of the column are derived from it.
enum class Output : std::uint8_t { kText, kDate, kUInt8, kUInt16, kUInt32, kUInt64, kFloat32, kFloat64, kBoolean };

namespace rules {

/// The text of `first`, else of `second`, when not empty; otherwise
/// `prefix`, "_" and the row number. Never null.
struct Identifier {
  static constexpr Output kOutput = Output::kText;
  std::string_view first, second, prefix;
};
/// A municipality code harmonised to 7 digits; "0000000" when absent or
/// invalid. Never null.
struct Municipality {
  static constexpr Output kOutput = Output::kText;
  std::string_view first, second;
};
/// The text of `first`, else of `second` (empty kept); `fallback` when
/// both give nothing. Never null.
struct Text {
  static constexpr Output kOutput = Output::kText;
  std::string_view first, second, fallback;
};
/// The text of `first`, else of `second` (empty kept); null when both give
/// nothing.
struct TextOrNull {
  static constexpr Output kOutput = Output::kText;
  std::string_view first, second;
};
/// The text of `column` when present and not empty; null otherwise.
struct NonEmptyText {
  static constexpr Output kOutput = Output::kText;
  std::string_view column;
};
/// A date of `first`, else of `second`; 1970-01-01 when both give nothing.
struct Date {
  static constexpr Output kOutput = Output::kDate;
  std::string_view first, second;
};
/// A date of `column`, or null.
struct DateOrNull {
  static constexpr Output kOutput = Output::kDate;
  std::string_view column;
};
/// An unsigned integer of `column` that fits the output type; `fallback`
/// (or null when there is none) otherwise.
struct UInt8 {
  static constexpr Output kOutput = Output::kUInt8;
  std::string_view column;
  std::optional<std::uint8_t> fallback;
};
struct UInt16 {
  static constexpr Output kOutput = Output::kUInt16;
  std::string_view column;
  std::optional<std::uint16_t> fallback;
};
struct UInt32 {
  static constexpr Output kOutput = Output::kUInt32;
  std::string_view column;
  std::uint32_t fallback;
};
/// A number of `column`, or `fallback`. Never null.
struct Float64 {
  static constexpr Output kOutput = Output::kFloat64;
  std::string_view column;
  double fallback;
};
/// A number of `column` rounded to 32 bits, or 0. Never null.
struct Float32OrZero {
  static constexpr Output kOutput = Output::kFloat32;
  std::string_view column;
};
/// "M", "F" or "U" from a one-byte sex code. Never null.
struct Sex {
  static constexpr Output kOutput = Output::kText;
  std::string_view column;
};
/// The IBGE colour/race name of a one-byte code, or null.
struct Race {
  static constexpr Output kOutput = Output::kText;
  std::string_view column;
};
/// True when the text of `column` is exactly "1", or, for a numeric
/// column, its value is 1. Never null.
struct IsOne {
  static constexpr Output kOutput = Output::kBoolean;
  std::string_view column;
};
/// A yes/no word of `first`, else of `second`; false when both give
/// nothing. Never null.
struct Flag {
  static constexpr Output kOutput = Output::kBoolean;
  std::string_view first, second;
};
/// "BRA" in every row.
struct CountryBrazil {
  static constexpr Output kOutput = Output::kText;
};
/// A null H3 cell in every row; cells are assigned later from coordinates.
struct NoCell {
  static constexpr Output kOutput = Output::kUInt64;
};
/// False in every row (a flag computed by a later step).
struct AllFalse {
  static constexpr Output kOutput = Output::kBoolean;
};
/// Null text in every row (a code the publisher does not record).
struct AllNullText {
  static constexpr Output kOutput = Output::kText;
};
/// SIM age code to years, or null.
struct SimAge {
  static constexpr Output kOutput = Output::kUInt16;
  std::string_view column;
};
/// SINAN coded age to years, or null.
struct SinanAge {
  static constexpr Output kOutput = Output::kUInt16;
  std::string_view column;
};
/// SINASC delivery type name, or null.
struct Delivery {
  static constexpr Output kOutput = Output::kText;
  std::string_view column;
};
/// SISVAN body-mass index from the recorded index, or weight and height.
struct BodyMass {
  static constexpr Output kOutput = Output::kFloat32;
  std::string_view recorded, weight_kg, height_cm;
};
/// SISCAN cancer type from the exam type.
struct Cancer {
  static constexpr Output kOutput = Output::kText;
  std::string_view exam_type;
};

}  // namespace rules

using ColumnRule =
    std::variant<rules::Identifier, rules::Municipality, rules::Text, rules::TextOrNull, rules::NonEmptyText,
                 rules::Date, rules::DateOrNull, rules::UInt8, rules::UInt16, rules::UInt32, rules::Float64,
                 rules::Float32OrZero, rules::Sex, rules::Race, rules::IsOne, rules::Flag, rules::CountryBrazil,
                 rules::NoCell, rules::AllFalse, rules::AllNullText, rules::SimAge, rules::SinanAge,
                 rules::Delivery, rules::BodyMass, rules::Cancer>;

// Short forms of the common rules, so that a source's column table reads as
// its documentation does.
constexpr ColumnRule Id(std::string_view column, std::string_view prefix) {
  return rules::Identifier{column, {}, prefix};
}
constexpr ColumnRule Id(std::string_view first, std::string_view second, std::string_view prefix) {
  return rules::Identifier{first, second, prefix};
}
constexpr ColumnRule Mun(std::string_view first, std::string_view second = {}) {
  return rules::Municipality{first, second};
}
constexpr ColumnRule Text(std::string_view column, std::string_view fallback) {
  return rules::Text{column, {}, fallback};
}
constexpr ColumnRule Text(std::string_view first, std::string_view second, std::string_view fallback) {
  return rules::Text{first, second, fallback};
}
constexpr ColumnRule OptText(std::string_view column) { return rules::NonEmptyText{column}; }
constexpr ColumnRule Date(std::string_view first, std::string_view second = {}) {
  return rules::Date{first, second};
}
constexpr ColumnRule OptDate(std::string_view column) { return rules::DateOrNull{column}; }
constexpr ColumnRule U8(std::string_view column) { return rules::UInt8{column, std::nullopt}; }
constexpr ColumnRule U16(std::string_view column) { return rules::UInt16{column, std::nullopt}; }
constexpr ColumnRule U16z(std::string_view column) { return rules::UInt16{column, 0}; }
constexpr ColumnRule U32one(std::string_view column) { return rules::UInt32{column, 1}; }
constexpr ColumnRule F64z(std::string_view column) { return rules::Float64{column, 0.0}; }
constexpr ColumnRule Sex(std::string_view column) { return rules::Sex{column}; }
constexpr ColumnRule Race(std::string_view column) { return rules::Race{column}; }
constexpr ColumnRule One(std::string_view column) { return rules::IsOne{column}; }
constexpr ColumnRule Flag(std::string_view first, std::string_view second = {}) {
  return rules::Flag{first, second};
}
inline constexpr ColumnRule kCountry = rules::CountryBrazil{};
inline constexpr ColumnRule kNoCell = rules::NoCell{};

/// The Arrow type of every column `rule` builds.
std::shared_ptr<arrow::DataType> OutputType(const ColumnRule& rule);

/// The column `rule` builds over every row of `table`, in one pass with its
/// builder reserved up front. `first_row` is the number, within the whole
/// fetch, of the table's first row (placeholder identifiers count from it).
/// Fails only when the column library cannot allocate.
arrow::Result<std::shared_ptr<arrow::Array>> BuildColumn(const ColumnRule& rule, const DecodedTable& table,
                                                         std::int64_t first_row = 0);

}  // namespace zelnora::sources::datasus
