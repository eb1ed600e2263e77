#include <asio/redirect_error.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <system_error>

#include "io/async_runtime.h"

namespace zelnora {
namespace {

using namespace std::chrono_literals;

// Waits on a timer far longer than any test runs; completes with true when
// the wait was cut short, and marks `finished` as its very last act.
asio::awaitable<Result<bool>> LongWait(std::atomic<bool>& finished, std::chrono::milliseconds duration = 60s) {
  asio::steady_timer timer(co_await asio::this_coro::executor, duration);
  std::error_code error;
  co_await timer.async_wait(asio::redirect_error(asio::use_awaitable, error));
  finished = true;
  co_return error == asio::error::operation_aborted;
}

class AsyncRuntimeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto started = AsyncRuntime::Start(2);
    ASSERT_TRUE(started) << started.error().Display();
    runtime_ = std::move(*started);
  }
  std::shared_ptr<AsyncRuntime> runtime_;
};

// The check is asked once per slice; its first "yes" cancels the task, and
// the call returns only once the task has run to its end.
TEST_F(AsyncRuntimeTest, InterruptionCancelsTheTaskAndWaitsForIt) {
  std::atomic<bool> finished = false;
  int checks = 0;
  const auto outcome = runtime_->BlockOn(LongWait(finished), [&checks] { return ++checks == 2; });
  ASSERT_TRUE(outcome) << outcome.error().Display();
  EXPECT_TRUE(*outcome);
  EXPECT_TRUE(finished);
  EXPECT_EQ(checks, 2);
}

TEST_F(AsyncRuntimeTest, UninterruptedTaskCompletesNormally) {
  std::atomic<bool> finished = false;
  int checks = 0;
  const auto outcome = runtime_->BlockOn(LongWait(finished, 250ms), [&checks] {
    ++checks;
    return false;
  });
  ASSERT_TRUE(outcome) << outcome.error().Display();
  EXPECT_FALSE(*outcome);
  EXPECT_GE(checks, 1);
}

// A task that ignores cancellation is still waited for: nothing of it
// outlives the call.
TEST_F(AsyncRuntimeTest, TaskIgnoringCancellationIsAwaitedToTheEnd) {
  std::atomic<bool> finished = false;
  const auto outcome = runtime_->BlockOn(
      [](std::atomic<bool>& done) -> asio::awaitable<Result<int>> {
        co_await asio::this_coro::reset_cancellation_state([](asio::cancellation_type) { return asio::cancellation_type::none; });
        asio::steady_timer timer(co_await asio::this_coro::executor, 300ms);
        std::error_code error;
        co_await timer.async_wait(asio::redirect_error(asio::use_awaitable, error));
        done = true;
        co_return error ? 0 : 7;
      }(finished),
      [] { return true; });
  ASSERT_TRUE(outcome) << outcome.error().Display();
  EXPECT_EQ(*outcome, 7);
  EXPECT_TRUE(finished);
}

}  // namespace
}  // namespace zelnora
