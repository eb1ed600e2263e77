#pragma once

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>
#include <asio/bind_cancellation_slot.hpp>
#include <asio/cancellation_signal.hpp>
#include <asio/co_spawn.hpp>
#include <asio/post.hpp>
#include <asio/strand.hpp>
#include <asio/thread_pool.hpp>

#include <chrono>
#include <cstddef>
#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <utility>

#include "base/error.h"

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

  /// Asked by an interruptible wait whether to give up; true cancels the task.
  using InterruptionCheck = std::function<bool()>;

  /// Longest time an interruptible wait goes without asking its check.
  static constexpr std::chrono::milliseconds kInterruptionSlice{100};

  /// Runs `task` on the workers and blocks the calling thread until it
  /// completes. Must not be called from a worker: with every worker parked
  /// in this call nothing would be left to finish the task.
  template <typename T>
  Result<T> BlockOn(asio::awaitable<Result<T>> task) {
    return BlockOn(std::move(task), InterruptionCheck());
  }

  /// As above, but the wait wakes at least every `kInterruptionSlice` to
  /// ask `interrupted`. Once it answers true the task receives terminal
  /// cancellation, and the call still waits for the task to wind down, so
  /// that nothing of it is left running (its sockets closed, its timers
  /// gone) when the call returns. The result is then whatever the task
  /// ended with, normally an error; the caller knows it asked to stop.
  template <typename T>
  Result<T> BlockOn(asio::awaitable<Result<T>> task, const InterruptionCheck& interrupted);

 private:
  explicit AsyncRuntime(std::size_t worker_count);

  static CoreError CalledFromWorker();
  static CoreError Escaped(std::exception_ptr failure);

  std::size_t worker_count_;
  asio::thread_pool pool_;
};

template <typename T>
Result<T> AsyncRuntime::BlockOn(asio::awaitable<Result<T>> task, const InterruptionCheck& interrupted) {
  if (pool_.get_executor().running_in_this_thread()) return Fail(CalledFromWorker());
  try {
    // The task runs on a strand, and the cancellation is emitted on that
    // same strand: a cancellation slot may only be used from the thread of
    // execution whose operations it cancels.
    auto strand = asio::make_strand(pool_.get_executor());
    auto cancellation = std::make_shared<asio::cancellation_signal>();
    auto completion = std::make_shared<std::promise<Result<T>>>();
    std::future<Result<T>> outcome = completion->get_future();
    asio::co_spawn(strand, std::move(task),
                   asio::bind_cancellation_slot(
                       cancellation->slot(), [completion](std::exception_ptr failure, Result<T> result) {
                         if (failure) {
                           completion->set_value(Fail(Escaped(failure)));
                         } else {
                           completion->set_value(std::move(result));
                         }
                       }));
    if (interrupted) {
      while (outcome.wait_for(kInterruptionSlice) != std::future_status::ready) {
        if (!interrupted()) continue;
        asio::post(strand, [cancellation] { cancellation->emit(asio::cancellation_type::terminal); });
        break;
      }
    }
    return outcome.get();
  } catch (...) {
    // Only resource exhaustion (a frame or thread primitive that cannot be
    // allocated) lands here; it is reported like any other failure.
    return Fail(Escaped(std::current_exception()));
  }
}

}  // namespace zelnora
