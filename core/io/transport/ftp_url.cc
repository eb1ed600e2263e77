/*
 * Turns a download URL into the host and path an FTP client needs. SchemeOf picks out a
 * well-formed scheme, and IsFtpScheme accepts only ftp in any case. ParseFtpUrl refuses control
 * characters and foreign schemes before splitting what remains at its first slash.
 */
#include "io/transport/ftp_url.h"

#include <fmt/format.h>

#include <algorithm>

#include "base/ascii.h"

namespace zelnora::transport {

bool IsFtpScheme(std::string_view scheme) {
  // Schemes are case-insensitive (RFC 3986, 3.1).
  return scheme.size() == 3 && AsciiUpper(scheme[0]) == 'F' && AsciiUpper(scheme[1]) == 'T' &&
         AsciiUpper(scheme[2]) == 'P';
}

std::string_view SchemeOf(std::string_view url) {
  const auto separator = url.find("://");
  if (separator == std::string_view::npos || separator == 0) return {};
  const std::string_view scheme = url.substr(0, separator);
  // RFC 3986: a letter, then letters, digits, "+", "-" or ".".
  const bool valid = IsAsciiLetter(scheme.front()) && std::ranges::all_of(scheme, [](char c) {
    return IsAsciiLetter(c) || IsAsciiDigit(c) || c == '+' || c == '-' || c == '.';
  });
  return valid ? scheme : std::string_view();
}

Result<FtpLocation> ParseFtpUrl(std::string_view url, std::string_view default_host) {
  // The explicit length 3 keeps the NUL in the set; built from the literal alone, the view would
  // stop at the NUL and look only for CR and LF.
  if (url.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos) {
    return Fail(CoreError::Transport(
        "URL recusada: contém caracteres de controle (CR, LF ou NUL), que poderiam injetar comandos no servidor FTP"));
  }
  const std::string_view scheme = SchemeOf(url);
  if (!scheme.empty() && !IsFtpScheme(scheme)) {
    return Fail(CoreError::Transport(
        fmt::format("o transporte fala apenas FTP; a localização {} usa o protocolo '{}'", url, scheme)));
  }
  std::string_view rest = url;
  if (!scheme.empty()) rest.remove_prefix(scheme.size() + std::string_view("://").size());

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
