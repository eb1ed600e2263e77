/*
 * Builds the engine state that every fetch shares: the registry of sources and one FTP transport
 * with a fixed default host and the given download observer.
 */
#include "engine/engine_core.h"

#include <utility>

#include "io/transport/ftp_transport.h"
#include "sources/hosts.h"

namespace zelnora {

std::shared_ptr<const EngineCore> MakeEngineCore(bool progress_lines) {
  // The boolean form only chooses the observer, either progress lines on standard error or a
  // default-constructed one, and then delegates.
  return MakeEngineCore(progress_lines ? transport::ProgressLinesOnStandardError() : transport::DownloadObserver());
}

std::shared_ptr<const EngineCore> MakeEngineCore(transport::DownloadObserver observer) {
  transport::FtpSettings settings;
  settings.default_host = sources::hosts::kDatasusFtp;
  settings.observer = std::move(observer);
  return std::make_shared<const EngineCore>(EngineCore{
      sources::SourceRegistry::Build(),
      sources::Infrastructure{std::make_shared<const transport::FtpTransport>(std::move(settings))},
  });
}

}  // namespace zelnora
