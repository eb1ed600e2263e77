#pragma once

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>
#include <asio/co_spawn.hpp>
#include <asio/thread_pool.hpp>

#include <cstddef>
#include <exception>
#include <future>
#include <memory>
#include <utility>

#include "domain/application/error.h"

namespace zelnora {

/// The engine's asynchronous runtime: a pool of worker threads (one per
/// processor by default) that carries every socket, timer and name
/// resolution. Code outside the pool waits for a task with `BlockOn`.
/// Destroying the runtime stops the workers and abandons unfinished tasks.
class AsyncRuntime {
 public:
  /// Starts `worker_count` workers, or one per available processor when 0.
  /// Fails with an `Io` error when the system refuses to create a thread.
  static Result<std::shared_ptr<AsyncRuntime>> Start(std::size_t worker_count = 0);

  ~AsyncRuntime();
  AsyncRuntime(const AsyncRuntime&) = delete;
  AsyncRuntime& operator=(const AsyncRuntime&) = delete;

  asio::any_io_executor executor() { return pool_.get_executor(); }
  std::size_t worker_count() const noexcept { return worker_count_; }

  /// Runs `task` on the workers and blocks the calling thread until it
  /// completes. Must not be called from a worker: with every worker parked
  /// in this call nothing would be left to finish the task.
  template <typename T>
  Result<T> BlockOn(asio::awaitable<Result<T>> task);

 private:
  explicit AsyncRuntime(std::size_t worker_count);

  static CoreError CalledFromWorker();
  static CoreError Escaped(std::exception_ptr failure);

  std::size_t worker_count_;
  asio::thread_pool pool_;
};

template <typename T>
Result<T> AsyncRuntime::BlockOn(asio::awaitable<Result<T>> task) {
  if (pool_.get_executor().running_in_this_thread()) return Fail(CalledFromWorker());
  try {
    std::promise<Result<T>> completion;
    std::future<Result<T>> outcome = completion.get_future();
    asio::co_spawn(pool_, std::move(task), [&completion](std::exception_ptr failure, Result<T> result) {
      if (failure) {
        completion.set_value(Fail(Escaped(failure)));
      } else {
        completion.set_value(std::move(result));
      }
    });
    return outcome.get();
  } catch (...) {
    // Only resource exhaustion (a frame or thread primitive that cannot be
    // allocated) lands here; it is reported like any other failure.
    return Fail(Escaped(std::current_exception()));
  }
}

}  // namespace zelnora
