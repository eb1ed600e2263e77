#include "io/transport/ftp_failure.h"

#include <fmt/format.h>

#include <utility>

namespace zelnora::transport {
namespace {

constexpr std::string_view kRetrRefusedLead = "Servidor FTP rejeitou comando RETR /";
constexpr std::string_view kReplyCodeLead = " (código ";
// RFC 959: "Requested action not taken. File unavailable (e.g., file not found, no access)."
constexpr std::uint16_t kFileUnavailable = 550;

}  // namespace

CoreError RetrRefused(std::string_view retr_path, std::uint16_t code, std::string_view reply_text) {
  return CoreError::Transport(
      fmt::format("{}{}{}{}): {}", kRetrRefusedLead, retr_path, kReplyCodeLead, code, reply_text));
}

CoreError AttemptsExhausted(std::string last_failure) { return CoreError::Transport(std::move(last_failure)); }

bool IsFileNotFound(const CoreError& error) {
  if (error.kind() != ErrorKind::kTransport) return false;
  std::string_view text = error.message();
  // The message is the last attempt's display text, prefix included.
  const std::string_view attempt_prefix = DisplayPrefix(ErrorKind::kTransport);
  if (!text.starts_with(attempt_prefix)) return false;
  text.remove_prefix(attempt_prefix.size());
  if (!text.starts_with(kRetrRefusedLead)) return false;
  // The code follows the path, which comes before the quoted reply, so the
  // first code lead is the transport's own.
  const auto code_at = text.find(kReplyCodeLead);
  if (code_at == std::string_view::npos) return false;
  return text.substr(code_at + kReplyCodeLead.size()).starts_with(fmt::format("{})", kFileUnavailable));
}

}  // namespace zelnora::transport
