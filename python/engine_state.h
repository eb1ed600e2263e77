#pragma once

#include <memory>
#include <optional>
#include <string>

#include "engine/fetch_pipeline.h"
#include "io/async_runtime.h"

namespace zelnora::python {

/// The native value of an `Engine`: the engine state shared with running
/// fetches, the runtime that drives them the snapshot directory of the
/// engine's fetches, if it was given one, and whether progress is shown. Immutable once built.
struct EngineState {
  std::shared_ptr<const EngineCore> core;
  std::shared_ptr<AsyncRuntime> runtime;
  std::optional<std::string> cache_dir;
  /// Progress lines (downloads, the contingency path) go to standard error.
  bool progress = false;
};

}  // namespace zelnora::python
