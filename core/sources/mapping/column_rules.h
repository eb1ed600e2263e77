#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <variant>

// How a canonical column is filled from a decoded publisher table, written
// as data. A rule says what it reads (which publisher columns, through which
// row accessor), what it makes of the value read (kept as it is, or
// translated from a publisher's code), and what a row gives when nothing is
// read: null unless the rule names a fallback. Rules never fail on data.
//
// Rules are constants: every helper below runs while compiling, so a rule
// that contradicts itself (a fallback outside its column's type, a column
// declared not null over a rule that can give null) does not build.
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
/// takes it from `first`, and from `second` for a row where `first` gives
/// nothing (no such column, a null, or a value its accessor cannot read).
/// Rules that combine several values give each column its own role.
struct Inputs {
  std::string_view first = {};
  std::string_view second = {};
  std::string_view third = {};
};

/// What a text rule makes of the trimmed text it reads.
enum class TextCode : std::uint8_t {
  /// The text as read, an empty one included.
  kVerbatim,
  /// The text as read; an empty text counts as nothing read.
  kNonEmpty,
  /// The 7-digit IBGE form of a 6- or 7-digit municipality code.
  kMunicipality,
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
  enum class Otherwise : std::uint8_t { kNull, kFallback, kRowNumber };

  TextCode code = TextCode::kVerbatim;
  Inputs inputs;
  Otherwise otherwise = Otherwise::kNull;
  /// The fallback text, or the prefix of the row number.
  std::string_view fallback = {};

  /// `text` where the rule gives nothing.
  consteval TextRule Or(std::string_view text) const {
    return {code, inputs, Otherwise::kFallback, text};
  }
  /// `prefix`, "_" and the row's number within the fetch where the rule
  /// gives nothing: an identifier for a row that has none.
  consteval TextRule OrRowNumber(std::string_view prefix) const {
    return {code, inputs, Otherwise::kRowNumber, prefix};
  }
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
  std::optional<double> fallback = {};

  /// `value` where the rule gives nothing; it must be a value of the output.
  consteval NumberRule Or(double value) const {
    if (!Holds(output, value)) throw "the fallback is not a value of the column's type";
    return {code, output, inputs, value};
  }

 private:
  static consteval bool Holds(Output output, double value) {
    const auto whole_within = [value](double limit) {
      return value >= 0 && value <= limit && value == static_cast<double>(static_cast<std::uint64_t>(value));
    };
    switch (output) {
      case Output::kUInt8: return whole_within(255);
      case Output::kUInt16: return whole_within(65535);
      case Output::kUInt32: return whole_within(4294967295.0);
      case Output::kDate: return value == static_cast<double>(static_cast<std::int32_t>(value));
      case Output::kFloat32:
      case Output::kFloat64: return true;
      default: return false;
    }
  }
};

/// What a flag rule reads.
enum class FlagCode : std::uint8_t {
  /// A yes/no word or a boolean.
  kYesNo,
  /// Whether the code is exactly 1 (the text "1", or the number).
  kIsOne,
};

/// A boolean column.
struct FlagRule {
  FlagCode code = FlagCode::kYesNo;
  Inputs inputs;
  std::optional<bool> fallback = {};

  consteval FlagRule Or(bool value) const { return {code, inputs, value}; }
};

/// A point in degrees.
struct Point {
  double latitude;
  double longitude;
};

/// The H3 cell of a point read from two columns; 0 when a coordinate is not
/// finite.
struct CellRule {
  std::uint8_t resolution;
  std::string_view latitude;
  std::string_view longitude;
  /// The coordinates taken, each on its own, for a row where a column gives
  /// none; without it such a row has a null cell.
  std::optional<Point> fallback = {};

  consteval CellRule Or(Point point) const { return {resolution, latitude, longitude, point}; }
};

/// One value in every row, or null in every row.
struct FixedRule {
  Output output;
  /// Nothing (a null), a text, a flag, or seconds of a timestamp.
  std::variant<std::monostate, std::string_view, bool, std::int64_t> value;
};

using ColumnRule = std::variant<TextRule, NumberRule, FlagRule, CellRule, FixedRule>;

/// The day number of 1970-01-01.
inline constexpr double kEpochDay = 0;

/// Seconds since the epoch of 2024-01-01T00:00:00Z: the observation time the
/// weather and fire sources stamp on every row, whatever their data holds.
inline constexpr std::int64_t kFixedObservationSeconds = 1704067200;

// The rules, as the source tables write them.

consteval TextRule Text(std::string_view first, std::string_view second = {}) {
  return {TextCode::kVerbatim, {first, second}};
}
consteval TextRule NonEmptyText(std::string_view first, std::string_view second = {}) {
  return {TextCode::kNonEmpty, {first, second}};
}
consteval TextRule Municipality(std::string_view first, std::string_view second = {}) {
  return {TextCode::kMunicipality, {first, second}};
}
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

consteval FlagRule Flag(std::string_view first, std::string_view second = {}) {
  return {FlagCode::kYesNo, {first, second}};
}
consteval FlagRule IsOne(std::string_view column) { return {FlagCode::kIsOne, {column}}; }

consteval CellRule Cell(std::uint8_t resolution, std::string_view latitude, std::string_view longitude) {
  return {resolution, latitude, longitude};
}

consteval FixedRule FixedText(std::string_view text) { return {Output::kText, text}; }
consteval FixedRule FixedFlag(bool flag) { return {Output::kBoolean, flag}; }
consteval FixedRule FixedTimestamp(std::int64_t seconds) { return {Output::kTimestamp, seconds}; }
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
    constexpr bool operator()(const NumberRule& number) const { return !number.fallback; }
    constexpr bool operator()(const FlagRule& flag) const { return !flag.fallback; }
    constexpr bool operator()(const CellRule& cell) const { return !cell.fallback; }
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
