#include "health/csap_groups.h"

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

// What each byte contributes to the normalised code: ASCII digits and
// upper-case letters themselves, lower-case letters upper-cased, and 0
// (skipped) for every other byte.
constexpr auto kCodeCharacter = [] {
  std::array<std::uint8_t, 256> table{};
  for (int c = '0'; c <= '9'; ++c) table[c] = static_cast<std::uint8_t>(c);
  for (int c = 'A'; c <= 'Z'; ++c) table[c] = table[c - 'A' + 'a'] = static_cast<std::uint8_t>(c);
  return table;
}();

// One unsigned comparison: keys below `first` wrap around to large values.
constexpr bool In(std::uint32_t key, std::uint32_t first, std::uint32_t last) { return key - first <= last - first; }

// `group` when `member`, otherwise 0. Since the groups do not overlap, the
// groups of one letter are combined with `|`; the conditions use `|` too,
// so that a code costs a fixed run of comparisons rather than a chain of
// hard-to-predict branches.
constexpr std::uint8_t Pick(std::uint8_t group, bool member) { return member ? group : kNoGroup; }

// Membership by the category C3 (first three characters) and, where the
// list names a subcategory, C4 (first four; 0 when the code has only
// three). Dispatching on the first letter gives the same answer as testing
// group 1 to 19 in turn, because no code is in two groups.
std::uint8_t GroupOf(std::uint32_t c3, std::uint32_t c4) noexcept {
  switch (c3 >> 16) {
    case 'A':
      // Tuberculosis (A19) counts except its miliary form A19.2.
      return Pick(1, In(c3, "A33"_cid, "A37"_cid) | (c3 == "A95"_cid) | (c4 == "A170"_cid) |
                         ((c3 == "A19"_cid) & (c4 != "A192"_cid))) |
             Pick(2, In(c3, "A00"_cid, "A09"_cid)) | Pick(16, c3 == "A46"_cid) |
             Pick(19, In(c3, "A50"_cid, "A53"_cid));
    case 'B':
      return Pick(1, (c3 == "B05"_cid) | (c3 == "B06"_cid) | (c3 == "B16"_cid) | (c3 == "B26"_cid));
    case 'D':
      return Pick(3, c3 == "D50"_cid);
    case 'E':
      return Pick(2, c3 == "E86"_cid) | Pick(4, In(c3, "E40"_cid, "E46"_cid) | In(c3, "E50"_cid, "E64"_cid)) |
             Pick(13, In(c3, "E10"_cid, "E14"_cid));
    case 'G':
      return Pick(1, c4 == "G000"_cid) | Pick(12, In(c3, "G45"_cid, "G46"_cid)) |
             Pick(14, In(c3, "G40"_cid, "G41"_cid));
    case 'H':
      return Pick(5, c3 == "H66"_cid);
    case 'I':
      return Pick(9, In(c3, "I10"_cid, "I11"_cid)) | Pick(10, c3 == "I20"_cid) | Pick(11, c3 == "I50"_cid) |
             Pick(12, In(c3, "I63"_cid, "I67"_cid) | (c3 == "I69"_cid));
    case 'J':
      return Pick(5, In(c3, "J00"_cid, "J03"_cid) | (c3 == "J06"_cid) | (c3 == "J31"_cid)) |
             Pick(6, In(c3, "J13"_cid, "J14"_cid) | In(c4, "J153"_cid, "J154"_cid) | In(c4, "J158"_cid, "J159"_cid) |
                         (c4 == "J181"_cid)) |
             Pick(7, In(c3, "J45"_cid, "J46"_cid)) |
             Pick(8, In(c3, "J20"_cid, "J21"_cid) | In(c3, "J40"_cid, "J44"_cid) | (c3 == "J47"_cid)) |
             Pick(11, c3 == "J81"_cid);
    case 'K':
      return Pick(18, In(c3, "K25"_cid, "K28"_cid) | In(c4, "K920"_cid, "K922"_cid));
    case 'L':
      return Pick(16, In(c3, "L01"_cid, "L04"_cid) | (c3 == "L08"_cid));
    case 'N':
      return Pick(15, In(c3, "N10"_cid, "N12"_cid) | (c3 == "N30"_cid) | (c3 == "N34"_cid) | (c4 == "N390"_cid)) |
             Pick(17, In(c3, "N70"_cid, "N73"_cid) | In(c3, "N75"_cid, "N76"_cid));
    case 'O':
      return Pick(19, (c3 == "O15"_cid) | (c3 == "O23"_cid) | (c3 == "O60"_cid) | (c4 == "O200"_cid));
    case 'P':
      return Pick(19, c4 == "P350"_cid);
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
  std::uint64_t packed = 0;  // the kept characters, the last one lowest
  std::size_t length = 0;
  for (const char byte : cid) {
    const std::uint8_t c = kCodeCharacter[static_cast<unsigned char>(byte)];
    if (c == 0) continue;
    if (length == kMaxCodeLength) return kNoGroup;
    packed = packed << 8 | c;
    ++length;
  }
  if (length < kMinCodeLength) return kNoGroup;
  const auto prefix = [&](std::size_t characters) {
    return static_cast<std::uint32_t>(packed >> (8 * (length - characters)));
  };
  return GroupOf(prefix(kMinCodeLength), length > kMinCodeLength ? prefix(kMinCodeLength + 1) : 0);
}

std::string_view GroupName(std::uint8_t group) noexcept {
  return group <= kGroupCount ? kGroupNames[group] : std::string_view();
}

}  // namespace zelnora::csap
