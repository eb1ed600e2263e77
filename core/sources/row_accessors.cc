/*
 * Reads single cells of decoded Arrow batches as optional typed values, from either a native Arrow
 * column or a text column whose content is parsed. Each public accessor switches on the column's
 * type id and passes the cell to a template that checks it through AsTypeWithValueAt before
 * narrowing or validating the value. Every text path is trimmed by TextValue before parsing.
 * DecodedTable keeps the batch alive and resolves names to the raw column pointers the accessors
 * take.
 */
#include "sources/row_accessors.h"

#include <arrow/array.h>
#include <arrow/record_batch.h>
#include <arrow/type.h>

#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <span>
#include <string>
#include <system_error>
#include <utility>

#include "codecs/dbf/values.h"
#include "base/ascii.h"
#include "base/unicode_text.h"

namespace zelnora::sources {
namespace {

// The exact type-id match is what makes the static_cast valid; an absent column, a row outside 0
// to length-1, another type or a null cell all give nullptr.
template <typename ArrayType>
const ArrayType* AsTypeWithValueAt(const arrow::Array* column, std::int64_t row) {
  if (column == nullptr || row < 0 || row >= column->length()) return nullptr;
  if (column->type_id() != ArrayType::TypeClass::type_id || column->IsNull(row)) return nullptr;
  return static_cast<const ArrayType*>(column);
}

bool AllAsciiDigits(std::string_view text) noexcept {
  for (const char c : text) {
    if (!IsAsciiDigit(c)) return false;
  }
  return true;
}

// No overflow guard: callers pass at most four digits, so the value stays below 10000.
int DecimalOf(std::string_view digits) noexcept {
  int value = 0;
  for (const char c : digits) value = value * 10 + (c - '0');
  return value;
}

// Dates of health records: anything outside this range is a typing error.
constexpr int kFirstPlausibleYear = 1900;
constexpr int kLastPlausibleYear = 2100;

// Only the year range is checked here; month and day reach dbf::CheckedDaysSinceEpoch as given.
std::optional<std::int32_t> PlausibleDate(int year, int month, int day) noexcept {
  if (year < kFirstPlausibleYear || year > kLastPlausibleYear) return std::nullopt;
  return dbf::CheckedDaysSinceEpoch(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
}

// DATASUS writes most dates as text: yyyymmdd (SIH), ddmmyyyy (SIM, SINASC)
// or the competence month yyyymm (SIA). Within the plausible years no
// 8-digit text reads as a valid date both ways, so the order of the two
// tries settles nothing but speed.
std::optional<std::int32_t> DateFromText(std::string_view text) noexcept {
  if (!AllAsciiDigits(text)) return std::nullopt;
  if (text.size() == 8) {
    // Example: "20230415" reads as 2023-04-15; "15042023" first fails as year 1504 and is retried
    // as day 15, month 04, year 2023.
    if (auto day = PlausibleDate(DecimalOf(text.substr(0, 4)), DecimalOf(text.substr(4, 2)),
                                 DecimalOf(text.substr(6, 2)))) {
      return day;
    }
    return PlausibleDate(DecimalOf(text.substr(4, 4)), DecimalOf(text.substr(2, 2)), DecimalOf(text.substr(0, 2)));
  }
  // Example: "202304" is 1 April 2023; any length other than 6 or 8 gives nothing.
  if (text.size() == 6) return PlausibleDate(DecimalOf(text.substr(0, 4)), DecimalOf(text.substr(4, 2)), 1);
  return std::nullopt;
}

std::optional<std::uint32_t> UnsignedFromText(std::string_view text) noexcept {
  if (text.starts_with('+')) text.remove_prefix(1);
  // from_chars must then consume the whole text, so "+42" gives 42 while "42a", "++1" and the
  // out-of-range "4294967296" give nothing.
  if (text.empty() || !IsAsciiDigit(text.front())) return std::nullopt;
  std::uint32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<double> RealFromText(std::string_view text) noexcept {
  // Floating from_chars does not accept '+', so one is stripped; "+-1" is refused so it is not
  // read as -1, and parsed "inf" or "nan" fail the finite check.
  if (text.starts_with('+')) {
    text.remove_prefix(1);
    if (text.starts_with('-')) return std::nullopt;
  }
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

template <typename ArrayType>
std::optional<std::uint32_t> InUnsignedRange(const arrow::Array* column, std::int64_t row) {
  const auto* typed = AsTypeWithValueAt<ArrayType>(column, row);
  if (typed == nullptr) return std::nullopt;
  const auto value = typed->Value(row);
  // Signed values outside 0 to 4294967295 are refused rather than wrapped: -1 or 5000000000 give
  // nothing; the widening cast runs only after the negative test.
  if (value < 0 || static_cast<std::uint64_t>(value) > std::numeric_limits<std::uint32_t>::max()) {
    return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

template <typename ArrayType>
std::optional<std::uint32_t> UnsignedValue(const arrow::Array* column, std::int64_t row) {
  const auto* typed = AsTypeWithValueAt<ArrayType>(column, row);
  if (typed == nullptr) return std::nullopt;
  return typed->Value(row);
}

template <typename ArrayType>
std::optional<double> FloatingValue(const arrow::Array* column, std::int64_t row) {
  const auto* typed = AsTypeWithValueAt<ArrayType>(column, row);
  if (typed == nullptr) return std::nullopt;
  // INT64 cells also come through here, converted to double; NaN and infinities give nothing.
  const auto value = static_cast<double>(typed->Value(row));
  if (!std::isfinite(value)) return std::nullopt;
  return value;
}

// Matched whole and exactly against the cell after FlagValue upper-cases it, so "sim" counts but
// "sim." does not.
constexpr std::array<std::string_view, 6> kFalseWords = {"0", "F", "N", "NAO", "NÃO", "FALSE"};
constexpr std::array<std::string_view, 5> kTrueWords = {"1", "S", "T", "SIM", "TRUE"};

bool IsOneOf(std::string_view text, std::span<const std::string_view> words) {
  for (const auto word : words) {
    if (text == word) return true;
  }
  return false;
}

}  // namespace

// The batch must be non-null: table_ is initialized first, in declaration order, and its column
// arrays are cached so column() can hand out raw pointers valid while this object holds the batch.
DecodedTable::DecodedTable(std::shared_ptr<arrow::RecordBatch> table)
    : table_(std::move(table)), columns_(table_->columns()) {}

std::int64_t DecodedTable::num_rows() const noexcept { return table_->num_rows(); }

const arrow::Array* DecodedTable::column(std::string_view name) const {
  // A DBF may repeat a field name; the first field of that name is the one
  // read, as a reader scanning the header would.
  const auto& fields = table_->schema()->fields();
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (fields[i]->name() == name) return columns_[i].get();
  }
  return nullptr;
}

std::optional<std::string_view> TextValue(const arrow::Array* column, std::int64_t row) {
  const auto* text = AsTypeWithValueAt<arrow::StringArray>(column, row);
  if (text == nullptr) return std::nullopt;
  // The view borrows the column's buffer and lives only as long as that array.
  return TrimUnicodeWhiteSpace(text->GetView(row));
}

std::optional<std::uint32_t> IntegerValue(const arrow::Array* column, std::int64_t row) {
  if (column == nullptr) return std::nullopt;
  // Other types, such as INT8, INT16 or DOUBLE, give nothing even for whole values.
  switch (column->type_id()) {
    case arrow::Type::UINT8: return UnsignedValue<arrow::UInt8Array>(column, row);
    case arrow::Type::UINT16: return UnsignedValue<arrow::UInt16Array>(column, row);
    case arrow::Type::UINT32: return UnsignedValue<arrow::UInt32Array>(column, row);
    case arrow::Type::INT32: return InUnsignedRange<arrow::Int32Array>(column, row);
    case arrow::Type::INT64: return InUnsignedRange<arrow::Int64Array>(column, row);
    case arrow::Type::STRING: {
      const auto text = TextValue(column, row);
      if (!text) return std::nullopt;
      return UnsignedFromText(*text);
    }
    default: return std::nullopt;
  }
}

std::optional<double> RealValue(const arrow::Array* column, std::int64_t row) {
  if (column == nullptr) return std::nullopt;
  switch (column->type_id()) {
    case arrow::Type::DOUBLE: return FloatingValue<arrow::DoubleArray>(column, row);
    case arrow::Type::FLOAT: return FloatingValue<arrow::FloatArray>(column, row);
    case arrow::Type::INT64: return FloatingValue<arrow::Int64Array>(column, row);
    case arrow::Type::STRING: {
      const auto text = TextValue(column, row);
      if (!text) return std::nullopt;
      return RealFromText(*text);
    }
    default: return std::nullopt;
  }
}

std::optional<std::int32_t> DateValue(const arrow::Array* column, std::int64_t row) {
  if (column == nullptr) return std::nullopt;
  if (column->type_id() == arrow::Type::DATE32) {
    const auto* dates = AsTypeWithValueAt<arrow::Date32Array>(column, row);
    if (dates == nullptr) return std::nullopt;
    return dates->Value(row);
  }
  // Any non-DATE32 column goes through TextValue, which gives nothing unless the column holds
  // strings.
  const auto text = TextValue(column, row);
  if (!text) return std::nullopt;
  return DateFromText(*text);
}

std::optional<bool> FlagValue(const arrow::Array* column, std::int64_t row) {
  if (column == nullptr) return std::nullopt;
  if (column->type_id() == arrow::Type::BOOL) {
    const auto* flags = AsTypeWithValueAt<arrow::BooleanArray>(column, row);
    if (flags == nullptr) return std::nullopt;
    return flags->Value(row);
  }
  const auto text = TextValue(column, row);
  if (!text) return std::nullopt;
  // Example: " sim " is trimmed, upper-cased to "SIM" and read as true; "YES" or "2" give nothing.
  const std::string upper = ToUpperUnicode(*text);
  if (IsOneOf(upper, kFalseWords)) return false;
  if (IsOneOf(upper, kTrueWords)) return true;
  return std::nullopt;
}

}  // namespace zelnora::sources
