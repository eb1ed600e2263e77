/*
 * Turns the lists a many-file fetch is given into one request per file, and then judges the files
 * that turned out to be missing. StatesAsked, CheckYears and CheckMonths validate the lists and
 * upper-case the states. PlanFiles expands the lists into a nested cross product of requests, and
 * FileLabel names a file for messages. SplitMissing and JudgeMissing take positions into that
 * plan, separate months not yet published from other gaps, and produce Portuguese notices or one
 * NotFound error. The positions index the plan as PlanFiles built it, so the plan's order must
 * stay the same between planning and judging.
 */
#include "engine/file_plan.h"

#include <fmt/format.h>

#include <algorithm>
#include <map>
#include <numeric>
#include <optional>
#include <set>
#include <utility>

#include "base/ascii.h"

namespace zelnora {
namespace {

// The files of one series: the same jurisdiction and filters.
using SeriesKey = std::pair<std::optional<std::string>, std::map<std::string, std::string>>;

// A series ignores year and month, so "SP 2023-01" and "SP 2023-05" with equal filters share one
// key.
SeriesKey SeriesOf(const FetchRequest& request) { return {request.jurisdiction, request.extra_filters}; }

// Joins the labels with ", " in the order the positions are given. Every position must be a valid
// index into plan.
std::string Labels(std::span<const FetchRequest> plan, std::span<const std::size_t> positions) {
  std::string labels;
  for (const std::size_t position : positions) {
    if (!labels.empty()) labels += ", ";
    labels += FileLabel(plan[position]);
  }
  return labels;
}

// Upper-cases the text character by character with AsciiUpper, so "sp" becomes "SP".
std::string UpperAscii(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) c = AsciiUpper(c);
  return upper;
}

// Rejects an empty list, then the first repeated value, naming it in the message; for years {2020,
// 2021, 2020} the error names 2020. T must be orderable for std::set and formattable by fmt.
template <typename T>
Status CheckList(std::span<const T> values, std::string_view parameter) {
  if (values.empty()) {
    return Fail(CoreError::Validation(fmt::format("{} vazio: informe ao menos um valor.", parameter)));
  }
  std::set<T> seen;
  for (const T& value : values) {
    if (!seen.insert(value).second) {
      return Fail(CoreError::Validation(fmt::format("o valor {} aparece mais de uma vez em {}.", value, parameter)));
    }
  }
  return {};
}

}  // namespace

Result<std::vector<std::string>> StatesAsked(std::span<const std::string> given, std::string_view parameter) {
  // "all" and "todas" count only when they are the sole entry. A list like ["all", "SP"] goes
  // through the per-code loop and fails, because "ALL" is not a UF.
  if (given.size() == 1 && (UpperAscii(given.front()) == "ALL" || UpperAscii(given.front()) == "TODAS")) {
    return std::vector<std::string>(kStates.begin(), kStates.end());
  }
  std::vector<std::string> states;
  for (const std::string& code : given) {
    std::string state = UpperAscii(code);
    // "BR" is accepted besides the 27 codes. The comparison runs on the upper-cased code, so "rj"
    // passes.
    if (state != "BR" && std::ranges::find(kStates, state) == kStates.end()) {
      return Fail(CoreError::Validation(fmt::format(
          "jurisdição '{}' inválida em {}: use siglas de UF (\"SP\", \"RJ\"), \"BR\" para o país inteiro "
          "ou \"all\" para as 27 UFs.",
          code, parameter)));
    }
    states.push_back(std::move(state));
  }
  // The empty and duplicate checks run on the upper-cased codes, so ["sp", "SP"] counts as a
  // repeat. An empty input list also reaches this check and fails as empty.
  if (Status checked = CheckList<std::string>(states, parameter); !checked) return Fail(std::move(checked.error()));
  return states;
}

Status CheckYears(std::span<const std::uint16_t> years, std::string_view parameter) {
  return CheckList(years, parameter);
}

Status CheckMonths(std::span<const std::uint8_t> months, std::string_view parameter) {
  if (Status checked = CheckList(months, parameter); !checked) return checked;
  // The range check runs after the duplicate check, so {13, 13} reports the repeat first. Reading
  // each month as unsigned makes fmt print it as a number.
  for (const unsigned month : months) {
    if (month < 1 || month > 12) {
      return Fail(
          CoreError::Validation(fmt::format("mês {} inválido em {}: use números de 1 a 12.", month, parameter)));
    }
  }
  return {};
}

std::vector<std::uint8_t> EveryMonth() {
  std::vector<std::uint8_t> months(12);
  // iota starting at 1 fills the twelve entries with 1 through 12.
  std::iota(months.begin(), months.end(), std::uint8_t{1});
  return months;
}

std::vector<FetchRequest> PlanFiles(const FetchRequest& base, std::span<const std::string> jurisdictions,
                                    std::span<const std::uint16_t> years, std::span<const std::uint8_t> months) {
  std::vector<std::optional<std::string>> places(jurisdictions.begin(), jurisdictions.end());
  // With no jurisdictions given, the base's own jurisdiction, possibly none, becomes the single
  // place.
  if (places.empty()) places.push_back(base.jurisdiction);
  std::vector<std::optional<std::uint8_t>> periods(months.begin(), months.end());
  // No months means a single period with no month, so a source without months gets one file per
  // place and year.
  if (periods.empty()) periods.push_back(std::nullopt);
  std::vector<FetchRequest> plan;
  // The plan has places × years × periods entries, ordered by place, then year, then month; 2
  // states, 3 years and 12 months give 72 requests. An empty years list yields an empty plan.
  plan.reserve(places.size() * years.size() * periods.size());
  for (const auto& place : places) {
    for (const std::uint16_t year : years) {
      for (const auto& month : periods) {
        FetchRequest file = base;
        file.jurisdiction = place;
        file.year = year;
        file.month = month;
        plan.push_back(std::move(file));
      }
    }
  }
  return plan;
}

std::string FileLabel(const FetchRequest& request) {
  std::string label = request.jurisdiction ? fmt::format("{} ", *request.jurisdiction) : std::string();
  label += std::to_string(request.year);
  // The month is zero-padded to two digits, so month 3 prints as "-03". Filters follow as "
  // key=value" in map order.
  if (request.month) label += fmt::format("-{:02}", *request.month);
  for (const auto& [key, value] : request.extra_filters) label += fmt::format(" {}={}", key, value);
  return label;
}

MissingSplit SplitMissing(std::span<const FetchRequest> plan, std::span<const std::size_t> missing,
                          std::uint16_t latest_year) {
  std::vector<bool> is_missing(plan.size(), false);
  // Marks the missing positions so that the first pass below looks only at files that were found.
  for (const std::size_t position : missing) is_missing[position] = true;
  std::map<SeriesKey, std::uint8_t> last_found;
  for (std::size_t i = 0; i < plan.size(); ++i) {
    const FetchRequest& file = plan[i];
    // Only found files of latest_year that have a month count. last_found keeps, for each series,
    // the highest such month, starting from 0 when the series is first seen.
    if (is_missing[i] || file.year != latest_year || !file.month) continue;
    std::uint8_t& last = last_found[SeriesOf(file)];
    last = std::max(last, *file.month);
  }
  MissingSplit split;
  for (const std::size_t position : missing) {
    const FetchRequest& file = plan[position];
    const auto found = last_found.find(SeriesOf(file));
    // A missing file counts as unpublished only if it is in latest_year, has a month, its series
    // had a found month that year, and its month is later than that. For example, with SP 2024
    // months 1–3 found and months 2 and 4 missing, month 4 is unpublished and month 2 is absent. A
    // series with no found month that year counts all its gaps as absent.
    const bool after_last = file.year == latest_year && file.month && found != last_found.end() &&
                            *file.month > found->second;
    (after_last ? split.unpublished : split.absent).push_back(position);
  }
  return split;
}

MissingVerdict JudgeMissing(std::string_view source_id, std::span<const FetchRequest> plan,
                            std::span<const std::size_t> missing, std::optional<std::uint16_t> latest_year,
                            bool skip_absent) {
  MissingVerdict verdict;
  // With nothing missing, the verdict is empty: no notices and no error.
  if (missing.empty()) return verdict;
  // Without latest_year, no month can count as unpublished, so every missing file goes to absent.
  const MissingSplit split = latest_year ? SplitMissing(plan, missing, *latest_year)
                                         : MissingSplit{{}, std::vector<std::size_t>(missing.begin(), missing.end())};
  // The notice for unpublished months is issued whatever skip_absent says, and it comes before any
  // note about absent files.
  if (!split.unpublished.empty()) {
    verdict.notices.push_back(
        {NoticeKind::kMissingFiles,
         fmt::format("meses ainda não publicados pela fonte '{}' ficaram de fora: {}. O resultado traz só os meses "
                     "já publicados; busque de novo quando estes saírem.",
                     source_id, Labels(plan, split.unpublished))});
  }
  if (split.absent.empty()) return verdict;
  // When skipping, the absent files become a second notice. Otherwise they become a single
  // NotFound error that lists each one and keeps the unpublished notice alongside it.
  if (skip_absent) {
    verdict.notices.push_back(
        {NoticeKind::kMissingFiles,
         fmt::format("{} de {} arquivos da fonte '{}' não existem em nenhum servidor e ficaram de fora: {}.",
                     split.absent.size(), plan.size(), source_id, Labels(plan, split.absent))});
  } else {
    verdict.error = CoreError::NotFound(fmt::format(
        "{} de {} arquivos da fonte '{}' não existem em nenhum servidor: {}. Os demais arquivos foram buscados; "
        "confira a UF, os anos, os meses e os filtros pedidos, ou siga sem eles (on_missing=\"skip\" de "
        "Engine.fetch_many, --ignorar-ausentes do comando zelnora).",
        split.absent.size(), plan.size(), source_id, Labels(plan, split.absent)));
  }
  return verdict;
}

}  // namespace zelnora
