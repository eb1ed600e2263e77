#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"

namespace zelnora::ontology {

// Code translations between health terminologies through small built-in
// tables. Every look-up trims Unicode white space and upper-cases its input
// first; a code that is unknown or malformed has no translation (nullopt).

/// ICD-9 category (three digits, or four characters for E codes) to ICD-10.
std::optional<std::string> MapIcd9ToIcd10(std::string_view icd9);

/// ICD-10 category (first three characters) to ICD-9.
std::optional<std::string> MapIcd10ToIcd9(std::string_view icd10);

/// ICD-10 category (first three characters) to ICD-11.
std::optional<std::string> MapIcd10ToIcd11(std::string_view icd10);

/// ICD-10 category (first three characters) to a SNOMED CT concept id.
std::optional<std::string> MapIcd10ToSnomed(std::string_view icd10);

/// Medicine name of a seven-character WHO ATC code.
std::optional<std::string> LookupAtc(std::string_view atc_code);

/// RxNorm concept id of a seven-character WHO ATC code.
std::optional<std::string> MapAtcToRxnorm(std::string_view atc_code);

/// The patient's sex as read from the free-text sex codes of the records.
enum class Sex : std::uint8_t { kMale, kFemale, kUnspecified };

/// "MALE", "M" or "1" is male, "FEMALE", "F" or "2" female (after trimming
/// and upper-casing); anything else leaves the sex unspecified.
Sex ParseSex(std::string_view sex);

/// Checks that an ICD-10 diagnosis is plausible for the patient's sex and
/// age: sex-specific categories for the other sex, perinatal causes from
/// two years of age and senile neurodegenerative causes in children are
/// Validation errors. A code that does not look like an ICD-10 category
/// (a letter and two digits) is not checked.
Status ValidateBiologicalConsistency(std::string_view icd10, std::string_view sex, std::uint16_t age_years);

}  // namespace zelnora::ontology
