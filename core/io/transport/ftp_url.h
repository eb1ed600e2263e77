#pragma once

#include <string>
#include <string_view>

#include "base/error.h"

namespace zelnora::transport {

/// Where an FTP download goes: the server's host name and the file's path
/// as sent after "RETR /" (leading slashes removed).
struct FtpLocation {
  std::string host;
  std::string retr_path;
};

/// Splits a download URL into host and path. "ftp://" (in any case) is optional; a URL
/// without a host part, or without any '/', falls back to `default_host`.
/// A port written in the URL is not recognised (it stays in the host).
/// A URL of another scheme ("https://...") is refused at once: no FTP
/// server could answer it, so trying would only cost the retries.
/// URLs holding CR, LF or NUL are refused: their path would be sent on the
/// control connection and could smuggle extra commands to the server.
Result<FtpLocation> ParseFtpUrl(std::string_view url, std::string_view default_host);

/// The scheme `url` names before "://", as written, or empty when it names
/// none.
std::string_view SchemeOf(std::string_view url);

/// True for "ftp" in any letter case.
bool IsFtpScheme(std::string_view scheme);

}  // namespace zelnora::transport
