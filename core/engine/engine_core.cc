#include "engine/engine_core.h"

#include <utility>

#include "io/transport/ftp_transport.h"
#include "sources/hosts.h"

namespace zelnora {

std::shared_ptr<const EngineCore> MakeEngineCore(bool progress_lines) {
  transport::FtpSettings settings;
  settings.default_host = sources::hosts::kDatasusFtp;
  if (progress_lines) settings.observer = transport::ProgressLinesOnStandardError();
  return std::make_shared<const EngineCore>(EngineCore{
      sources::SourceRegistry::Build(),
      sources::Infrastructure{std::make_shared<const transport::FtpTransport>(std::move(settings))},
  });
}

}  // namespace zelnora
