#pragma once

#include <asio/awaitable.hpp>

#include <memory>

#include "engine/fetch_pipeline.h"
#include "sources/data_source.h"

namespace zelnora {

/// The pipeline of `RunFetch` for a consumer that takes the batches as they
/// are decoded: each batch goes through the chosen H3 and CSAP steps and on
/// to `sink` as soon as the source has it, so the fetch holds no more than
/// the batches in flight, and the sink may hold the fetch back until its
/// consumer catches up. When the source fails before it handed on a batch,
/// the contingency chain runs as for `RunFetch` and its batches go to the
/// sink; a failure after that fails the fetch, since rows already consumed
/// cannot be taken back. Streamed data is not stored in the snapshot cache,
/// which keeps only whole tables. The report's outcome holds the manifest
/// and no batches.
asio::awaitable<FetchReport> RunStreamingFetch(std::shared_ptr<const EngineCore> core, FetchRequest request,
                                               FetchOptions options, sources::BatchSink& sink);

}  // namespace zelnora
