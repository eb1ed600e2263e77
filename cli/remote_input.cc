#include "remote_input.h"

#include <algorithm>
#include <charconv>
#include <string>

#include "io/async_runtime.h"
#include "io/transport/ftp_transport.h"
#include "sources/hosts.h"

namespace zelnora::cli {
namespace {

constexpr std::string_view kScheme = "ftp://";

// Takes a ":port" off the host part of `url`, if there is one. A URL
// without a host names the primary DATASUS server, as in the engine.
transport::FtpSettings SettingsFor(std::string& url) {
  transport::FtpSettings settings;
  settings.default_host = sources::hosts::kDatasusFtp;
  const std::size_t host_start = kScheme.size();
  const std::size_t host_end = std::min(url.find('/', host_start), url.size());
  const std::size_t colon = url.rfind(':', host_end);
  if (colon == std::string::npos || colon < host_start) return settings;
  std::uint16_t port = 0;
  const char* first = url.data() + colon + 1;
  const char* last = url.data() + host_end;
  const auto [end, error] = std::from_chars(first, last, port);
  if (first == last || error != std::errc() || end != last || port == 0) return settings;
  settings.port = port;
  url.erase(colon, host_end - colon);
  return settings;
}

}  // namespace

bool IsFtpUrl(std::string_view input) { return input.starts_with(kScheme); }

Status StreamInput(std::string_view url, transport::PayloadSink& sink) {
  std::string location(url);
  const transport::FtpTransport transport(SettingsFor(location));
  auto runtime = AsyncRuntime::Start();
  if (!runtime) return Fail(runtime.error());
  return (*runtime)->BlockOn(transport.download_to(location, sink));
}

}  // namespace zelnora::cli
