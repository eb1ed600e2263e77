#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "engine/fetch_notice.h"
#include "sources/data_source.h"
#include "sources/fetch_request.h"

namespace zelnora {

/// The 27 federative units (UFs), in alphabetical order.
inline constexpr std::array<std::string_view, 27> kStates = {
    "AC", "AL", "AM", "AP", "BA", "CE", "DF", "ES", "GO", "MA", "MG", "MS", "MT", "PA",
    "PB", "PE", "PI", "PR", "RJ", "RN", "RO", "RR", "RS", "SC", "SE", "SP", "TO"};

/// The states of a many-file fetch, upper-cased: UF codes, or "BR" for the
/// whole country; "all" (or "todas") alone names the 27 UFs. `Validation`
/// when the list (`parameter`) is empty, a code is no UF, or one repeats.
Result<std::vector<std::string>> StatesAsked(std::span<const std::string> given, std::string_view parameter);

/// `Validation` when a list of years or months is empty or repeats a value,
/// or a month is outside 1 to 12; `parameter` names the list.
Status CheckYears(std::span<const std::uint16_t> years, std::string_view parameter);
Status CheckMonths(std::span<const std::uint8_t> months, std::string_view parameter);

/// The twelve months of a year, in order.
std::vector<std::uint8_t> EveryMonth();

/// One request per file: every jurisdiction, then every year, then every
/// month (none for a source without months), in that nesting, each a copy
/// of `base` naming that file. An empty `jurisdictions` keeps the base's.
std::vector<FetchRequest> PlanFiles(const FetchRequest& base, std::span<const std::string> jurisdictions,
                                    std::span<const std::uint16_t> years, std::span<const std::uint8_t> months);

/// A file as a person names it: "SP 2022-01", "RJ 2019" or "2024-03".
std::string FileLabel(const FetchRequest& request);

/// The missing files of a plan (positions in request order) split into
/// those not yet published (the months at the end of `latest_year` after
/// the last month found there) and the rest.
struct MissingSplit {
  std::vector<std::size_t> unpublished;
  std::vector<std::size_t> absent;
};
MissingSplit SplitMissing(std::span<const FetchRequest> plan, std::span<const std::size_t> missing,
                          std::uint16_t latest_year);

/// What a run says about its missing files: warnings naming the months not
/// yet published (when `latest_year` is given) and, with `skip_absent`, the
/// other missing files; without it, one `NotFound` error naming each of
/// those, the other files said to be kept.
struct MissingVerdict {
  std::vector<FetchNotice> notices;
  std::optional<CoreError> error;
};
MissingVerdict JudgeMissing(std::string_view source_id, std::span<const FetchRequest> plan,
                            std::span<const std::size_t> missing, std::optional<std::uint16_t> latest_year,
                            bool skip_absent);

}  // namespace zelnora
