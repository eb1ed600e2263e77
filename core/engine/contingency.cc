#include "engine/contingency.h"

#include <fmt/format.h>

#include <chrono>
#include <optional>
#include <utility>

#include "base/sha256.h"
#include "engine/progress_lines.h"
#include "engine/snapshot_cache.h"

namespace zelnora {
namespace {

struct MirrorPayload {
  std::string url;
  transport::Payload bytes;
  UtcTime completed_at;
};

// Mirrors are tried strictly one after another; a failed download is not
// reported, only the primary failure ever is.
asio::awaitable<std::optional<MirrorPayload>> DownloadFirstAnsweringMirror(const ContingencyInputs& inputs) {
  const std::size_t count = inputs.mirror_urls.size();
  for (std::size_t index = 0; index < count; ++index) {
    const std::string& url = inputs.mirror_urls[index];
    WriteProgressLine(MirrorAttemptLine(index + 1, count, inputs.request.source_id, url));
    Result<transport::Payload> payload = co_await inputs.infrastructure.transport->download(url);
    if (payload) co_return MirrorPayload{url, std::move(*payload), std::chrono::system_clock::now()};
  }
  co_return std::nullopt;
}

// The mirror's file goes through the source's own decoding, so every path
// of a fetch yields the source's canonical schema.
asio::awaitable<Result<ContingencyData>> ServeMirrorPayload(const ContingencyInputs& inputs, MirrorPayload mirror,
                                                    ProvenanceTrail& trail) {
  WriteProgressLine(kMirrorConnectedLine);
  trail.AddDownload({mirror.url, Sha256Hex(mirror.bytes), mirror.completed_at, mirror.bytes.size()},
                    "mirror_download");
  Result<sources::DecodedPayload> decoded = inputs.source.decode_payload(mirror.bytes, inputs.infrastructure);
  if (!decoded) co_return Fail(std::move(decoded.error()));
  trail.AddSteps(decoded->steps);

  // The primary server may have recovered meanwhile; its data is preferred
  // over the mirror's copy, which can lag behind.
  Result<sources::SourceFetch> second = co_await inputs.source.fetch(inputs.request, inputs.infrastructure);
  if (!second) co_return ContingencyData{std::move(decoded->batches)};
  trail.AddSourceFetch(*second);
  co_return ContingencyData{std::move(second->batches)};
}

Result<ContingencyData> ServeCachedSnapshot(const ContingencyInputs& inputs, ProvenanceTrail& trail) {
  const std::string& source_id = inputs.request.source_id;
  if (!inputs.options.use_cache || !inputs.options.cache_root) {
    return Fail(CoreError::Degraded(fmt::format(
        "A fonte oficial '{}' está temporariamente inacessível nos servidores remotos.\nDetalhes técnicos: {}\n"
        "Sugestão: O serviço governamental pode estar instável. Tente novamente em alguns instantes.",
        source_id, inputs.primary_error.Display())));
  }
  Result<std::optional<std::shared_ptr<arrow::RecordBatch>>> snapshot = LoadCachedSnapshot(
      inputs.request, inputs.source, inputs.options, inputs.primary_error, trail, inputs.notices);
  if (!snapshot) return Fail(std::move(snapshot.error()));
  if (!*snapshot) {
    return Fail(CoreError::Degraded(fmt::format(
        "A fonte oficial '{}' está temporariamente inacessível e não há snapshot no cache local.\n"
        "Detalhes técnicos: {}\nSugestão: Verifique sua conexão à internet ou aguarde o restabelecimento do "
        "serviço do DATASUS/órgão emissor.",
        source_id, inputs.primary_error.Display())));
  }
  WriteProgressLine(CacheServedLine(source_id));
  return ContingencyData{{std::move(**snapshot)}, true};
}

}  // namespace

asio::awaitable<Result<ContingencyData>> RunContingencyChain(ContingencyInputs inputs, ProvenanceTrail& trail) {
  std::optional<MirrorPayload> mirror = co_await DownloadFirstAnsweringMirror(inputs);
  if (mirror) co_return co_await ServeMirrorPayload(inputs, std::move(*mirror), trail);
  co_return ServeCachedSnapshot(inputs, trail);
}

}  // namespace zelnora
