/*
 * Runs a fetch whose batches flow to the caller as the source produces them. The source pushes
 * each batch into SteppedSink, which applies the chosen BatchSteps and forwards the result to the
 * caller's sink. The handed-on count decides whether a failed source may fall back to contingency
 * data. The report is then completed from the provenance trail as a manifest.
 */
#include "engine/streaming_fetch.h"

#include <arrow/record_batch.h>

#include <utility>

#include "engine/batch_steps.h"
#include "engine/contingency.h"
#include "engine/provenance_trail.h"

namespace zelnora {
namespace {

// Runs the chosen steps on each batch and hands it on, counting the batches
// handed on.
class SteppedSink final : public sources::BatchSink {
 public:
  SteppedSink(BatchSteps& steps, sources::BatchSink& next) : steps_(steps), next_(next) {}

  // A step failure is returned without counting or forwarding the batch. The count rises before
  // forwarding, so a batch the next sink rejects still counts as handed on.
  asio::awaitable<Status> Accept(std::shared_ptr<arrow::RecordBatch> batch) override {
    auto processed = steps_.Apply(std::move(batch));
    if (!processed) co_return Fail(std::move(processed.error()));
    ++handed_on_;
    co_return co_await next_.Accept(std::move(*processed));
  }

  std::size_t handed_on() const noexcept { return handed_on_; }

 private:
  BatchSteps& steps_;
  sources::BatchSink& next_;
  std::size_t handed_on_ = 0;
};

}  // namespace

asio::awaitable<FetchReport> RunStreamingFetch(std::shared_ptr<const EngineCore> core, FetchRequest request,
                                               FetchOptions options, sources::BatchSink& sink) {
  // Starts as a cancellation so that no path leaves the outcome unset. `fail` replaces the outcome
  // but keeps any notices already gathered.
  FetchReport report{Fail(FetchCancelledError()), {}};
  auto fail = [&report](CoreError error) {
    report.outcome = Fail(std::move(error));
    return std::move(report);
  };
  Result<FetchPlan> plan = PlanFetch(*core, request);
  if (!plan) co_return fail(std::move(plan.error()));
  const sources::DataSource& source = *plan->source;

  ProvenanceTrail trail;
  BatchSteps steps(options);
  SteppedSink stepped(steps, sink);
  Result<sources::SourceFetch> fetched = co_await source.fetch_into(request, core->infrastructure, stepped);
  // Cancellation is checked after the source returns and before its result is used, even when the
  // fetch succeeded.
  if (co_await FetchCancelled()) co_return fail(FetchCancelledError());
  if (fetched) {
    trail.AddSourceFetch(*fetched);
  } else {
    // Once any batch reached the sink, contingency data cannot be served without duplicating rows,
    // so the source's error is returned.
    if (stepped.handed_on() > 0) co_return fail(std::move(fetched.error()));
    Result<ContingencyData> served =
        co_await ServeContingency(*core, *plan, request, options, fetched.error(), report.notices, trail);
    if (!served) co_return fail(std::move(served.error()));
    // Contingency batches pass through the same stepped sink, so they get the same steps and are
    // counted the same way.
    for (auto& batch : served->batches) {
      if (Status accepted = co_await stepped.Accept(std::move(batch)); !accepted) {
        co_return fail(std::move(accepted.error()));
      }
    }
  }
  // Must run before the trail is moved into the manifest on the next line.
  steps.Record(trail);
  Result<FairManifest> manifest = std::move(trail).ToManifest(ManifestRequestOf(request));
  if (!manifest) co_return fail(std::move(manifest.error()));
  report.outcome = FetchOutcome{{}, std::move(*manifest)};
  co_return report;
}

}  // namespace zelnora
