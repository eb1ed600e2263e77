/*
 * Validates IBGE municipality codes and brings them to their 7-digit form, whose last digit is a
 * Luhn check digit over the first six. HarmonizeCode trims the input, then either appends the
 * digit from CalculateCheckDigit to a 6-digit code or checks a 7-digit code's last digit against
 * it. HarmonizeOrPlaceholder folds every failure into the unknown-municipality placeholder.
 */
#include "health/ibge.h"

#include <fmt/format.h>

#include "base/ascii.h"
#include "base/unicode_text.h"

namespace zelnora::ibge {
namespace {

constexpr std::size_t kShortLength = 6;
constexpr std::size_t kFullLength = 7;

// A byte shown as the character whose code point is the byte's value, so
// that the first byte of a multi-byte character reads as Latin-1.
std::string ByteAsCharacter(char byte) {
  const auto value = static_cast<unsigned char>(byte);
  if (value < 0x80) return std::string(1, byte);
  // The two-byte UTF-8 encoding of the byte's value: 0xC3 gives 0xC0|3 and 0x80|3, that is 0xC3
  // 0x83.
  return {static_cast<char>(0xC0 | (value >> 6)), static_cast<char>(0x80 | (value & 0x3F))};
}

}  // namespace

Result<std::uint8_t> CalculateCheckDigit(std::string_view code_6_digits) {
  // The length check applies to the trimmed code, but the error message quotes the input as
  // received.
  const std::string_view code = TrimUnicodeWhiteSpace(code_6_digits);
  if (code.size() != kShortLength) {
    return Fail(CoreError::Validation(
        fmt::format("Código IBGE deve conter exatamente 6 dígitos para cálculo de DV, recebido: '{}'", code_6_digits)));
  }
  unsigned sum = 0;
  for (std::size_t position = 0; position < kShortLength; ++position) {
    const char c = code[position];
    if (!IsAsciiDigit(c)) {
      // Only the offending byte is shown, so a multi-byte character appears as its first byte.
      return Fail(CoreError::Validation(fmt::format("Caractere inválido no código IBGE: '{}'", ByteAsCharacter(c))));
    }
    unsigned contribution = static_cast<unsigned>(c - '0');
    // Luhn weights 1, 2, 1, 2, 1, 2 from the left; a two-digit product adds
    // the sum of its digits.
    if (position % 2 == 1) {
      contribution *= 2;
      if (contribution >= 10) contribution -= 9;
    }
    sum += contribution;
  }
  // For "355030" the contributions are 3, 1, 5, 0, 3, 0, summing to 12, so the digit is (10 - 2) %
  // 10 = 8. The outer modulo turns a sum that is a multiple of 10 into 0 rather than 10.
  return static_cast<std::uint8_t>((10 - sum % 10) % 10);
}

Result<std::string> HarmonizeCode(std::string_view raw_code) {
  const std::string_view code = TrimUnicodeWhiteSpace(raw_code);
  if (code.size() == kShortLength) {
    const Result<std::uint8_t> digit = CalculateCheckDigit(code);
    if (!digit) return Fail(digit.error());
    std::string full(code);
    full.push_back(static_cast<char>('0' + *digit));
    return full;
  }
  if (code.size() == kFullLength) {
    const Result<std::uint8_t> expected = CalculateCheckDigit(code.substr(0, kShortLength));
    if (!expected) return Fail(expected.error());
    const char found = code[kShortLength];
    if (!IsAsciiDigit(found)) return Fail(CoreError::Validation("7º dígito do código IBGE não é numérico"));
    // Compares the numeric value, while the message prints the found character as written.
    if (static_cast<std::uint8_t>(found - '0') != *expected) {
      return Fail(CoreError::Validation(
          fmt::format("Código IBGE '{}' possui DV inválido. Esperado: {}, encontrado: {}", code, *expected, found)));
    }
    return std::string(code);
  }
  return Fail(CoreError::Validation(
      fmt::format("Código IBGE possui tamanho inválido ({}), esperado 6 ou 7 dígitos", code.size())));
}

std::string HarmonizeOrPlaceholder(std::string_view raw_code) {
  Result<std::string> harmonized = HarmonizeCode(raw_code);
  // Wrong lengths, non-digits and wrong check digits all yield the same placeholder.
  return harmonized ? *std::move(harmonized) : std::string(kUnknownMunicipality);
}

}  // namespace zelnora::ibge
