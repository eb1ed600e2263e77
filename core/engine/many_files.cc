#include "engine/many_files.h"

#include <asio/bind_cancellation_slot.hpp>
#include <asio/cancellation_signal.hpp>
#include <asio/co_spawn.hpp>
#include <asio/post.hpp>
#include <asio/redirect_error.hpp>
#include <asio/steady_timer.hpp>
#include <asio/strand.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include <algorithm>
#include <exception>
#include <mutex>
#include <optional>
#include <utility>

namespace zelnora {
namespace {

CoreError RunCancelled() { return CoreError::Transport("busca de vários arquivos cancelada antes de concluir"); }

// What the workers of one run share. Every member but the constants is
// guarded by `mutex`; the sink by a lock of its own, so that writing one
// file's data never holds up the workers that only pick the next file.
struct SharedRun {
  std::shared_ptr<const EngineCore> core;
  std::vector<FetchRequest> requests;
  FetchOptions options;
  FileSink sink;

  std::mutex mutex;
  std::size_t next = 0;
  std::size_t workers_running = 0;
  std::optional<CoreError> failure;
  ManyFilesReport report;

  std::mutex sink_mutex;

  // The next file to fetch, or none once every file is taken or the run
  // stops.
  std::optional<std::size_t> Take() {
    const std::scoped_lock lock(mutex);
    if (failure || next == requests.size()) return std::nullopt;
    return next++;
  }

  void Stop(CoreError error) {
    const std::scoped_lock lock(mutex);
    if (!failure) failure = std::move(error);
  }

  void Record(std::size_t index, FetchReport fetched) {
    {
      const std::scoped_lock lock(mutex);
      report.notices.insert(report.notices.end(), fetched.notices.begin(), fetched.notices.end());
      if (!fetched.outcome) {
        if (fetched.outcome.error().kind() == ErrorKind::kNotFound) {
          report.missing.push_back(index);
        } else if (!failure) {
          failure = std::move(fetched.outcome.error());
        }
        return;
      }
    }
    Status taken = [&] {
      const std::scoped_lock lock(sink_mutex);
      return sink(index, std::move(*fetched.outcome));
    }();
    if (!taken) Stop(std::move(taken.error()));
  }
};

asio::awaitable<bool> Cancelled() {
  const asio::cancellation_state state = co_await asio::this_coro::cancellation_state;
  co_return state.cancelled() != asio::cancellation_type::none;
}

// Fetches files one after another until none is left or the run stops.
asio::awaitable<void> Worker(std::shared_ptr<SharedRun> run) {
  while (const std::optional<std::size_t> index = run->Take()) {
    FetchReport fetched = co_await RunFetch(run->core, run->requests[*index], run->options);
    if (co_await Cancelled()) {
      run->Stop(RunCancelled());
      co_return;
    }
    run->Record(*index, std::move(fetched));
  }
}

}  // namespace

asio::awaitable<ManyFilesReport> RunManyFetches(std::shared_ptr<const EngineCore> core,
                                                std::vector<FetchRequest> requests, FetchOptions options,
                                                std::size_t parallel, FileSink sink, asio::any_io_executor pool) {
  const asio::any_io_executor own = co_await asio::this_coro::executor;
  const std::size_t worker_count = std::min(std::clamp(parallel, kMinParallelFiles, kMaxParallelFiles),
                                            std::max<std::size_t>(requests.size(), 1));
  auto run = std::make_shared<SharedRun>();
  run->core = std::move(core);
  run->requests = std::move(requests);
  run->options = std::move(options);
  run->sink = std::move(sink);
  run->workers_running = worker_count;

  // Woken by the last worker to finish; never cancelled by anything else.
  auto all_done = std::make_shared<asio::steady_timer>(own, asio::steady_timer::time_point::max());

  // Each worker runs on a strand of its own, and its cancellation is
  // emitted on that strand: a slot is only touched by the operations it
  // cancels. The caller's cancellation is handed on to every worker.
  struct WorkerHandle {
    asio::strand<asio::any_io_executor> strand;
    std::shared_ptr<asio::cancellation_signal> signal;
  };
  std::vector<WorkerHandle> workers;
  for (std::size_t i = 0; i < worker_count; ++i) {
    workers.push_back({asio::make_strand(pool), std::make_shared<asio::cancellation_signal>()});
  }
  asio::cancellation_slot caller_slot = (co_await asio::this_coro::cancellation_state).slot();
  if (caller_slot.is_connected()) {
    caller_slot.assign([workers](asio::cancellation_type type) {
      for (const WorkerHandle& worker : workers) {
        asio::post(worker.strand, [signal = worker.signal, type] { signal->emit(type); });
      }
    });
  }
  // Wakes the wait below once the last worker is done. An expiry in the
  // past wakes a wait already pending and a wait still to come alike.
  auto finished = [run, all_done, own](std::exception_ptr failure) {
    if (failure) run->Stop(CoreError::Io(std::string("falha interna de uma busca paralela")));
    const std::scoped_lock lock(run->mutex);
    if (--run->workers_running == 0) {
      asio::post(own, [all_done] { all_done->expires_at(asio::steady_timer::time_point::min()); });
    }
  };
  for (const WorkerHandle& worker : workers) {
    asio::co_spawn(worker.strand, Worker(run), asio::bind_cancellation_slot(worker.signal->slot(), finished));
  }
  std::error_code woken;
  co_await all_done->async_wait(
      asio::bind_cancellation_slot(asio::cancellation_slot(), asio::redirect_error(asio::use_awaitable, woken)));
  if (caller_slot.is_connected()) caller_slot.clear();

  const std::scoped_lock lock(run->mutex);
  ManyFilesReport report = std::move(run->report);
  std::ranges::sort(report.missing);
  if (run->failure) report.status = Fail(std::move(*run->failure));
  co_return report;
}

}  // namespace zelnora
