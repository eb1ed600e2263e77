#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The publishers' codes that canonical columns translate, one cell at a
// time. A text code takes the text read; the others take what their row
// accessors read (nothing when a cell is absent, null or unreadable). Each
// gives nothing for a value it does not translate.
namespace zelnora::sources::codes {

/// The 7-digit IBGE form of a 6- or 7-digit municipality code (a 7-digit
/// code must carry its check digit). Nothing for a code that is not one,
/// whose first two digits are no state's, or that is one of the publishers'
/// "ignored" markers: all zeros, all nines, or a state followed only by
/// zeros. Such a code names no municipality, and giving it a check digit
/// would make one up.
std::optional<std::string> MunicipalityCode(std::string_view code);

/// An ICD-10 code as stored; nothing for "0000", the publishers' "no
/// diagnosis", and for an empty text.
std::optional<std::string_view> Diagnosis(std::string_view code) noexcept;

/// "M" from "1" or "M", "F" from "2" or "F": the one-byte sex codes.
std::optional<std::string_view> SexCode(std::string_view code) noexcept;

/// The IBGE colour/race category of a one-byte code "1" to "5".
std::optional<std::string_view> RaceName(std::string_view code) noexcept;

/// "Vaginal" or "Cesáreo" from the SINASC one-byte code "1" or "2".
std::optional<std::string_view> DeliveryType(std::string_view code) noexcept;

/// "CERVICAL" for cytology and colposcopy exams (a type containing "CITO"
/// or "COLO", case-sensitive), "BREAST" for the others; nothing for an
/// empty type.
std::optional<std::string_view> CancerType(std::string_view exam_type) noexcept;

/// Age in years from the SIM three-byte age code: a unit digit (0 to 3
/// minutes, hours, days, months: under one year; 4 years; 5 a hundred years
/// and more) and a two-digit amount. "000", "999", units outside 0 to 5 and
/// an amount that is not a number mean the age is unknown.
std::optional<std::uint16_t> SimAgeYears(std::optional<std::string_view> code) noexcept;

/// Age in years from the SINAN coded age: the thousands digit is the unit
/// (1 hours, 2 days, 3 months, 4 years), the rest the amount.
std::optional<std::uint16_t> SinanAgeYears(std::optional<std::uint32_t> code) noexcept;

/// Body-mass index: the recorded index when there is one, otherwise weight
/// (kg) over the square of height (cm) in metres, in 32-bit arithmetic;
/// nothing when the result is not finite.
std::optional<float> BodyMassIndex(std::optional<double> recorded, std::optional<double> weight_kg,
                                   std::optional<double> height_cm) noexcept;

/// PM2.5 in µg/m³ of a fire focus: the measured value when there is one,
/// otherwise an estimate from the fire radiative power (MW), in 32-bit
/// arithmetic; nothing when the result is not finite.
std::optional<float> EstimatedPm25(std::optional<double> measured,
                                   std::optional<double> fire_radiative_power) noexcept;

}  // namespace zelnora::sources::codes
