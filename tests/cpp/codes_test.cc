/*
 * Tests the single-value translators behind the column rules: age codes of two publishers,
 * body-mass index, one-byte category codes, cancer type and estimated PM2.5. Each translator is
 * checked with absent and out-of-range input, which gives nullopt.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string_view>
#include <vector>

#include "sources/mapping/codes.h"

namespace zelnora::sources::codes {
namespace {

// Stands both for an absent input and for an expected absent result.
constexpr auto kAbsent = std::nullopt;

// E.g. "425" gives 25 and "503" gives 103, while "310", "215" and "010" give 0. Wrong lengths,
// non-digit amounts and other leading digits are absent.
TEST(Codes, SimAgeCode) {
  const std::vector<std::pair<std::optional<std::string_view>, std::optional<std::uint16_t>>> cases = {
      {"425", 25},   {"503", 103},  {"400", 0},    {"310", 0},    {"215", 0},   {"010", 0},
      {"4+5", 5},    {"4XY", kAbsent}, {"5AB", kAbsent},  {"000", kAbsent}, {"999", kAbsent},
      {"600", kAbsent}, {"912", kAbsent}, {"A12", kAbsent}, {"42", kAbsent}, {"4250", kAbsent},
      {"", kAbsent}, {kAbsent, kAbsent},
  };
  for (const auto& [code, years] : cases) EXPECT_EQ(SimAgeYears(code), years) << code.value_or("(absent)");
}

// 4034 gives 34; codes from 1000 to 3999 give 0, and codes below 1000 or from 5000 up are absent.
TEST(Codes, SinanCodedAge) {
  const std::vector<std::pair<std::optional<std::uint32_t>, std::optional<std::uint16_t>>> cases = {
      {4034, 34}, {4000, 0}, {4999, 999}, {3008, 0}, {2015, 0}, {1005, 0}, {1000, 0},
      {999, kAbsent}, {34, kAbsent}, {0, kAbsent}, {5000, kAbsent}, {kAbsent, kAbsent},
  };
  for (const auto& [code, years] : cases) EXPECT_EQ(SinanAgeYears(code), years) << code.value_or(0);
}

TEST(Codes, BodyMassIndex) {
  // Without a given index, weight in kg is divided by the square of the height in cm converted to
  // metres: 70 / 1.75² ≈ 22.857, in float.
  const auto computed = BodyMassIndex(kAbsent, 70.0, 175.0);
  ASSERT_TRUE(computed);
  EXPECT_EQ(*computed, 70.0F / (1.75F * 1.75F));
  EXPECT_NEAR(*computed, 22.857, 0.001);
  // A given index wins even when weight and height are present.
  EXPECT_EQ(BodyMassIndex(30.0, 70.0, 175.0), 30.0F);
  EXPECT_EQ(BodyMassIndex(30.0, kAbsent, kAbsent), 30.0F);
  EXPECT_EQ(BodyMassIndex(kAbsent, 70.0, 0.0), kAbsent);
  EXPECT_EQ(BodyMassIndex(kAbsent, 70.0, -1.0), kAbsent);
  // A height that rounds to zero in 32 bits is no height.
  EXPECT_EQ(BodyMassIndex(kAbsent, 70.0, 1e-50), kAbsent);
  EXPECT_EQ(BodyMassIndex(kAbsent, kAbsent, 175.0), kAbsent);
  EXPECT_EQ(BodyMassIndex(kAbsent, 70.0, kAbsent), kAbsent);
}

// An absent code is not translated here: the column's rule says what it
// gives (its fallback, or null).
TEST(Codes, OneByteCodes) {
  const std::vector<std::pair<std::string_view, std::optional<std::string_view>>> sexes = {
      {"1", "M"}, {"M", "M"}, {"2", "F"}, {"F", "F"}, {"m", kAbsent}, {"0", kAbsent}, {"MM", kAbsent}, {"", kAbsent},
  };
  // Only the exact codes "1"/"M" and "2"/"F" map; lowercase, other digits and longer or empty
  // codes are absent.
  for (const auto& [code, sex] : sexes) EXPECT_EQ(SexCode(code), sex) << code;

  const std::vector<std::pair<std::string_view, std::optional<std::string_view>>> races = {
      {"1", "Branca"}, {"2", "Preta"}, {"3", "Amarela"}, {"4", "Parda"}, {"5", "Indígena"},
      {"6", kAbsent},  {"11", kAbsent}, {"", kAbsent},
  };
  for (const auto& [code, race] : races) EXPECT_EQ(RaceName(code), race) << code;

  EXPECT_EQ(DeliveryType("1"), "Vaginal");
  EXPECT_EQ(DeliveryType("2"), "Cesáreo");
  EXPECT_EQ(DeliveryType("9"), kAbsent);
  EXPECT_EQ(DeliveryType(""), kAbsent);
}

TEST(Codes, CancerType) {
  EXPECT_EQ(CancerType("CITOPATOLOGICO"), "CERVICAL");
  EXPECT_EQ(CancerType("EXAME COLO UTERO"), "CERVICAL");
  // Lowercase "cito" is not read as cervical; among these cases, only the empty text is absent.
  EXPECT_EQ(CancerType("cito"), "BREAST");
  EXPECT_EQ(CancerType("MAMOGRAFIA"), "BREAST");
  EXPECT_EQ(CancerType(""), kAbsent);
}

TEST(Codes, EstimatedPm25) {
  // A measured value wins over the FRP-based estimate.
  EXPECT_EQ(EstimatedPm25(3.5, 12.0), 3.5F);
  // FRP 10 MW times the single-precision 0.45, in single precision.
  EXPECT_EQ(EstimatedPm25(kAbsent, 10.0), 10.0F * 0.45F);
  EXPECT_EQ(EstimatedPm25(kAbsent, kAbsent), kAbsent);
  // Beyond single precision: no finite value to give.
  EXPECT_EQ(EstimatedPm25(1e39, kAbsent), kAbsent);
  EXPECT_EQ(EstimatedPm25(kAbsent, 1e39), kAbsent);
}

}  // namespace
}  // namespace zelnora::sources::codes
