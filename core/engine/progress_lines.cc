#include "engine/progress_lines.h"

#include <fmt/format.h>
#include <unistd.h>

#include <cerrno>

namespace zelnora {

std::string MirrorAttemptLine(std::size_t index, std::size_t count, std::string_view source_id,
                              std::string_view mirror_url) {
  return fmt::format("ℹ [Zelnora] Tentando espelho de contingência #{}/{} para '{}': {}\n", index, count, source_id,
                     mirror_url);
}

std::string CacheServedLine(std::string_view source_id, std::string_view cause) {
  return fmt::format("⚠ [Zelnora] Nenhum servidor entregou '{}' ({}). Servindo snapshot local em cache.\n",
                     source_id, cause);
}

void WriteProgressLine(std::string_view line) {
  // Standard error is written through its descriptor, not a buffered
  // stream, so each line leaves in one system call. A failed write is
  // dropped: progress text must never fail a fetch.
  while (!line.empty()) {
    const ssize_t written = ::write(STDERR_FILENO, line.data(), line.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return;
    }
    line.remove_prefix(static_cast<std::size_t>(written));
  }
}

}  // namespace zelnora
