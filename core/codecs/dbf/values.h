#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

// Typed readings of one raw DBF value (the bytes of one field in one
// record). A value that does not read cleanly is absent, never an error:
// publishers fill unknown values with blanks, asterisks or stray text.
namespace zelnora::dbf {

/// An optional sign followed only by ASCII digits, fitting in 64 signed bits,
/// after trimming white space; the bytes must be valid UTF-8.
std::optional<std::int64_t> ParseDbfInteger(std::string_view raw) noexcept;

/// A finite decimal floating-point number (optional sign, digits with an
/// optional point, optional exponent), after trimming white space; the bytes
/// must be valid UTF-8. "inf", "nan" and magnitudes beyond the double range
/// are absent: a table states no infinite amount. Magnitudes below the
/// smallest double round to zero, the nearest double.
std::optional<double> ParseDbfFloat(std::string_view raw) noexcept;

/// A calendar date written YYYYMMDD (exactly 8 bytes after trimming), as
/// days since 1970-01-01.
std::optional<std::int32_t> ParseDbfDate(std::string_view raw) noexcept;

/// The first byte other than a space decides: T/t/Y/y true, F/f/N/n false,
/// anything else (or nothing) absent.
std::optional<bool> ParseDbfLogical(std::string_view raw) noexcept;

/// Days since 1970-01-01 of a proleptic Gregorian date that is known valid.
std::int32_t DaysSinceEpoch(int year, unsigned month, unsigned day) noexcept;

/// Days since 1970-01-01 of a proleptic Gregorian date, or nothing when the
/// month or the day does not exist.
std::optional<std::int32_t> CheckedDaysSinceEpoch(int year, unsigned month, unsigned day) noexcept;

}  // namespace zelnora::dbf
