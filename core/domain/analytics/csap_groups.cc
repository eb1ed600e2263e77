#include "domain/analytics/csap_groups.h"

#include <array>
#include <cstddef>

namespace zelnora::csap {
namespace {

constexpr std::size_t kMinCodeLength = 3;
constexpr std::size_t kMaxCodeLength = 8;

// A code prefix packed big-endian into an integer, so that comparing the
// integers compares the prefixes in byte order, as the list's ranges are
// defined. Evaluated at compile time, which makes every membership test
// below a comparison against a constant.
consteval std::uint32_t operator""_cid(const char* text, std::size_t length) {
  std::uint32_t key = 0;
  for (std::size_t i = 0; i < length; ++i) key = key << 8 | static_cast<unsigned char>(text[i]);
  return key;
}

constexpr bool In(std::uint32_t key, std::uint32_t first, std::uint32_t last) { return key >= first && key <= last; }

// Membership by the category C3 (first three characters) and, where the
// list names a subcategory, C4 (first four; 0 when the code has only
// three). The groups do not overlap, so dispatching on the first letter
// gives the same answer as testing group 1 to 19 in turn.
std::uint8_t GroupOf(std::uint32_t c3, std::uint32_t c4) noexcept {
  switch (c3 >> 16) {
    case 'A':
      if (In(c3, "A33"_cid, "A37"_cid) || c3 == "A95"_cid || c4 == "A170"_cid) return 1;
      // Tuberculosis counts except the miliary form A19.2.
      if (c3 == "A19"_cid) return c4 == "A192"_cid ? kNoGroup : 1;
      if (In(c3, "A00"_cid, "A09"_cid)) return 2;
      if (c3 == "A46"_cid) return 16;
      if (In(c3, "A50"_cid, "A53"_cid)) return 19;
      return kNoGroup;
    case 'B':
      if (c3 == "B05"_cid || c3 == "B06"_cid || c3 == "B16"_cid || c3 == "B26"_cid) return 1;
      return kNoGroup;
    case 'D':
      return c3 == "D50"_cid ? 3 : kNoGroup;
    case 'E':
      if (c3 == "E86"_cid) return 2;
      if (In(c3, "E40"_cid, "E46"_cid) || In(c3, "E50"_cid, "E64"_cid)) return 4;
      if (In(c3, "E10"_cid, "E14"_cid)) return 13;
      return kNoGroup;
    case 'G':
      if (c4 == "G000"_cid) return 1;
      if (c3 == "G45"_cid || c3 == "G46"_cid) return 12;
      if (c3 == "G40"_cid || c3 == "G41"_cid) return 14;
      return kNoGroup;
    case 'H':
      return c3 == "H66"_cid ? 5 : kNoGroup;
    case 'I':
      if (c3 == "I10"_cid || c3 == "I11"_cid) return 9;
      if (c3 == "I20"_cid) return 10;
      if (c3 == "I50"_cid) return 11;
      if (In(c3, "I63"_cid, "I67"_cid) || c3 == "I69"_cid) return 12;
      return kNoGroup;
    case 'J':
      if (In(c3, "J00"_cid, "J03"_cid) || c3 == "J06"_cid || c3 == "J31"_cid) return 5;
      if (c3 == "J13"_cid || c3 == "J14"_cid || c4 == "J153"_cid || c4 == "J154"_cid || c4 == "J158"_cid ||
          c4 == "J159"_cid || c4 == "J181"_cid) {
        return 6;
      }
      if (c3 == "J45"_cid || c3 == "J46"_cid) return 7;
      if (c3 == "J20"_cid || c3 == "J21"_cid || In(c3, "J40"_cid, "J44"_cid) || c3 == "J47"_cid) return 8;
      if (c3 == "J81"_cid) return 11;
      return kNoGroup;
    case 'K':
      if (In(c3, "K25"_cid, "K28"_cid) || In(c4, "K920"_cid, "K922"_cid)) return 18;
      return kNoGroup;
    case 'L':
      if (In(c3, "L01"_cid, "L04"_cid) || c3 == "L08"_cid) return 16;
      return kNoGroup;
    case 'N':
      if (In(c3, "N10"_cid, "N12"_cid) || c3 == "N30"_cid || c3 == "N34"_cid || c4 == "N390"_cid) return 15;
      if (In(c3, "N70"_cid, "N73"_cid) || c3 == "N75"_cid || c3 == "N76"_cid) return 17;
      return kNoGroup;
    case 'O':
      if (c3 == "O15"_cid || c3 == "O23"_cid || c3 == "O60"_cid || c4 == "O200"_cid) return 19;
      return kNoGroup;
    case 'P':
      return c4 == "P350"_cid ? 19 : kNoGroup;
    default:
      return kNoGroup;
  }
}

constexpr std::array<std::string_view, kGroupCount + 1> kGroupNames = {
    "",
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

}  // namespace

std::uint8_t ClassifyGroup(std::string_view cid) noexcept {
  // Trimming white space first is unnecessary: every white-space character
  // is either an ASCII non-alphanumeric byte or a multi-byte sequence of
  // non-ASCII bytes, and both are skipped here anyway.
  std::uint32_t c3 = 0;
  std::uint32_t c4 = 0;
  std::size_t length = 0;
  for (const char byte : cid) {
    auto c = static_cast<unsigned char>(byte);
    if (c >= 'a' && c <= 'z') {
      c = static_cast<unsigned char>(c - ('a' - 'A'));
    } else if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) {
      continue;
    }
    if (length == kMaxCodeLength) return kNoGroup;
    if (length < kMinCodeLength) c3 = c3 << 8 | c;
    if (length < kMinCodeLength + 1) c4 = c4 << 8 | c;
    ++length;
  }
  if (length < kMinCodeLength) return kNoGroup;
  return GroupOf(c3, length > kMinCodeLength ? c4 : 0);
}

std::string_view GroupName(std::uint8_t group) noexcept {
  return group <= kGroupCount ? kGroupNames[group] : std::string_view();
}

}  // namespace zelnora::csap
