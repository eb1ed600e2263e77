#pragma once

#include <memory>
#include <optional>
#include <string>

#include "engine/fetch_pipeline.h"
#include "io/async_runtime.h"

namespace zelnora::python {

/// The native value of an `Engine`: the engine state shared with running
/// fetches, the runtime that drives them and the snapshot directory of the
/// engine's fetches, if it was given one. Immutable once built.
struct EngineState {
  std::shared_ptr<const EngineCore> core;
  std::shared_ptr<AsyncRuntime> runtime;
  std::optional<std::string> cache_dir;
};

}  // namespace zelnora::python
