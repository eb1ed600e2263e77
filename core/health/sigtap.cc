#include "health/sigtap.h"

#include <fmt/format.h>

#include <algorithm>
#include <span>
#include <string>

#include "base/ascii.h"

namespace zelnora::sigtap {
namespace {

constexpr std::size_t kDigitCount = 10;

constexpr std::string_view kDialysisCodes[] = {"0305010107", "0305010115"};
constexpr std::string_view kAmputationCodes[] = {"0407040080", "0407040098", "0407040101", "0407040110"};

// The ASCII digits of a code, in order, up to the eleventh one, which is
// not kept but flagged. Bytes of multi-byte characters are never ASCII
// digits, so full-width digits do not count.
struct CodeDigits {
  std::string digits;
  bool more_than_ten = false;
};

CodeDigits CollectDigits(std::string_view code) {
  CodeDigits collected;
  for (const char c : code) {
    if (!IsAsciiDigit(c)) continue;
    if (collected.digits.size() == kDigitCount) {
      collected.more_than_ten = true;
      break;
    }
    collected.digits.push_back(c);
  }
  return collected;
}

// Every code of the sets has ten digits, so a shorter code never matches.
bool IsOneOf(std::string_view code, std::span<const std::string_view> set) {
  const CodeDigits collected = CollectDigits(code);
  return !collected.more_than_ten && std::ranges::find(set, collected.digits) != set.end();
}

unsigned DecimalValue(std::string_view digits) {
  unsigned value = 0;
  for (const char c : digits) value = value * 10 + static_cast<unsigned>(c - '0');
  return value;
}

}  // namespace

Result<ProcedureCode> ParseCode(std::string_view code) {
  const CodeDigits collected = CollectDigits(code);
  if (collected.more_than_ten) {
    return Fail(CoreError::Validation(
        fmt::format("Código SIGTAP '{}' inválido: mais de 10 dígitos encontrados", code)));
  }
  if (collected.digits.size() != kDigitCount) {
    return Fail(CoreError::Validation(fmt::format("Código SIGTAP '{}' inválido: esperado 10 dígitos, encontrado {}",
                                                  code, collected.digits.size())));
  }
  const std::string_view d = collected.digits;
  return ProcedureCode{
      .group = static_cast<std::uint8_t>(DecimalValue(d.substr(0, 2))),
      .subgroup = static_cast<std::uint8_t>(DecimalValue(d.substr(2, 2))),
      .form_of_organisation = static_cast<std::uint8_t>(DecimalValue(d.substr(4, 2))),
      .procedure = static_cast<std::uint16_t>(DecimalValue(d.substr(6, 3))),
      .check_digit = static_cast<std::uint8_t>(DecimalValue(d.substr(9, 1))),
  };
}

bool IsDialysisProcedure(std::string_view code) { return IsOneOf(code, kDialysisCodes); }

bool IsAmputationProcedure(std::string_view code) { return IsOneOf(code, kAmputationCodes); }

}  // namespace zelnora::sigtap
