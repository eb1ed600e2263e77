#pragma once

#include <asio/awaitable.hpp>

#include <memory>
#include <string>
#include <vector>

#include "base/error.h"
#include "engine/contingency.h"
#include "engine/fair_manifest.h"
#include "engine/fetch_notice.h"
#include "sources/data_source.h"
#include "sources/fetch_request.h"
#include "sources/source_registry.h"

namespace arrow {
class RecordBatch;
}

namespace zelnora {

/// The state every fetch of one engine runs against; immutable once built
/// and shared by reference counting with running fetches.
struct EngineCore {
  sources::SourceRegistry registry;
  sources::Infrastructure infrastructure;
};

/// What a successful fetch yields: the processed batches, in the order the
/// source returned them, and the provenance manifest.
struct FetchOutcome {
  std::vector<std::shared_ptr<arrow::RecordBatch>> batches;
  FairManifest manifest;
};

/// A fetch's result, and what its caller should be told whether it
/// succeeded or not (served from the cache, cache problems), in order.
struct FetchReport {
  Result<FetchOutcome> outcome;
  std::vector<FetchNotice> notices;
};

/// The whole pipeline of one fetch: source look-up, the source's fetch, the
/// contingency chain (mirrors, then the snapshot cache), the snapshot store
/// of freshly fetched data, the H3 and CSAP steps and the manifest.
/// Cancelling the awaiting coroutine abandons the fetch at its next
/// suspension point.
asio::awaitable<FetchReport> RunFetch(std::shared_ptr<const EngineCore> core, FetchRequest request,
                                      FetchOptions options);

/// What a fetch works with once its request is found sound: the source,
/// its primary location and its mirrors, in the order they are to be
/// tried.
struct FetchPlan {
  std::shared_ptr<const sources::DataSource> source;
  std::string primary_url;
  std::vector<std::string> mirror_urls;
};

/// Looks the request's source up and checks the request before anything
/// touches the network or the disk, putting its jurisdiction in the form
/// file names use: the source must be registered and able to answer it, and
/// its primary location computable.
Result<FetchPlan> PlanFetch(const EngineCore& core, FetchRequest& request);

/// The data that replaces the failed source fetch of a fetch planned as
/// `plan` (the contingency chain: mirrors, then the snapshot cache), or the
/// chain's error, or the cancellation error when the fetch was cancelled
/// meanwhile.
asio::awaitable<Result<ContingencyData>> ServeContingency(const EngineCore& core, const FetchPlan& plan,
                                                          const FetchRequest& request, const FetchOptions& options,
                                                          const CoreError& primary_error,
                                                          std::vector<FetchNotice>& notices, ProvenanceTrail& trail);

/// Whether the awaiting coroutine was cancelled, and the error it then ends
/// with.
asio::awaitable<bool> FetchCancelled();
CoreError FetchCancelledError();

/// `request` as its manifest records it, for the single year it names.
ManifestRequest ManifestRequestOf(const FetchRequest& request);

}  // namespace zelnora
