#pragma once

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>

#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

#include "base/error.h"
#include "engine/fetch_pipeline.h"

namespace zelnora {

/// The fewest and the most files a many-file fetch downloads at a time.
inline constexpr std::size_t kMinParallelFiles = 1;
inline constexpr std::size_t kMaxParallelFiles = 8;

/// Takes the data of one file as soon as its fetch completes: `index` is the
/// file's position among the requests. Calls never overlap, but come from
/// any worker thread, in completion order. A failure stops the run.
using FileSink = std::function<Status(std::size_t index, FetchOutcome outcome)>;

/// How a many-file fetch ended.
struct ManyFilesReport {
  /// Success, or the first failure other than a missing file (a file's
  /// fetch, the sink, a cancellation): the files in flight then were
  /// finished first, and no further file was started.
  Status status;
  /// Positions of the files no server has, in request order; the run went
  /// on without them.
  std::vector<std::size_t> missing;
  /// What every file's fetch had to tell, in completion order.
  std::vector<FetchNotice> notices;
};

/// Runs the whole pipeline of every request, `parallel` files at a time,
/// each on a strand of its own over `pool` (so that one file decodes while
/// others download), handing each file's data to `sink` as it completes. Memory is
/// bounded by the files in flight and what `sink` keeps. Cancelling the
/// awaiting coroutine cancels every file in flight. Must be awaited on a
/// strand, as `AsyncRuntime::BlockOn` runs its tasks.
asio::awaitable<ManyFilesReport> RunManyFetches(std::shared_ptr<const EngineCore> core,
                                                std::vector<FetchRequest> requests, FetchOptions options,
                                                std::size_t parallel, FileSink sink, asio::any_io_executor pool);

}  // namespace zelnora
