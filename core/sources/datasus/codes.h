#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

// The DATASUS codes that the canonical columns translate, one cell at a
// time. Each takes what a row accessor read (nothing when the cell is
// absent, null or unreadable).
namespace zelnora::sources::datasus {

/// "M", "F" or "U" from a one-byte sex code: "1"/"M" male, "2"/"F" female.
std::string_view SexCode(std::optional<std::string_view> code) noexcept;

/// The IBGE colour/race category of a one-byte code "1" to "5".
std::optional<std::string_view> RaceName(std::optional<std::string_view> code) noexcept;

/// "Vaginal" or "Cesáreo" from the SINASC one-byte code "1" or "2".
std::optional<std::string_view> DeliveryType(std::optional<std::string_view> code) noexcept;

/// Age in years from the SIM three-byte age code: a unit digit (0 to 3
/// minutes, hours, days, months: under one year; 4 years; 5 a hundred years
/// and more) and a two-digit amount. "000", "999" and units outside 0 to 5
/// mean the age is unknown.
std::optional<std::uint16_t> SimAgeYears(std::optional<std::string_view> code) noexcept;

/// Age in years from the SINAN coded age: the thousands digit is the unit
/// (1 hours, 2 days, 3 months, 4 years), the rest the amount.
std::optional<std::uint16_t> SinanAgeYears(std::optional<std::uint32_t> code) noexcept;

/// Body-mass index: the recorded index when there is one, otherwise weight
/// (kg) over the square of height (cm) in metres, in 32-bit arithmetic.
std::optional<float> BodyMassIndex(std::optional<double> recorded, std::optional<double> weight_kg,
                                   std::optional<double> height_cm) noexcept;

/// "CERVICAL" for cytology and colposcopy exams, "BREAST" for the others;
/// an exam without a type is a mammography.
std::string_view CancerType(std::optional<std::string_view> exam_type) noexcept;

}  // namespace zelnora::sources::datasus
