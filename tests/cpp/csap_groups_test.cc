/*
 * Checks how diagnosis text maps to the nineteen numbered groups and how each group is named.
 * ClassifyGroup returns a group number, and the tables write 0 for codes outside every group.
 * Classify returns the same answer as an optional that is empty outside the list, and GroupName
 * turns a number into its Portuguese label. The boundary cases probe each range edge, the
 * normalising cases probe case, separators, length and non-ASCII input, and the white-space case
 * checks that skipping spaces gives the same result as trimming them first.
 */
#include "health/csap_groups.h"

#include <gtest/gtest.h>

#include <string>

#include "base/unicode_text.h"

namespace zelnora::csap {
namespace {

// One classification to check: the code text as given and the group it must fall into.
struct GroupCase {
  const char* code;
  std::uint8_t group;  // kNoGroup when outside the list
};

// Every entry of the list at its edges: the first and last category of
// each range, each single category and subcategory, and the neighbours
// just outside.
TEST(CsapClassificationTest, ListBoundaries) {
  // Each inside code sits next to the neighbours just outside it, so a range that is off by one
  // fails here. A19 shows how an excluded subcategory works: A190, A191, A199 and A19X stay in
  // group 1, while A192 and the longer A1920 both fall outside, so the exclusion covers every code
  // that begins with A192.
  const GroupCase cases[] = {
      // 1: immunisable diseases; A19 except A19.2, and two subcategories.
      {"A33", 1}, {"A37", 1}, {"A32", 0}, {"A38", 0}, {"A95", 1}, {"A94", 0}, {"A96", 0},
      {"B05", 1}, {"B06", 1}, {"B16", 1}, {"B26", 1}, {"B04", 0}, {"B07", 0}, {"B15", 0}, {"B17", 0},
      {"B25", 0}, {"B27", 0}, {"A19", 1}, {"A190", 1}, {"A191", 1}, {"A199", 1}, {"A19X", 1}, {"A192", 0},
      {"A1920", 0}, {"A18", 0}, {"A20", 0}, {"G000", 1}, {"G0001", 1}, {"G00", 0}, {"G001", 0}, {"G009", 0},
      {"A170", 1}, {"A17", 0}, {"A171", 0},
      // 2
      {"A00", 2}, {"A09", 2}, {"A0A", 0}, {"A10", 0}, {"E86", 2}, {"E85", 0}, {"E87", 0},
      // 3
      {"D50", 3}, {"D49", 0}, {"D51", 0},
      // 4: ranges are compared in byte order, so E4A is outside E40-E46 while
      // E5A lies between E50 and E64.
      {"E40", 4}, {"E46", 4}, {"E50", 4}, {"E64", 4}, {"E39", 0}, {"E47", 0}, {"E49", 0}, {"E65", 0},
      {"E4A", 0}, {"E5A", 4},
      // 5
      {"H66", 5}, {"H65", 0}, {"H67", 0}, {"J00", 5}, {"J03", 5}, {"J06", 5}, {"J31", 5}, {"J04", 0},
      {"J05", 0}, {"J07", 0}, {"J30", 0}, {"J32", 0},
      // 6
      {"J13", 6}, {"J14", 6}, {"J12", 0}, {"J153", 6}, {"J154", 6}, {"J158", 6}, {"J159", 6}, {"J181", 6},
      {"J15", 0}, {"J150", 0}, {"J152", 0}, {"J155", 0}, {"J157", 0}, {"J16", 0}, {"J18", 0}, {"J180", 0},
      {"J182", 0},
      // 7
      {"J45", 7}, {"J46", 7},
      // 8
      {"J20", 8}, {"J21", 8}, {"J40", 8}, {"J44", 8}, {"J47", 8}, {"J19", 0}, {"J22", 0}, {"J39", 0},
      {"J48", 0},
      // 9
      {"I10", 9}, {"I11", 9}, {"I09", 0}, {"I12", 0},
      // 10
      {"I20", 10}, {"I19", 0}, {"I21", 0},
      // 11
      {"I50", 11}, {"J81", 11}, {"I49", 0}, {"I51", 0}, {"J80", 0}, {"J82", 0},
      // 12
      {"I63", 12}, {"I67", 12}, {"I69", 12}, {"G45", 12}, {"G46", 12}, {"I62", 0}, {"I68", 0}, {"I70", 0},
      {"G44", 0}, {"G47", 0},
      // 13
      {"E10", 13}, {"E14", 13}, {"E09", 0}, {"E15", 0},
      // 14
      {"G40", 14}, {"G41", 14}, {"G39", 0}, {"G42", 0},
      // 15
      {"N10", 15}, {"N12", 15}, {"N30", 15}, {"N34", 15}, {"N390", 15}, {"N09", 0}, {"N13", 0}, {"N29", 0},
      {"N31", 0}, {"N33", 0}, {"N35", 0}, {"N39", 0}, {"N391", 0},
      // 16
      {"A46", 16}, {"L01", 16}, {"L04", 16}, {"L08", 16}, {"A45", 0}, {"A47", 0}, {"L00", 0}, {"L05", 0},
      {"L07", 0}, {"L09", 0},
      // 17
      {"N70", 17}, {"N73", 17}, {"N75", 17}, {"N76", 17}, {"N69", 0}, {"N74", 0}, {"N77", 0},
      // 18
      {"K25", 18}, {"K28", 18}, {"K920", 18}, {"K921", 18}, {"K922", 18}, {"K24", 0}, {"K29", 0}, {"K92", 0},
      {"K919", 0}, {"K923", 0},
      // 19
      {"O15", 19}, {"O23", 19}, {"O60", 19}, {"A50", 19}, {"A51", 19}, {"A53", 19}, {"O200", 19}, {"P350", 19},
      {"O14", 0}, {"O16", 0}, {"O22", 0}, {"O24", 0}, {"O59", 0}, {"O61", 0}, {"A49", 0}, {"A54", 0},
      {"O20", 0}, {"O201", 0}, {"P35", 0}, {"P351", 0},
  };
  // Both sides become int so that a failure prints the group as a number rather than as a raw
  // uint8 character. The streamed code names the failing case.
  for (const GroupCase& test_case : cases) {
    EXPECT_EQ(int{ClassifyGroup(test_case.code)}, int{test_case.group}) << test_case.code;
  }
}

TEST(CsapClassificationTest, NormalisesTheText) {
  // Letters are folded to upper case, and spaces, dots and hyphens are skipped: "a-0 9" reads as
  // A09 and " a19 . 2 " as A192. The length limit counts only letters and digits: "A09.12345" has
  // eight (A, 0, 9 and 1 to 5) and still classifies, while "A09.123456" has nine and yields no
  // group.
  const GroupCase cases[] = {
      {"a09", 2}, {" A09 ", 2}, {"A0.9", 2}, {"a-0 9", 2}, {"\tA09\n", 2},
      {"J15.3", 6}, {"J15.0", 0}, {"A19.0", 1}, {"A19.9", 1}, {"A19.2", 0}, {" a19 . 2 ", 0},
      {"G00.0", 1}, {"G00.1", 0}, {"A17.0", 1}, {"A17.1", 0}, {"K92.0", 18}, {"N39.0", 15},
      {"O23.1", 19}, {"O60.0", 19}, {"A50.0", 19}, {"A52", 19}, {"P35.0", 19}, {"E11.9", 13},
      // Eight letters and digits at most: the ninth drops the code.
      {"A09ZZZZZ", 2}, {"A09.12345", 2}, {"A09123456", 0}, {"A09.123456", 0},
      {"", 0}, {"A0", 0}, {"  ", 0}, {"ABC", 0}, {"...", 0},
      // Non-ASCII characters and invalid bytes are skipped, never folded.
      {"Á09", 0}, {"\xef\xbc\xa1" "09", 0}, {"\xff" "A0\xc3\xa7" "9\xfe", 2}, {"I1\xcc\x81" "0", 9},
  };
  for (const GroupCase& test_case : cases) {
    // The code is quoted in the message so that leading or trailing white space is visible when a
    // case fails.
    EXPECT_EQ(int{ClassifyGroup(test_case.code)}, int{test_case.group}) << '"' << test_case.code << '"';
    // Classify must agree with ClassifyGroup on every case, with its empty optional standing for
    // the no-group value.
    EXPECT_EQ(int{Classify(test_case.code).value_or(kNoGroup)}, int{test_case.group}) << test_case.code;
  }
  // S72 is outside every group, so the optional itself must be empty, not merely hold the no-group
  // value.
  EXPECT_FALSE(Classify("S72").has_value());
}

// The classification skips white space instead of trimming it first; the
// result must be the same as trimming with the Unicode White_Space set.
TEST(CsapClassificationTest, SkippingWhiteSpaceEqualsTrimmingIt) {
  // Characters from the Unicode White_Space set, given as UTF-8 escapes, including several
  // multi-byte ones beyond the ASCII controls.
  const char* const white_space[] = {"\t", "\n", "\v", "\f", "\r", " ", "\u0085", "\u00a0", "\u1680",
                                     "\u2000", "\u2005", "\u200a", "\u2028", "\u2029", "\u202f", "\u205f",
                                     "\u3000"};
  // The code list includes an empty code, a code too short to classify and one too long, so white
  // space must not turn a rejected code into an accepted one.
  const char* const codes[] = {"A09", "a19.2", "J153", "K92", "", "G0", "A09123456"};
  for (const char* space : white_space) {
    for (const char* code : codes) {
      // Three placements are tried: the character on both sides, the character twice before the
      // code, and the character after the code only.
      for (const std::string& text : {std::string(space) + code + space, std::string(space) + space + code,
                                      std::string(code) + space}) {
        // The first check compares against trimming first; the second compares against the bare
        // code, so both routes must give the code's own group.
        EXPECT_EQ(int{ClassifyGroup(text)}, int{ClassifyGroup(TrimUnicodeWhiteSpace(text))}) << text;
        EXPECT_EQ(int{ClassifyGroup(text)}, int{ClassifyGroup(code)}) << text;
      }
    }
  }
}

TEST(CsapGroupNameTest, NamesEveryGroup) {
  // The names are listed in group order, so the entry for group n sits at index n - 1.
  const char* const names[] = {
      "Doenças preveníveis por imunização e condições sensíveis",
      "Gastroenterites infecciosas e complicações",
      "Anemia",
      "Deficiências nutricionais",
      "Infecções de ouvido, nariz e garganta",
      "Pneumonias bacterianas",
      "Asma",
      "Doenças pulmonares",
      "Hipertensão",
      "Angina",
      "Insuficiência cardíaca",
      "Doenças cerebrovasculares",
      "Diabetes mellitus",
      "Epilepsias",
      "Infecção do trato urinário",
      "Infecção da pele e tecido subcutâneo",
      "Doença inflamatória dos órgãos pélvicos femininos",
      "Úlcera gastrointestinal",
      "Doenças relacionadas ao pré-natal e parto",
  };
  // Groups are numbered from 1 through kGroupCount, and each number must map to exactly its listed
  // name.
  for (std::uint8_t group = 1; group <= kGroupCount; ++group) {
    EXPECT_EQ(GroupName(group), names[group - 1]) << int{group};
  }
  // Numbers outside 1 through kGroupCount, the no-group value and the one past the last group
  // alike, give an empty name.
  EXPECT_EQ(GroupName(kNoGroup), "");
  EXPECT_EQ(GroupName(kGroupCount + 1), "");
}

}  // namespace
}  // namespace zelnora::csap
