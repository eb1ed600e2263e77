#include "engine/fetch_pipeline.h"

#include <arrow/record_batch.h>
#include <arrow/type.h>
#include <asio/this_coro.hpp>

#include <optional>
#include <string_view>
#include <utility>

#include "engine/contingency.h"
#include "engine/csap_admissions.h"
#include "engine/h3_column.h"
#include "engine/request_check.h"
#include "engine/provenance_trail.h"
#include "engine/snapshot_cache.h"

namespace zelnora {
namespace {

using Batches = std::vector<std::shared_ptr<arrow::RecordBatch>>;

// A cancelled fetch must stop before it writes anything: the pending
// download sees the cancellation itself, but a source that completes in
// the same instant would otherwise carry the fetch on to the cache.
asio::awaitable<bool> Cancelled() {
  const asio::cancellation_state state = co_await asio::this_coro::cancellation_state;
  co_return state.cancelled() != asio::cancellation_type::none;
}

CoreError CancelledError() { return CoreError::Transport("busca cancelada antes de concluir"); }

Status AssignH3Cells(Batches& batches, const FetchOptions& options, ProvenanceTrail& trail) {
  if (!options.coordinate_columns || !options.assign_h3) return {};
  const auto& [latitude, longitude] = *options.coordinate_columns;
  for (auto& batch : batches) {
    Result<std::shared_ptr<arrow::RecordBatch>> assigned =
        h3::AssignCellColumn(batch, latitude, longitude, *options.assign_h3);
    if (!assigned) return Fail(std::move(assigned.error()));
    batch = std::move(*assigned);
  }
  trail.AddStep("h3_assign",
                {{"latitude_column", latitude}, {"longitude_column", longitude}, {"resolution", *options.assign_h3}});
  return {};
}

// Every batch that has a main-diagnosis column, as the CSAP evaluation finds
// it, gets the CSAP columns; the step names the column it read.
Status EnrichCsap(Batches& batches, const FetchOptions& options, ProvenanceTrail& trail) {
  if (!options.enrich_csap) return {};
  std::optional<std::string_view> diagnosis_column;
  std::size_t enriched_count = 0;
  for (auto& batch : batches) {
    const std::optional<std::string_view> column = csap::DiagnosisColumnName(*batch->schema());
    if (!column) continue;
    Result<std::shared_ptr<arrow::RecordBatch>> enriched = csap::EnrichWithCsap(*batch);
    if (!enriched) return Fail(std::move(enriched.error()));
    batch = std::move(*enriched);
    if (!diagnosis_column) diagnosis_column = column;
    ++enriched_count;
  }
  if (diagnosis_column) {
    trail.AddStep("csap_enrich", {{"diagnosis_column", *diagnosis_column}, {"batches", enriched_count}});
  }
  return {};
}

}  // namespace

ManifestRequest ManifestRequestOf(const FetchRequest& request) {
  return ManifestRequest{request.source_id, request.jurisdiction, {request.year}, request.month,
                         request.extra_filters};
}

asio::awaitable<FetchReport> RunFetch(std::shared_ptr<const EngineCore> core, FetchRequest request,
                                      FetchOptions options) {
  FetchReport report{Fail(CancelledError()), {}};
  auto fail = [&report](CoreError error) {
    report.outcome = Fail(std::move(error));
    return std::move(report);
  };
  Result<std::shared_ptr<const sources::DataSource>> found = core->registry.Find(request.source_id);
  if (!found) co_return fail(std::move(found.error()));
  const sources::DataSource& source = **found;
  // A request the source cannot answer is refused before anything touches
  // the network or the disk; its jurisdiction also names a cache directory.
  if (Status valid = CheckRequest(source, request); !valid) co_return fail(std::move(valid.error()));
  // A source that cannot name its primary location cannot be served by a
  // mirror or the cache either: the request itself is wrong.
  Result<std::string> primary_url = source.primary_url(request);
  if (!primary_url) co_return fail(std::move(primary_url.error()));
  const std::vector<std::string> mirror_urls = source.mirror_urls(request);

  ProvenanceTrail trail;
  Batches batches;
  bool from_cache = false;
  Result<sources::SourceFetch> fetched = co_await source.fetch(request, core->infrastructure);
  if (co_await Cancelled()) co_return fail(CancelledError());
  if (fetched) {
    trail.AddSourceFetch(*fetched);
    batches = std::move(fetched->batches);
  } else {
    Result<ContingencyData> served = co_await RunContingencyChain(
        {source, core->infrastructure, request, options, *primary_url, mirror_urls, fetched.error(), report.notices}, trail);
    if (co_await Cancelled()) co_return fail(CancelledError());
    if (!served) co_return fail(std::move(served.error()));
    batches = std::move(served->batches);
    from_cache = served->from_cache;
  }

  // The cache keeps the source's own data, before the steps the caller
  // chose, and never data it served itself.
  if (!from_cache) StoreFetchedSnapshot(batches, request, source, options, trail, report.notices);
  if (Status assigned = AssignH3Cells(batches, options, trail); !assigned) co_return fail(std::move(assigned.error()));
  if (Status enriched = EnrichCsap(batches, options, trail); !enriched) co_return fail(std::move(enriched.error()));
  Result<FairManifest> manifest = std::move(trail).ToManifest(ManifestRequestOf(request));
  if (!manifest) co_return fail(std::move(manifest.error()));
  report.outcome = FetchOutcome{std::move(batches), std::move(*manifest)};
  co_return report;
}

}  // namespace zelnora
