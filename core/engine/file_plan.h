#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "base/error.h"
#include "sources/data_source.h"
#include "sources/fetch_request.h"

namespace zelnora {

/// The twelve months of a year, in order.
std::vector<std::uint8_t> EveryMonth();

/// Whether `source` publishes one file per month: its location changes
/// with the month asked.
bool PublishesMonthly(const sources::DataSource& source, const FetchRequest& request);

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

/// The error of a run whose `missing` files no server has: every file
/// named, and the others said to be kept.
CoreError MissingFilesError(std::string_view source_id, std::span<const FetchRequest> plan,
                            std::span<const std::size_t> missing);

/// The warning of months left out because they are not yet published, or of
/// missing files skipped on request.
std::string UnpublishedMonthsWarning(std::string_view source_id, std::span<const FetchRequest> plan,
                                     std::span<const std::size_t> unpublished);
std::string SkippedFilesWarning(std::string_view source_id, std::span<const FetchRequest> plan,
                                std::span<const std::size_t> skipped);

}  // namespace zelnora
