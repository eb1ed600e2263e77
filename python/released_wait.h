#pragma once

#include <asio/awaitable.hpp>

#include <utility>

#include "base/error.h"
#include "io/async_runtime.h"
#include "python_api.h"

namespace zelnora::python {

/// Runs `task` on the engine's runtime and waits for it with the
/// interpreter lock released, so that other Python threads run meanwhile
/// and fetches from several threads overlap. The lock is taken again only
/// to run Python's signal handlers, at every slice of the wait: a handler
/// that raises (Ctrl-C) cancels the task, and the wait then lasts only
/// until the task has wound down. `task` must not touch Python objects.
/// On return the lock is held; a pending exception means the wait was
/// interrupted.
template <typename T>
Result<T> WaitWithLockReleased(AsyncRuntime& runtime, asio::awaitable<Result<T>> task) {
  PyThreadState* released = PyEval_SaveThread();
  Result<T> result = runtime.BlockOn(std::move(task), [&released] {
    PyEval_RestoreThread(released);
    const bool interrupted = PyErr_CheckSignals() != 0;
    released = PyEval_SaveThread();
    return interrupted;
  });
  PyEval_RestoreThread(released);
  return result;
}

}  // namespace zelnora::python
