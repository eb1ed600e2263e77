#pragma once

#include <cstdint>
#include <string_view>
#include <variant>

// How a canonical column is filled from a decoded publisher table, written
// as data. A rule says what it reads (which publisher columns, through which
// row accessor), what it makes of the value read (kept as it is, or
// translated from a publisher's code), and what a row gives when nothing is
// read. Rules never fail on data.
//
// A value the publisher did not give is null: the column is absent, the
// cell blank, or what it holds is unreadable (not a date, not a number, out
// of the column type's range, not finite, a code outside its vocabulary).
// No rule invents a value in its place: an epidemiologist counts what the
// table says. Only record identifiers have a stand-in, the row number after
// a prefix that marks it as one, and a sex column its own "U" for a sex the
// record does not state.
//
// Rules are constants: every helper below runs while compiling, so a column
// declared not null over a rule that can give null does not build.
namespace zelnora::sources {

/// The value type of a canonical column; both its schema field and its
/// builder follow from it.
enum class Output : std::uint8_t {
  kText,
  kDate,
  kUInt8,
  kUInt16,
  kUInt32,
  kUInt64,
  kFloat32,
  kFloat64,
  kBoolean,
  /// Seconds since the epoch, time zone "UTC".
  kTimestamp,
};

/// The publisher columns a rule reads. A rule that reads one value per row
/// takes it from `first`, from `second` for a row where `first` gives
/// nothing (no such column, a null, or a value its accessor cannot read),
/// and from `third` where both give nothing. Rules that combine several
/// values give each column its own role.
struct Inputs {
  std::string_view first = {};
  std::string_view second = {};
  std::string_view third = {};
};

/// What a text rule makes of the trimmed text it reads.
enum class TextCode : std::uint8_t {
  /// The text as read; an empty text counts as nothing read.
  kNonEmpty,
  /// The 7-digit IBGE form of a 6- or 7-digit municipality code; nothing
  /// for a code that names no municipality.
  kMunicipality,
  /// An ICD-10 code; "0000", the publishers' "no diagnosis", is nothing.
  kDiagnosis,
  /// The engine's ICD-11 translation of an ICD-10 code, where it has one.
  kIcd11,
  /// "M" or "F" from a one-byte sex code.
  kSex,
  /// The IBGE colour/race category of a one-byte code.
  kRace,
  /// The SINASC delivery type of a one-byte code.
  kDeliveryType,
  /// The SISCAN cancer type of an exam type.
  kCancerType,
};

/// A text column.
struct TextRule {
  /// What a row gives when nothing is read, or the code does not translate
  /// what is.
  enum class Otherwise : std::uint8_t { kNull, kUnknown, kRowNumber };

  TextCode code = TextCode::kNonEmpty;
  Inputs inputs;
  Otherwise otherwise = Otherwise::kNull;
  /// The prefix of the row number.
  std::string_view prefix = {};

  /// `prefix`, "_" and the row's number within the fetch where the rule
  /// gives nothing: an identifier for a row that has none.
  consteval TextRule OrRowNumber(std::string_view row_prefix) const {
    return {code, inputs, Otherwise::kRowNumber, row_prefix};
  }
  /// "U" where the rule gives nothing: a sex column's own category for a
  /// sex the record does not state, which claims nothing about the person.
  consteval TextRule OrUnknownSex() const { return {code, inputs, Otherwise::kUnknown}; }
};

/// What a number rule reads, and what it makes of it.
enum class NumberCode : std::uint8_t {
  /// An unsigned integer of `first` that fits the output, else one of
  /// `second` that does.
  kInteger,
  /// A real number, rounded to the output's precision.
  kReal,
  /// A day number (days since 1970-01-01).
  kDate,
  /// Years from the SIM three-byte age code (a text).
  kSimAge,
  /// Years from the SINAN coded age (an integer).
  kSinanAge,
  /// The recorded body-mass index (`first`), or the weight in kg
  /// (`second`) over the square of the height in cm (`third`).
  kBodyMassIndex,
  /// PM2.5 measured (`first`), or estimated from the fire radiative power
  /// (`second`).
  kEstimatedPm25,
};

/// A numeric or date column.
struct NumberRule {
  NumberCode code;
  Output output;
  Inputs inputs;
};

/// What a flag rule reads.
enum class FlagCode : std::uint8_t {
  /// A yes/no word or a boolean.
  kYesNo,
  /// Whether a code that is there (not blank) is exactly 1 (the text "1",
  /// or the number).
  kIsOne,
};

/// A boolean column.
struct FlagRule {
  FlagCode code = FlagCode::kYesNo;
  Inputs inputs;
};

/// The H3 cell of a point read from two columns; null where a coordinate is
/// missing or the point has no cell.
struct CellRule {
  std::uint8_t resolution;
  std::string_view latitude;
  std::string_view longitude;
};

/// One value in every row, or null in every row.
struct FixedRule {
  Output output;
  /// Nothing (a null), a text or a flag.
  std::variant<std::monostate, std::string_view, bool> value;
};

using ColumnRule = std::variant<TextRule, NumberRule, FlagRule, CellRule, FixedRule>;

// The rules, as the source tables write them.

consteval TextRule Text(std::string_view first, std::string_view second = {}) {
  return {TextCode::kNonEmpty, {first, second}};
}
consteval TextRule Municipality(std::string_view first, std::string_view second = {}) {
  return {TextCode::kMunicipality, {first, second}};
}
consteval TextRule Diagnosis(std::string_view first, std::string_view second = {}) {
  return {TextCode::kDiagnosis, {first, second}};
}
consteval TextRule Icd11Of(std::string_view icd10) { return {TextCode::kIcd11, {icd10}}; }
consteval TextRule Sex(std::string_view column) { return {TextCode::kSex, {column}}; }
consteval TextRule Race(std::string_view column) { return {TextCode::kRace, {column}}; }
consteval TextRule DeliveryType(std::string_view column) { return {TextCode::kDeliveryType, {column}}; }
consteval TextRule CancerType(std::string_view exam_type) { return {TextCode::kCancerType, {exam_type}}; }

consteval NumberRule UInt8(std::string_view first, std::string_view second = {}) {
  return {NumberCode::kInteger, Output::kUInt8, {first, second}};
}
consteval NumberRule UInt16(std::string_view first, std::string_view second = {}) {
  return {NumberCode::kInteger, Output::kUInt16, {first, second}};
}
consteval NumberRule UInt32(std::string_view first, std::string_view second = {}) {
  return {NumberCode::kInteger, Output::kUInt32, {first, second}};
}
consteval NumberRule Float32(std::string_view first, std::string_view second = {}) {
  return {NumberCode::kReal, Output::kFloat32, {first, second}};
}
consteval NumberRule Float64(std::string_view first, std::string_view second = {}) {
  return {NumberCode::kReal, Output::kFloat64, {first, second}};
}
consteval NumberRule Date(std::string_view first, std::string_view second = {}) {
  return {NumberCode::kDate, Output::kDate, {first, second}};
}
consteval NumberRule SimAge(std::string_view column) { return {NumberCode::kSimAge, Output::kUInt16, {column}}; }
consteval NumberRule SinanAge(std::string_view column) {
  return {NumberCode::kSinanAge, Output::kUInt16, {column}};
}
consteval NumberRule BodyMassIndex(std::string_view recorded, std::string_view weight_kg,
                                   std::string_view height_cm) {
  return {NumberCode::kBodyMassIndex, Output::kFloat32, {recorded, weight_kg, height_cm}};
}
consteval NumberRule EstimatedPm25(std::string_view measured, std::string_view fire_radiative_power) {
  return {NumberCode::kEstimatedPm25, Output::kFloat32, {measured, fire_radiative_power}};
}

consteval FlagRule Flag(std::string_view first, std::string_view second = {}, std::string_view third = {}) {
  return {FlagCode::kYesNo, {first, second, third}};
}
consteval FlagRule IsOne(std::string_view column) { return {FlagCode::kIsOne, {column}}; }

consteval CellRule Cell(std::uint8_t resolution, std::string_view latitude, std::string_view longitude) {
  return {resolution, latitude, longitude};
}

consteval FixedRule FixedText(std::string_view text) { return {Output::kText, text}; }
consteval FixedRule FixedFlag(bool flag) { return {Output::kBoolean, flag}; }
consteval FixedRule Null(Output output) { return {output, std::monostate{}}; }

/// The output of `rule`.
constexpr Output OutputOf(const ColumnRule& rule) {
  struct {
    constexpr Output operator()(const TextRule&) const { return Output::kText; }
    constexpr Output operator()(const NumberRule& number) const { return number.output; }
    constexpr Output operator()(const FlagRule&) const { return Output::kBoolean; }
    constexpr Output operator()(const CellRule&) const { return Output::kUInt64; }
    constexpr Output operator()(const FixedRule& fixed) const { return fixed.output; }
  } output_of;
  return std::visit(output_of, rule);
}

/// Whether `rule` can give a null in some row.
constexpr bool MayGiveNull(const ColumnRule& rule) {
  struct {
    constexpr bool operator()(const TextRule& text) const { return text.otherwise == TextRule::Otherwise::kNull; }
    constexpr bool operator()(const NumberRule&) const { return true; }
    constexpr bool operator()(const FlagRule&) const { return true; }
    constexpr bool operator()(const CellRule&) const { return true; }
    constexpr bool operator()(const FixedRule& fixed) const {
      return std::holds_alternative<std::monostate>(fixed.value);
    }
  } may_give_null;
  return std::visit(may_give_null, rule);
}

inline constexpr bool kNullable = true;
inline constexpr bool kNotNull = false;

/// One canonical column: its name, whether its field admits nulls, and the
/// rule that fills it (which fixes its type).
struct Column {
  consteval Column(std::string_view column_name, bool is_nullable, ColumnRule column_rule)
      : name(column_name), nullable(is_nullable), rule(column_rule) {
    if (!nullable && MayGiveNull(rule)) throw "a column whose rule can give null must be nullable";
  }

  std::string_view name;
  bool nullable;
  ColumnRule rule;
};

}  // namespace zelnora::sources
