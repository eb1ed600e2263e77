#include "engine/fetch_pipeline.h"

#include <arrow/record_batch.h>
#include <arrow/type.h>
#include <asio/this_coro.hpp>

#include <optional>
#include <string_view>
#include <utility>

#include "engine/batch_steps.h"
#include "engine/contingency.h"
#include "engine/request_check.h"
#include "engine/provenance_trail.h"
#include "engine/snapshot_cache.h"

namespace zelnora {
namespace {

using Batches = std::vector<std::shared_ptr<arrow::RecordBatch>>;

}  // namespace

ManifestRequest ManifestRequestOf(const FetchRequest& request) {
  return ManifestRequest{request.source_id, request.jurisdiction, {request.year}, request.month,
                         request.extra_filters};
}

Result<FetchPlan> PlanFetch(const EngineCore& core, FetchRequest& request) {
  Result<std::shared_ptr<const sources::DataSource>> found = core.registry.Find(request.source_id);
  if (!found) return Fail(std::move(found.error()));
  // A request the source cannot answer is refused before anything touches
  // the network or the disk; its jurisdiction also names a cache directory.
  if (Status valid = CheckRequest(**found, request); !valid) return Fail(std::move(valid.error()));
  // A source that cannot name its primary location cannot be served by a
  // mirror or the cache either: the request itself is wrong.
  Result<std::string> primary_url = (*found)->primary_url(request);
  if (!primary_url) return Fail(std::move(primary_url.error()));
  std::vector<std::string> mirror_urls = (*found)->mirror_urls(request);
  return FetchPlan{std::move(*found), std::move(*primary_url), std::move(mirror_urls)};
}

// A cancelled fetch must stop before it writes anything: the pending
// download sees the cancellation itself, but a source that completes in
// the same instant would otherwise carry the fetch on to the cache.
asio::awaitable<bool> FetchCancelled() {
  const asio::cancellation_state state = co_await asio::this_coro::cancellation_state;
  co_return state.cancelled() != asio::cancellation_type::none;
}

CoreError FetchCancelledError() { return CoreError::Transport("busca cancelada antes de concluir"); }

asio::awaitable<Result<ContingencyData>> ServeContingency(const EngineCore& core, const FetchPlan& plan,
                                                          const FetchRequest& request, const FetchOptions& options,
                                                          const CoreError& primary_error,
                                                          std::vector<FetchNotice>& notices, ProvenanceTrail& trail) {
  Result<ContingencyData> served = co_await RunContingencyChain(
      {*plan.source, core.infrastructure, request, options, plan.primary_url, plan.mirror_urls, primary_error,
       notices},
      trail);
  if (co_await FetchCancelled()) co_return Fail(FetchCancelledError());
  co_return served;
}

asio::awaitable<FetchReport> RunFetch(std::shared_ptr<const EngineCore> core, FetchRequest request,
                                      FetchOptions options) {
  FetchReport report{Fail(FetchCancelledError()), {}};
  auto fail = [&report](CoreError error) {
    report.outcome = Fail(std::move(error));
    return std::move(report);
  };
  Result<FetchPlan> plan = PlanFetch(*core, request);
  if (!plan) co_return fail(std::move(plan.error()));
  const sources::DataSource& source = *plan->source;

  ProvenanceTrail trail;
  Batches batches;
  bool from_cache = false;
  Result<sources::SourceFetch> fetched = co_await source.fetch(request, core->infrastructure);
  if (co_await FetchCancelled()) co_return fail(FetchCancelledError());
  if (fetched) {
    trail.AddSourceFetch(*fetched);
    batches = std::move(fetched->batches);
  } else {
    Result<ContingencyData> served =
        co_await ServeContingency(*core, *plan, request, options, fetched.error(), report.notices, trail);
    if (!served) co_return fail(std::move(served.error()));
    batches = std::move(served->batches);
    from_cache = served->from_cache;
  }

  // The cache keeps the source's own data, before the steps the caller
  // chose, and never data it served itself.
  if (!from_cache) StoreFetchedSnapshot(batches, request, source, options, trail, report.notices);
  BatchSteps steps(options);
  for (auto& batch : batches) {
    auto processed = steps.Apply(std::move(batch));
    if (!processed) co_return fail(std::move(processed.error()));
    batch = std::move(*processed);
  }
  steps.Record(trail);
  Result<FairManifest> manifest = std::move(trail).ToManifest(ManifestRequestOf(request));
  if (!manifest) co_return fail(std::move(manifest.error()));
  report.outcome = FetchOutcome{std::move(batches), std::move(*manifest)};
  co_return report;
}

}  // namespace zelnora
