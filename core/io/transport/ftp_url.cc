#include "io/transport/ftp_url.h"

namespace zelnora::transport {

Result<FtpLocation> ParseFtpUrl(std::string_view url, std::string_view default_host) {
  if (url.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos) {
    return Fail(CoreError::Transport(
        "URL recusada: contém caracteres de controle (CR, LF ou NUL), que poderiam injetar comandos no servidor FTP"));
  }
  constexpr std::string_view kScheme = "ftp://";
  std::string_view rest = url;
  if (rest.starts_with(kScheme)) rest.remove_prefix(kScheme.size());

  std::string_view host;
  std::string_view path = rest;
  if (const auto slash = rest.find('/'); slash != std::string_view::npos) {
    host = rest.substr(0, slash);
    path = rest.substr(slash);
  }
  if (host.empty()) host = default_host;
  const auto first_kept = path.find_first_not_of('/');
  path = first_kept == std::string_view::npos ? std::string_view() : path.substr(first_kept);
  return FtpLocation{std::string(host), std::string(path)};
}

}  // namespace zelnora::transport
