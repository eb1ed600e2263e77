/*
 * Fetches one request once per year, in sequence, through RunFetch, after checking every year
 * against the source first. The batches and notices of each year are merged into one report. The
 * manifest is combined from each year's manifest.
 */
#include "engine/multi_year_fetch.h"

#include <utility>

#include "engine/request_check.h"

namespace zelnora {

asio::awaitable<FetchReport> RunMultiYearFetch(std::shared_ptr<const EngineCore> core, FetchRequest request,
                                               FetchOptions options, std::vector<std::uint16_t> years) {
  FetchReport combined{FetchOutcome{}, {}};
  std::vector<FairManifest> manifests;
  // Every year is checked before the first one is fetched: a bad year at the
  // end of the list must not cost the downloads of the years before it.
  if (auto source = core->registry.Find(request.source_id); source) {
    for (const std::uint16_t year : years) {
      FetchRequest for_year = request;
      for_year.year = year;
      if (Status valid = CheckRequest(**source, for_year); !valid) {
        combined.outcome = Fail(std::move(valid.error()));
        co_return combined;
      }
    }
  }
  for (const std::uint16_t year : years) {
    FetchRequest for_year = request;
    for_year.year = year;
    FetchReport report = co_await RunFetch(core, std::move(for_year), options);
    combined.notices.insert(combined.notices.end(), report.notices.begin(), report.notices.end());
    if (!report.outcome) {
      combined.outcome = Fail(std::move(report.outcome.error()));
      co_return combined;
    }
    // Only the shared pointers are appended, so the years' batches share their data with each
    // year's report.
    auto& batches = combined.outcome->batches;
    batches.insert(batches.end(), report.outcome->batches.begin(), report.outcome->batches.end());
    manifests.push_back(std::move(report.outcome->manifest));
  }
  ManifestRequest asked = ManifestRequestOf(request);
  // The combined manifest records the year list exactly as given, duplicates included.
  asked.years = std::move(years);
  Result<FairManifest> manifest = CombineManifests(manifests, std::move(asked));
  if (!manifest) {
    combined.outcome = Fail(std::move(manifest.error()));
    co_return combined;
  }
  combined.outcome->manifest = std::move(*manifest);
  co_return combined;
}

}  // namespace zelnora
