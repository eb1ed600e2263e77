/*
 * Tests the IBGE municipality code helpers. CalculateCheckDigit derives the seventh digit of a
 * six-digit code, HarmonizeCode turns six- or seven-digit input into a checked seven-digit code,
 * and HarmonizeOrPlaceholder maps any failure to kUnknownMunicipality. The tests check values, the
 * trimming of surrounding whitespace and the exact validation message of each failure.
 */
#include "health/ibge.h"

#include <gtest/gtest.h>

namespace zelnora::ibge {
namespace {

TEST(IbgeCheckDigitTest, ComputesLuhnDigit) {
  // Worked digits alternate weights 1 and 2 from the left: 3 + 1 (10 → 1+0) + 5 + 0 + 3 + 0 = 12,
  // and (10 − 2) mod 10 = 8.
  EXPECT_EQ(CalculateCheckDigit("355030").value(), 8);
  EXPECT_EQ(CalculateCheckDigit("330455").value(), 7);
  // Surrounding whitespace, including the ideographic space U+3000, is trimmed before the length
  // check.
  EXPECT_EQ(CalculateCheckDigit(" 355030\u3000").value(), 8);
  // A digit sum of 0 gives digit 0 rather than 10, so the result stays a single decimal digit.
  EXPECT_EQ(CalculateCheckDigit("000000").value(), 0);
  EXPECT_EQ(CalculateCheckDigit("999999").value(), 6);  // doubled nines contribute 9 each: sum 54
}

TEST(IbgeCheckDigitTest, RejectsWrongLengthAndCharacters) {
  const struct {
    const char* input;
    const char* message;
  } cases[] = {
      {"35503", "Código IBGE deve conter exatamente 6 dígitos para cálculo de DV, recebido: '35503'"},
      {"3550308", "Código IBGE deve conter exatamente 6 dígitos para cálculo de DV, recebido: '3550308'"},
      {" 3550 ", "Código IBGE deve conter exatamente 6 dígitos para cálculo de DV, recebido: ' 3550 '"},
      {"35A030", "Caractere inválido no código IBGE: 'A'"},
      {"3550ç", "Caractere inválido no código IBGE: 'Ã'"},  // first byte of ç read as Latin-1
  };
  // Length is checked on the trimmed text before any character is checked, so " 3550 " fails on
  // length while the message echoes the untrimmed input; "3550ç" has six bytes, passes the length
  // check and fails on a character.
  for (const auto& test_case : cases) {
    const auto result = CalculateCheckDigit(test_case.input);
    ASSERT_FALSE(result.has_value()) << test_case.input;
    EXPECT_EQ(result.error().kind(), ErrorKind::kValidation);
    EXPECT_EQ(result.error().message(), test_case.message);
  }
}

TEST(IbgeHarmonizeTest, AcceptsSixAndValidSevenDigitCodes) {
  // A six-digit code gets its computed digit appended; a seven-digit one is returned unchanged
  // only when its last digit matches.
  EXPECT_EQ(HarmonizeCode("355030").value(), "3550308");
  EXPECT_EQ(HarmonizeCode("3550308").value(), "3550308");
  EXPECT_EQ(HarmonizeCode("\t3550308 ").value(), "3550308");
  EXPECT_EQ(HarmonizeCode("000000").value(), "0000000");
}

TEST(IbgeHarmonizeTest, ReportsEachFailure) {
  const struct {
    const char* input;
    const char* message;
  } cases[] = {
      {"3550307", "Código IBGE '3550307' possui DV inválido. Esperado: 8, encontrado: 7"},
      {" 3550307 ", "Código IBGE '3550307' possui DV inválido. Esperado: 8, encontrado: 7"},
      {"355030X", "7º dígito do código IBGE não é numérico"},
      {"3A50308", "Caractere inválido no código IBGE: 'A'"},
      {"35503 8", "Código IBGE deve conter exatamente 6 dígitos para cálculo de DV, recebido: '35503 '"},
      {"", "Código IBGE possui tamanho inválido (0), esperado 6 ou 7 dígitos"},
      {"35503080", "Código IBGE possui tamanho inválido (8), esperado 6 ou 7 dígitos"},
      {"ção", "Código IBGE possui tamanho inválido (5), esperado 6 ou 7 dígitos"},  // bytes, not characters
  };
  // The check digit error quotes the trimmed code. For "35503 8" the six-character prefix "35503 "
  // trims to five characters and fails the length check of the digit calculation. Lengths other
  // than 6 or 7 are counted in bytes.
  for (const auto& test_case : cases) {
    const auto result = HarmonizeCode(test_case.input);
    ASSERT_FALSE(result.has_value()) << test_case.input;
    EXPECT_EQ(result.error().Display(), std::string("Erro de validação ou esquema: ") + test_case.message);
  }
}

TEST(IbgeHarmonizeTest, PlaceholderForUnusableCodes) {
  // Any kind of failure, whether a bad digit or bad length, collapses to the placeholder.
  EXPECT_EQ(HarmonizeOrPlaceholder("355030"), "3550308");
  EXPECT_EQ(HarmonizeOrPlaceholder("3550307"), kUnknownMunicipality);
  EXPECT_EQ(HarmonizeOrPlaceholder("abc"), kUnknownMunicipality);
}

}  // namespace
}  // namespace zelnora::ibge
