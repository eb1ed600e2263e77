/*
 * Pins down ParseCode, which reads the ASCII digits of a SIGTAP procedure code and ignores every
 * other character. It splits exactly ten digits into group, subgroup, form of organisation,
 * procedure and check digit. The file also covers the two set tests that match a code against
 * fixed lists of dialysis and amputation procedures.
 */
#include "health/sigtap.h"

#include <gtest/gtest.h>

namespace zelnora::sigtap {
namespace {

// Digits split 2, 2, 2, 3, 1: "0305010107" gives 03, 05, 01, 010 and 7. Dots, hyphens, spaces,
// letters and "é" are skipped, so the noisy last case yields the same ten digits.
TEST(SigtapParseTest, SplitsTheTenDigits) {
  const struct {
    const char* code;
    ProcedureCode parts;
  } cases[] = {
      {"0305010107", {3, 5, 1, 10, 7}},
      {"03.05.01.010-7", {3, 5, 1, 10, 7}},
      {"0407040080", {4, 7, 4, 8, 0}},
      {"0305010100", {3, 5, 1, 10, 0}},  // the check digit is not verified
      {"9999999999", {99, 99, 99, 999, 9}},
      {" x0\u00e930501010 7 ", {3, 5, 1, 10, 7}},
  };
  for (const auto& test_case : cases) {
    const auto parsed = ParseCode(test_case.code);
    ASSERT_TRUE(parsed.has_value()) << test_case.code;
    EXPECT_EQ(parsed->group, test_case.parts.group) << test_case.code;
    EXPECT_EQ(parsed->subgroup, test_case.parts.subgroup) << test_case.code;
    EXPECT_EQ(parsed->form_of_organisation, test_case.parts.form_of_organisation) << test_case.code;
    EXPECT_EQ(parsed->procedure, test_case.parts.procedure) << test_case.code;
    EXPECT_EQ(parsed->check_digit, test_case.parts.check_digit) << test_case.code;
  }
}

// Below ten digits, the message gives the count found, such as 9, or 0 for full-width digits.
// Above ten, it says only that more were found. The code is quoted exactly as given, spaces
// included.
TEST(SigtapParseTest, RejectsAnyOtherDigitCount) {
  const struct {
    const char* code;
    const char* message;
  } cases[] = {
      {"030501010", "Código SIGTAP '030501010' inválido: esperado 10 dígitos, encontrado 9"},
      {"", "Código SIGTAP '' inválido: esperado 10 dígitos, encontrado 0"},
      {" 03.05 ", "Código SIGTAP ' 03.05 ' inválido: esperado 10 dígitos, encontrado 4"},
      // full-width digits are not ASCII digits
      {"\uff10\uff13\uff10\uff15\uff10\uff11\uff10\uff11\uff10\uff17",
       "Código SIGTAP '\uff10\uff13\uff10\uff15\uff10\uff11\uff10\uff11\uff10\uff17' inválido: esperado 10 dígitos, "
       "encontrado 0"},
      {"03050101071", "Código SIGTAP '03050101071' inválido: mais de 10 dígitos encontrados"},
      {"0305010107-99999", "Código SIGTAP '0305010107-99999' inválido: mais de 10 dígitos encontrados"},
  };
  for (const auto& test_case : cases) {
    const auto parsed = ParseCode(test_case.code);
    ASSERT_FALSE(parsed.has_value()) << test_case.code;
    // Display() puts the validation kind's label before the message.
    EXPECT_EQ(parsed.error().Display(), std::string("Erro de validação ou esquema: ") + test_case.message);
  }
}

// Membership needs all ten digits, the check digit included. "0305010108" differs from a dialysis
// code only there and is rejected. Nine- and eleven-digit codes, empty text and full-width digits
// are rejected too.
TEST(SigtapSetsTest, MatchesExactTenDigitCodes) {
  const struct {
    const char* code;
    bool dialysis;
    bool amputation;
  } cases[] = {
      {"03.05.01.010-7", true, false},
      {"0305010115", true, false},
      {"0305010108", false, false},
      {"030501010", false, false},
      {"03050101070", false, false},  // eleven digits starting with a dialysis code
      {"", false, false},
      {"0407040080", false, true},
      {"04.07.04.009-8", false, true},
      {"0407040101", false, true},
      {"0407040110", false, true},
      {"0407040102", false, false},
      {"\uff10\uff13\uff10\uff15\uff10\uff11\uff10\uff11\uff10\uff17", false, false},
  };
  for (const auto& test_case : cases) {
    EXPECT_EQ(IsDialysisProcedure(test_case.code), test_case.dialysis) << test_case.code;
    EXPECT_EQ(IsAmputationProcedure(test_case.code), test_case.amputation) << test_case.code;
  }
}

}  // namespace
}  // namespace zelnora::sigtap
