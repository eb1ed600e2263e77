/*
 * Translates publisher codes into canonical values one cell at a time, giving an empty optional
 * for anything it does not translate. Most functions are lookups on a single byte or a fixed text.
 * MunicipalityCode screens a code by length, against the 27 state prefixes and against an all-zero
 * tail before asking ibge::HarmonizeCode for the 7-digit form. The age, body-mass and PM2.5
 * functions do small arithmetic and drop non-finite results through Finite.
 */
#include "sources/mapping/codes.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <system_error>

#include "health/ibge.h"

namespace zelnora::sources::codes {
namespace {

// PM2.5 per megawatt of fire radiative power, for foci without a measured
// PM2.5 value.
constexpr float kPm25PerFrpMegawatt = 0.45f;

// A code of any other length gives nothing, which the switches below turn into '\0' through
// value_or, landing on their default case.
std::optional<char> SingleByte(std::string_view code) noexcept {
  if (code.size() != 1) return std::nullopt;
  return code.front();
}

// The amount of a SIM age code: its last two bytes as an unsigned number,
// a '+' sign allowed in front.
std::optional<std::uint16_t> SimAgeAmount(std::string_view digits) noexcept {
  // std::from_chars does not accept a leading '+', so the sign is removed first; a text that was
  // only "+" is then empty and refused.
  if (digits.starts_with('+')) digits.remove_prefix(1);
  std::uint16_t amount = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), amount);
  // The whole remainder must parse: "4x" stops early and is refused, and "-5" is not a number for
  // an unsigned type.
  if (digits.empty() || error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return amount;
}

// The IBGE codes of the 27 federative units, the first two digits of every
// municipality code.
constexpr std::array<std::string_view, 27> kStateCodes = {
    "11", "12", "13", "14", "15", "16", "17", "21", "22", "23", "24", "25", "26", "27",
    "28", "29", "31", "32", "33", "35", "41", "42", "43", "50", "51", "52", "53"};

// An empty text counts as all zeros. MunicipalityCode never passes one, since its codes have at
// least six digits.
bool AllZeros(std::string_view digits) noexcept {
  return std::all_of(digits.begin(), digits.end(), [](char c) { return c == '0'; });
}

// An infinity or NaN, for example from a float overflow in the division below, becomes nothing.
std::optional<float> Finite(float value) noexcept {
  if (!std::isfinite(value)) return std::nullopt;
  return value;
}

}  // namespace

std::optional<std::string> MunicipalityCode(std::string_view code) {
  // Only the length is checked here. Characters after the state prefix are not checked for being
  // digits before they reach ibge::HarmonizeCode.
  if (code.size() != 6 && code.size() != 7) return std::nullopt;
  const std::string_view state = code.substr(0, 2);
  // "530010" has state "53" and passes this check, while "000000" and "999999" fail it.
  if (std::find(kStateCodes.begin(), kStateCodes.end(), state) == kStateCodes.end()) return std::nullopt;
  // The state's own digits followed by zeros: no municipality of it. All
  // zeros and all nines start with no state, so the check above drops them.
  if (AllZeros(code.substr(2))) return std::nullopt;
  Result<std::string> harmonized = ibge::HarmonizeCode(code);
  // The error HarmonizeCode reports is dropped, leaving only an absent value.
  if (!harmonized) return std::nullopt;
  return *std::move(harmonized);
}

std::optional<std::string_view> Diagnosis(std::string_view code) noexcept {
  // Only the exact text "0000" is refused; "000" or "0000 " is returned unchanged.
  if (code.empty() || code == "0000") return std::nullopt;
  return code;
}

std::optional<std::string_view> SexCode(std::string_view code) noexcept {
  // A longer code such as "10" gives nothing, and lowercase "m" or "f" gives nothing too.
  switch (SingleByte(code).value_or('\0')) {
    case '1':
    case 'M': return "M";
    case '2':
    case 'F': return "F";
    default: return std::nullopt;
  }
}

std::optional<std::string_view> RaceName(std::string_view code) noexcept {
  switch (SingleByte(code).value_or('\0')) {
    case '1': return "Branca";
    case '2': return "Preta";
    case '3': return "Amarela";
    case '4': return "Parda";
    case '5': return "Indígena";
    default: return std::nullopt;
  }
}

std::optional<std::string_view> DeliveryType(std::string_view code) noexcept {
  switch (SingleByte(code).value_or('\0')) {
    case '1': return "Vaginal";
    case '2': return "Cesáreo";
    default: return std::nullopt;
  }
}

std::optional<std::string_view> CancerType(std::string_view exam_type) noexcept {
  if (exam_type.empty()) return std::nullopt;
  // The match is a case-sensitive substring search: "CITOPATOLOGICO" gives CERVICAL, while
  // "citologia" and any other non-empty type give BREAST.
  if (exam_type.find("CITO") != std::string_view::npos || exam_type.find("COLO") != std::string_view::npos) {
    return "CERVICAL";
  }
  return "BREAST";
}

std::optional<std::uint16_t> SimAgeYears(std::optional<std::string_view> code) noexcept {
  if (!code || code->size() != 3 || *code == "000" || *code == "999") return std::nullopt;
  const char unit = code->front();
  // Unit '0' with amount "00" never reaches this check, because "000" is refused above.
  if (unit < '0' || unit > '5') return std::nullopt;
  const auto amount = SimAgeAmount(code->substr(1));
  if (!amount) return std::nullopt;
  // Unit 4 counts whole years: "405" gives 5.
  if (unit == '4') return amount;
  // Unit 5 adds a hundred: "510" gives 110.
  if (unit == '5') return static_cast<std::uint16_t>(100 + *amount);
  // Units 0 to 3 count as under one year, so "203" gives 0.
  return 0;
}

std::optional<std::uint16_t> SinanAgeYears(std::optional<std::uint32_t> code) noexcept {
  // Below 1000 or above 4999 there is no unit digit from 1 to 4.
  if (!code || *code < 1000 || *code > 4999) return std::nullopt;
  // 4035 gives 35, and 4000 gives 0.
  if (*code >= 4000) return static_cast<std::uint16_t>(*code - 4000);
  // Codes 1000 to 3999, the hours, days and months units, give 0.
  return 0;
}

std::optional<float> BodyMassIndex(std::optional<double> recorded, std::optional<double> weight_kg,
                                   std::optional<double> height_cm) noexcept {
  // A recorded index wins even when weight and height are also present. A recorded NaN gives
  // nothing rather than falling back to the computation.
  if (recorded) return Finite(static_cast<float>(*recorded));
  if (!weight_kg || !height_cm) return std::nullopt;
  const auto height = static_cast<float>(*height_cm);
  // Written as a negated comparison, so NaN is refused along with zero and negative heights.
  if (!(height > 0.0F)) return std::nullopt;
  const float metres = height / 100.0F;
  // 70 kg and 175 cm give 70 / (1.75 * 1.75), about 22.86.
  return Finite(static_cast<float>(*weight_kg) / (metres * metres));
}

std::optional<float> EstimatedPm25(std::optional<double> measured,
                                   std::optional<double> fire_radiative_power) noexcept {
  if (measured) return Finite(static_cast<float>(*measured));
  // 100 MW gives 100 * 0.45 = 45. A non-finite measured value still returns nothing here instead
  // of falling back to this estimate.
  if (fire_radiative_power) return Finite(static_cast<float>(*fire_radiative_power) * kPm25PerFrpMegawatt);
  return std::nullopt;
}

}  // namespace zelnora::sources::codes
