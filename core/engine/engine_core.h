#pragma once

#include <memory>

#include "engine/fetch_pipeline.h"
#include "io/transport/download_progress.h"

namespace zelnora {

/// The engine state of every entry point: the catalog's sources and the
/// FTP transport, DATASUS's primary server by default; with
/// `progress_lines`, each download shows one line on standard error.
std::shared_ptr<const EngineCore> MakeEngineCore(bool progress_lines);

/// The same, with every download told to `observer`.
std::shared_ptr<const EngineCore> MakeEngineCore(transport::DownloadObserver observer);

}  // namespace zelnora
