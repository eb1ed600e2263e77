/*
 * Tests the ontology lookups that map ICD-9, ICD-10 and ICD-11 codes, SNOMED concepts and ATC
 * codes, along with ParseSex and ValidateBiologicalConsistency. The lookups share the Lookup
 * function-pointer type, so one case table drives every mapping. The cases check normalisation of
 * case and whitespace, dotted and longer codes reaching a shorter key, and nullopt for unknown
 * keys. The consistency tests list accepted code, sex and age combinations and the exact
 * validation message for each rejected one.
 */
#include "health/ontology.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace zelnora::ontology {
namespace {

using Lookup = std::optional<std::string> (*)(std::string_view);

// One row of the lookup table; name labels failures, and an expected nullopt means no translation
// exists.
struct LookupCase {
  const char* name;
  Lookup lookup;
  const char* input;
  std::optional<std::string> expected;
};

TEST(OntologyTest, LooksUpNormalisedAndCutKeys) {
  // Input is trimmed and uppercased before lookup. A longer code such as I10.9, i109 or 250.01
  // still reaches its shorter key, while a code shorter than any key, such as I1, E8 or E81, finds
  // nothing. Several ICD-10 codes map to 250, and 250 maps back to E14 alone. ATC codes must match
  // whole.
  const LookupCase cases[] = {
      {"icd10->icd9", MapIcd10ToIcd9, "I10", "401"},
      {"icd10->icd9", MapIcd10ToIcd9, "i10", "401"},
      {"icd10->icd9", MapIcd10ToIcd9, " \u00a0I10\t", "401"},
      {"icd10->icd9", MapIcd10ToIcd9, "I10.9", "401"},
      {"icd10->icd9", MapIcd10ToIcd9, "i109", "401"},
      {"icd10->icd9", MapIcd10ToIcd9, "E12", std::nullopt},
      {"icd10->icd9", MapIcd10ToIcd9, "E10", "250"},
      {"icd10->icd9", MapIcd10ToIcd9, "E11", "250"},
      {"icd10->icd9", MapIcd10ToIcd9, "E14", "250"},
      {"icd10->icd9", MapIcd10ToIcd9, "V89", "E819"},
      {"icd10->icd9", MapIcd10ToIcd9, "I1", std::nullopt},
      // the cut splits "é" (two bytes): no ASCII key can match
      {"icd10->icd9", MapIcd10ToIcd9, "I1\u00e9", std::nullopt},
      {"icd9->icd10", MapIcd9ToIcd10, "250", "E14"},
      {"icd9->icd10", MapIcd9ToIcd10, "250.01", "E14"},
      {"icd9->icd10", MapIcd9ToIcd10, "E819.0", "V89"},
      {"icd9->icd10", MapIcd9ToIcd10, "e950", "X60"},
      {"icd9->icd10", MapIcd9ToIcd10, "E810", "V89"},
      {"icd9->icd10", MapIcd9ToIcd10, "E8", std::nullopt},
      {"icd9->icd10", MapIcd9ToIcd10, "E81", std::nullopt},
      {"icd9->icd10", MapIcd9ToIcd10, "401.9", "I10"},
      {"icd9->icd10", MapIcd9ToIcd10, "4019", "I10"},
      {"icd10->icd11", MapIcd10ToIcd11, "I64.9", "8B20"},
      {"icd10->icd11", MapIcd10ToIcd11, "C61", "2C82"},
      {"icd10->icd11", MapIcd10ToIcd11, "o72", "JA43"},
      {"icd10->snomed", MapIcd10ToSnomed, "I64", "230690007"},
      {"icd10->snomed", MapIcd10ToSnomed, "I20", std::nullopt},
      {"atc->name", LookupAtc, "a10ba02", "Metformina"},
      {"atc->name", LookupAtc, "B01AC06", "\u00c1cido Acetilsalic\u00edlico"},
      {"atc->name", LookupAtc, "A10BA", std::nullopt},
      {"atc->name", LookupAtc, "A10BA021", std::nullopt},  // ATC keys are never cut
      {"atc->rxnorm", MapAtcToRxnorm, "J01FA10", "18631"},
      {"atc->rxnorm", MapAtcToRxnorm, " c09ca01 ", "52175"},
  };
  for (const LookupCase& test_case : cases) {
    // A failure message names the mapping and the input.
    EXPECT_EQ(test_case.lookup(test_case.input), test_case.expected) << test_case.name << " " << test_case.input;
  }
}

TEST(OntologyTest, EmptyOrBlankInputHasNoTranslation) {
  for (const Lookup lookup :
       {MapIcd9ToIcd10, MapIcd10ToIcd9, MapIcd10ToIcd11, MapIcd10ToSnomed, LookupAtc, MapAtcToRxnorm}) {
    // Empty text, and text made only of whitespace including U+3000, yields nullopt from all six
    // lookups.
    EXPECT_EQ(lookup(""), std::nullopt);
    EXPECT_EQ(lookup(" \u3000 "), std::nullopt);
  }
}

TEST(SexCodeTest, ReadsKnownCodes) {
  const struct {
    const char* text;
    Sex sex;
  } cases[] = {
      {"MALE", Sex::kMale},       {" m ", Sex::kMale},          {"1", Sex::kMale},
      {"female", Sex::kFemale},   {"F", Sex::kFemale},          {"\t2\n", Sex::kFemale},
      {"U", Sex::kUnspecified},   {"", Sex::kUnspecified},      {"12", Sex::kUnspecified},
      {"masculino", Sex::kUnspecified},
  };
  // After trimming, English words in any case, the letters M and F, and the digits 1 and 2 are
  // read; other text such as "12" or "masculino" gives kUnspecified.
  for (const auto& test_case : cases) EXPECT_EQ(ParseSex(test_case.text), test_case.sex) << test_case.text;
}

TEST(BiologicalConsistencyTest, AcceptsPlausibleOrUncheckableCodes) {
  const struct {
    const char* icd10;
    const char* sex;
    std::uint16_t age;
  } cases[] = {
      {"C61", "M", 60},   {"N70", "U", 30},  {"O80", "F", 25},  {"P07", "F", 1},  {"G30", "M", 15},
      {"F02", "F", 5},    {"C6", "F", 40},   {"123", "M", 40},  {"", "M", 40},    {"n40", "F", 60},
      {"O80", "", 25},    {"C6X", "F", 40},  {"C61", "x", 60},  {"I10", "M", 80},
  };
  for (const auto& test_case : cases) {
    // Accepted cases include an unchecked sex ("U", "", "x"), short or malformed codes ("C6",
    // "C6X", "123", ""), and ages inside each rule's bounds, such as P07 at 1 and G30 at 15.
    EXPECT_TRUE(ValidateBiologicalConsistency(test_case.icd10, test_case.sex, test_case.age).has_value())
        << test_case.icd10 << " " << test_case.sex << " " << test_case.age;
  }
}

TEST(BiologicalConsistencyTest, ReportsEachInconsistency) {
  const struct {
    const char* icd10;
    const char* sex;
    std::uint16_t age;
    const char* message;
  } cases[] = {
      {"C61", "F", 60, "Inconsistência biológica: CID 'C61' atribuído a indivíduo do sexo feminino"},
      {"O80", "1", 25, "Inconsistência biológica: CID 'O80' atribuído a indivíduo do sexo masculino"},
      {" o80 ", "male", 25, "Inconsistência biológica: CID ' o80 ' atribuído a indivíduo do sexo masculino"},
      {"C53.9", "M", 50, "Inconsistência biológica: CID 'C53.9' atribuído a indivíduo do sexo masculino"},
      {"P07", "F", 2, "Inconsistência biológica: Causa perinatal CID 'P07' atribuída a indivíduo de 2 anos"},
      {"p07", "U", 5, "Inconsistência biológica: Causa perinatal CID 'p07' atribuída a indivíduo de 5 anos"},
      {"G30", "F", 14,
       "Inconsistência biológica: Causa neurodegenerativa senil CID 'G30' atribuída a criança de 14 anos"},
      {"F03", "M", 0,
       "Inconsistência biológica: Causa neurodegenerativa senil CID 'F03' atribuída a criança de 0 anos"},
  };
  for (const auto& test_case : cases) {
    // Each rejection is a validation error that quotes the code as given, untrimmed. Matching
    // ignores case and spaces, so " o80 " with "male" is rejected too. The age boundaries show up
    // against the accepted cases: P07 fails at 2 but passes at 1, and G30 fails at 14 but passes
    // at 15.
    const Status status = ValidateBiologicalConsistency(test_case.icd10, test_case.sex, test_case.age);
    ASSERT_FALSE(status.has_value()) << test_case.icd10;
    EXPECT_EQ(status.error().kind(), ErrorKind::kValidation);
    EXPECT_EQ(status.error().message(), test_case.message);
  }
}

}  // namespace
}  // namespace zelnora::ontology
