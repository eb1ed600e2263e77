#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/error.h"

namespace zelnora::ibge {

/// The column placeholder for a missing or unusable municipality code.
inline constexpr std::string_view kUnknownMunicipality = "0000000";

/// Check digit (0 to 9) of a 6-digit IBGE municipality code. The input is
/// trimmed of Unicode white space first.
Result<std::uint8_t> CalculateCheckDigit(std::string_view code_6_digits);

/// The canonical 7-digit form of a 6- or 7-digit municipality code. A
/// 7-digit code must carry the right check digit.
Result<std::string> HarmonizeCode(std::string_view raw_code);

/// The canonical form of `raw_code`, or the placeholder when it has none.
std::string HarmonizeOrPlaceholder(std::string_view raw_code);

}  // namespace zelnora::ibge
