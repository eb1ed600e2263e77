#pragma once

#include <asio/awaitable.hpp>

#include <memory>
#include <vector>

#include "base/error.h"
#include "engine/fair_manifest.h"
#include "sources/fetch_request.h"
#include "sources/data_source.h"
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

/// The whole pipeline of one fetch: source look-up, the source's fetch, the
/// contingency chain (mirrors, then the snapshot cache), the H3 and CSAP
/// steps, the snapshot store and the manifest. Cancelling the awaiting
/// coroutine abandons the fetch at its next suspension point.
asio::awaitable<Result<FetchOutcome>> RunFetch(std::shared_ptr<const EngineCore> core, FetchRequest request,
                                               FetchOptions options);

}  // namespace zelnora
