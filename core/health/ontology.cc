#include "health/ontology.h"

#include <fmt/format.h>

#include <algorithm>
#include <span>
#include <unordered_map>

#include "base/ascii.h"
#include "base/unicode_text.h"

namespace zelnora::ontology {
namespace {

// The tables are built on first use (function-local statics give the
// thread-safe one-time construction) and only read afterwards. Their texts
// live in static storage, so views into them stay valid for the process.
using CodeTable = std::unordered_map<std::string_view, std::string_view>;

const CodeTable& Icd10ToIcd9Table() {
  static const CodeTable table = {
      {"A09", "009"}, {"A15", "010"}, {"A39", "036"}, {"B20", "042"},  {"A90", "061"},  {"C15", "150"},
      {"C16", "151"}, {"C18", "153"}, {"C34", "162"}, {"C50", "174"},  {"C53", "180"},  {"C61", "185"},
      {"C91", "204"}, {"E10", "250"}, {"E11", "250"}, {"E14", "250"},  {"E40", "260"},  {"I10", "401"},
      {"I20", "413"}, {"I21", "410"}, {"I50", "428"}, {"I64", "436"},  {"I70", "440"},  {"J18", "486"},
      {"J44", "491"}, {"J45", "493"}, {"K25", "531"}, {"K35", "540"},  {"K70", "571"},  {"V89", "E819"},
      {"X60", "E950"}, {"X85", "E960"}, {"X95", "E965"},
  };
  return table;
}

// Not the inverse of the table above: the three diabetes categories share
// ICD-9 250, which maps back to the unspecified E14, and E810 (collision
// of a train) only exists in this direction.
const CodeTable& Icd9ToIcd10Table() {
  static const CodeTable table = {
      {"009", "A09"},  {"010", "A15"},  {"036", "A39"},  {"042", "B20"},  {"061", "A90"},  {"150", "C15"},
      {"151", "C16"},  {"153", "C18"},  {"162", "C34"},  {"174", "C50"},  {"180", "C53"},  {"185", "C61"},
      {"204", "C91"},  {"250", "E14"},  {"260", "E40"},  {"401", "I10"},  {"410", "I21"},  {"413", "I20"},
      {"428", "I50"},  {"436", "I64"},  {"440", "I70"},  {"486", "J18"},  {"491", "J44"},  {"493", "J45"},
      {"531", "K25"},  {"540", "K35"},  {"571", "K70"},  {"E810", "V89"}, {"E819", "V89"}, {"E950", "X60"},
      {"E960", "X85"}, {"E965", "X95"},
  };
  return table;
}

const CodeTable& Icd10ToIcd11Table() {
  static const CodeTable table = {
      {"I10", "BA00"}, {"I11", "BA01"}, {"I20", "BA40"}, {"I21", "BA41"}, {"I50", "BD10"}, {"I64", "8B20"},
      {"E10", "5A10"}, {"E11", "5A11"}, {"E14", "5A14"}, {"E40", "5B50"}, {"E66", "5B81"}, {"J18", "CA40"},
      {"J44", "CA22"}, {"J45", "CA23"}, {"A09", "1A40"}, {"A15", "1B10"}, {"A90", "1D20"}, {"B20", "1C60"},
      {"C34", "2C25"}, {"C50", "2C60"}, {"C53", "2C77"}, {"C61", "2C82"}, {"P07", "KA21"}, {"P22", "KB23"},
      {"O00", "JA00"}, {"O14", "JA21"}, {"O72", "JA43"},
  };
  return table;
}

const CodeTable& Icd10ToSnomedTable() {
  static const CodeTable table = {
      {"I10", "38341003"},  {"I21", "22298006"},  {"I50", "84114007"},  {"I64", "230690007"}, {"E11", "44054006"},
      {"J45", "195967001"}, {"J18", "233604007"}, {"C50", "254837009"}, {"C61", "254900004"},
  };
  return table;
}

struct AtcMedicine {
  std::string_view code;
  std::string_view name;
  std::string_view rxnorm;
};

const std::unordered_map<std::string_view, AtcMedicine>& AtcTable() {
  static const auto table = [] {
    static constexpr AtcMedicine kMedicines[] = {
        {"A10BA02", "Metformina", "6809"},
        {"A10BB01", "Glibenclamida", "4815"},
        {"A10AC01", "Insulina NPH", "5856"},
        {"C09CA01", "Losartana Potássica", "52175"},
        {"C09AA02", "Maleato de Enalapril", "3827"},
        {"C03AA03", "Hidroclorotiazida", "5487"},
        {"C07AB03", "Atenolol", "1202"},
        {"B01AC06", "Ácido Acetilsalicílico", "1191"},
        {"R03AC02", "Sulfato de Salbutamol", "435"},
        {"R03BA01", "Dipropionato de Beclometasona", "1343"},
        {"J01CA04", "Amoxicilina", "723"},
        {"J01FA10", "Azitromicina", "18631"},
    };
    std::unordered_map<std::string_view, AtcMedicine> by_code;
    for (const AtcMedicine& medicine : kMedicines) by_code.emplace(medicine.code, medicine);
    return by_code;
  }();
  return table;
}

std::string NormalizedKey(std::string_view text) { return ToUpperUnicode(TrimUnicodeWhiteSpace(text)); }

// An ICD-10 code is looked up by its category, so "I10.9" and "I109" both
// become "I10". The cut counts bytes: if it splits a multi-byte character
// the key cannot match, since every table key is ASCII.
std::string_view Icd10Category(std::string_view key) { return key.substr(0, 3); }

// ICD-9 categories are three digits, except the external causes (E codes)
// whose category has four characters.
std::string_view Icd9Category(std::string_view key) {
  return key.substr(0, key.size() > 3 && key.front() == 'E' ? 4 : 3);
}

std::optional<std::string> Find(const CodeTable& table, std::string_view key) {
  const auto found = table.find(key);
  if (found == table.end()) return std::nullopt;
  return std::string(found->second);
}

const AtcMedicine* FindMedicine(std::string_view atc_code) {
  const std::string key = NormalizedKey(atc_code);
  const auto& table = AtcTable();
  const auto found = table.find(key);
  return found == table.end() ? nullptr : &found->second;
}

// Categories that only make sense for one sex or one stage of life,
// compared on the first three characters exactly as written.
constexpr std::string_view kFemaleOnlyCategories[] = {"C51", "C52", "C53", "C54", "C55",
                                                       "C56", "C57", "C58", "N70", "N71"};
constexpr std::string_view kMaleOnlyCategories[] = {"C60", "C61", "C62", "C63", "N40",
                                                     "N41", "N42", "N43", "N44", "N45"};
constexpr std::string_view kSenileNeurodegenerativeCategories[] = {"G30", "F00", "F01", "F03"};

// Age from which a perinatal cause (chapter P) is no longer plausible.
constexpr std::uint16_t kPerinatalAgeLimit = 2;
// Oldest age still treated as a child for senile causes.
constexpr std::uint16_t kOldestChildAge = 14;

bool Contains(std::span<const std::string_view> categories, std::string_view category) {
  return std::ranges::find(categories, category) != categories.end();
}

// Chapters O (pregnancy) and P (perinatal period) are told by their first
// letter, in either case.
bool InChapter(std::string_view code, char chapter) { return AsciiUpper(code.front()) == chapter; }

bool LooksLikeIcd10Category(std::string_view code) {
  return code.size() >= 3 && IsAsciiLetter(code[0]) && IsAsciiDigit(code[1]) && IsAsciiDigit(code[2]);
}

}  // namespace

std::optional<std::string> MapIcd9ToIcd10(std::string_view icd9) {
  return Find(Icd9ToIcd10Table(), Icd9Category(NormalizedKey(icd9)));
}

std::optional<std::string> MapIcd10ToIcd9(std::string_view icd10) {
  return Find(Icd10ToIcd9Table(), Icd10Category(NormalizedKey(icd10)));
}

std::optional<std::string> MapIcd10ToIcd11(std::string_view icd10) {
  return Find(Icd10ToIcd11Table(), Icd10Category(NormalizedKey(icd10)));
}

std::optional<std::string> MapIcd10ToSnomed(std::string_view icd10) {
  return Find(Icd10ToSnomedTable(), Icd10Category(NormalizedKey(icd10)));
}

std::optional<std::string> LookupAtc(std::string_view atc_code) {
  const AtcMedicine* medicine = FindMedicine(atc_code);
  if (medicine == nullptr) return std::nullopt;
  return std::string(medicine->name);
}

std::optional<std::string> MapAtcToRxnorm(std::string_view atc_code) {
  const AtcMedicine* medicine = FindMedicine(atc_code);
  if (medicine == nullptr) return std::nullopt;
  return std::string(medicine->rxnorm);
}

Sex ParseSex(std::string_view sex) {
  const std::string code = NormalizedKey(sex);
  if (code == "MALE" || code == "M" || code == "1") return Sex::kMale;
  if (code == "FEMALE" || code == "F" || code == "2") return Sex::kFemale;
  return Sex::kUnspecified;
}

Status ValidateBiologicalConsistency(std::string_view icd10, std::string_view sex, std::uint16_t age_years) {
  const Sex patient_sex = ParseSex(sex);
  const std::string_view code = TrimUnicodeWhiteSpace(icd10);
  if (!LooksLikeIcd10Category(code)) return {};
  const std::string_view category = code.substr(0, 3);
  if (patient_sex == Sex::kMale && (InChapter(code, 'O') || Contains(kFemaleOnlyCategories, category))) {
    return Fail(CoreError::Validation(
        fmt::format("Inconsistência biológica: CID '{}' atribuído a indivíduo do sexo masculino", icd10)));
  }
  if (patient_sex == Sex::kFemale && Contains(kMaleOnlyCategories, category)) {
    return Fail(CoreError::Validation(
        fmt::format("Inconsistência biológica: CID '{}' atribuído a indivíduo do sexo feminino", icd10)));
  }
  if (InChapter(code, 'P') && age_years >= kPerinatalAgeLimit) {
    return Fail(CoreError::Validation(fmt::format(
        "Inconsistência biológica: Causa perinatal CID '{}' atribuída a indivíduo de {} anos", icd10, age_years)));
  }
  if (Contains(kSenileNeurodegenerativeCategories, category) && age_years <= kOldestChildAge) {
    return Fail(CoreError::Validation(
        fmt::format("Inconsistência biológica: Causa neurodegenerativa senil CID '{}' atribuída a criança de {} anos",
                    icd10, age_years)));
  }
  return {};
}

}  // namespace zelnora::ontology
