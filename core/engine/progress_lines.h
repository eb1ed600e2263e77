#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace zelnora {

// The lines the contingency chain prints on standard error, each announcing
// the action that follows it.

/// "ℹ ..." before mirror `index` of `count` is downloaded.
std::string MirrorAttemptLine(std::size_t index, std::size_t count, std::string_view source_id,
                              std::string_view mirror_url);

/// "✓ ..." once a mirror's payload has arrived, before it is decoded.
inline constexpr std::string_view kMirrorConnectedLine =
    "✓ [Zelnora] Espelho conectado com sucesso. Descomprimindo e decodificando payload...\n";

/// "⚠ ..." when a cached snapshot is about to be served because no server
/// delivered the data; `cause` is the display text of the primary failure.
std::string CacheServedLine(std::string_view source_id, std::string_view cause);

/// Writes `line` to standard error with a single write where the system
/// allows, so that lines of concurrent fetches never interleave mid-line.
void WriteProgressLine(std::string_view line);

}  // namespace zelnora
