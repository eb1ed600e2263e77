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

/// What the mirrors gave: the first payload that arrived, or the locations
/// that answered they have no such file.
struct MirrorSearch {
  std::optional<MirrorPayload> payload;
  /// Every mirror the transport reaches said the file does not exist.
  bool all_missing = true;
  std::vector<std::string> missing_at;
};

// A line of the log of the fetch: always a notice, on standard error only
// when the caller asked for progress.
void Announce(const ContingencyInputs& inputs, std::string_view line) {
  if (inputs.options.progress_lines) WriteProgressLine(line);
  if (line.ends_with('\n')) line.remove_suffix(1);
  inputs.notices.push_back({NoticeKind::kProgress, std::string(line)});
}

// Mirrors are tried strictly one after another; a failed download is not
// reported, only the primary failure ever is.
asio::awaitable<MirrorSearch> DownloadFirstAnsweringMirror(const ContingencyInputs& inputs) {
  MirrorSearch search;
  const std::size_t count = inputs.mirror_urls.size();
  for (std::size_t index = 0; index < count; ++index) {
    const std::string& url = inputs.mirror_urls[index];
    Announce(inputs, MirrorAttemptLine(index + 1, count, inputs.request.source_id, url));
    Result<transport::Payload> payload = co_await inputs.infrastructure.transport->download(url);
    if (payload) {
      search.payload = MirrorPayload{url, std::move(*payload), std::chrono::system_clock::now()};
      co_return search;
    }
    // A location the transport cannot retrieve says nothing about the file.
    if (!inputs.infrastructure.transport->Reaches(url)) continue;
    if (payload.error().kind() == ErrorKind::kNotFound) {
      search.missing_at.push_back(url);
    } else {
      search.all_missing = false;
    }
  }
  co_return search;
}

// The mirror's file goes through the source's own decoding, so every path
// of a fetch yields the source's canonical schema.
asio::awaitable<Result<ContingencyData>> ServeMirrorPayload(const ContingencyInputs& inputs, MirrorPayload mirror,
                                                    ProvenanceTrail& trail) {
  Announce(inputs, kMirrorConnectedLine);
  trail.AddDownload({mirror.url, Sha256Hex(mirror.bytes), mirror.completed_at, mirror.bytes.size()},
                    "mirror_download");
  Result<sources::DecodedPayload> decoded = inputs.source.decode_payload(mirror.bytes, inputs.request, inputs.infrastructure);
  if (!decoded) co_return Fail(std::move(decoded.error()));
  trail.AddSteps(decoded->steps);

  // The primary server may have recovered meanwhile; its data is preferred
  // over the mirror's copy, which can lag behind.
  Result<sources::SourceFetch> second = co_await inputs.source.fetch(inputs.request, inputs.infrastructure);
  if (!second) co_return ContingencyData{std::move(decoded->batches)};
  trail.AddSourceFetch(*second);
  co_return ContingencyData{std::move(second->batches)};
}

std::string_view FileNameOf(std::string_view url) {
  const auto slash = url.rfind('/');
  return slash == std::string_view::npos ? url : url.substr(slash + 1);
}

// Nobody has the file: retrying cannot help, the request must change.
CoreError NothingPublished(const ContingencyInputs& inputs, const MirrorSearch& mirrors) {
  std::string places = inputs.primary_url;
  for (const std::string& url : mirrors.missing_at) places += fmt::format(", {}", url);
  return CoreError::NotFound(fmt::format(
      "nenhum servidor tem o arquivo {} da fonte '{}' (procurado em: {}).\nDetalhes técnicos: {}\n"
      "Sugestão: confira a UF, o ano, o mês e os filtros (por exemplo o agravo) pedidos; arquivos recentes podem "
      "ainda não ter sido publicados.",
      FileNameOf(inputs.primary_url), inputs.request.source_id, places, inputs.primary_error.Display()));
}

Result<ContingencyData> ServeCachedSnapshot(const ContingencyInputs& inputs, const MirrorSearch& mirrors,
                                            ProvenanceTrail& trail) {
  const std::string& source_id = inputs.request.source_id;
  const bool nothing_published = mirrors.all_missing && inputs.primary_error.kind() == ErrorKind::kNotFound;
  const bool cached = UsesSnapshotCache(inputs.request, inputs.options);
  std::optional<std::shared_ptr<arrow::RecordBatch>> snapshot;
  if (cached) {
    Result<std::optional<std::shared_ptr<arrow::RecordBatch>>> loaded = LoadCachedSnapshot(
        inputs.request, inputs.source, inputs.options, inputs.primary_error, trail, inputs.notices);
    if (!loaded) return Fail(std::move(loaded.error()));
    snapshot = std::move(*loaded);
  }
  if (snapshot) {
    Announce(inputs, CacheServedLine(source_id, inputs.primary_error.Display()));
    return ContingencyData{{std::move(*snapshot)}, true};
  }
  if (nothing_published) return Fail(NothingPublished(inputs, mirrors));
  // A server that answered with a damaged file, or a step that failed on
  // this machine, is not an unavailable source: its own error says what
  // happened.
  // (The primary server lacking the file while a mirror could not be asked
  // is still a source that may serve it later.)
  const ErrorKind primary_kind = inputs.primary_error.kind();
  if (primary_kind != ErrorKind::kTransport && primary_kind != ErrorKind::kNotFound) {
    return Fail(inputs.primary_error);
  }
  if (!inputs.infrastructure.transport->Reaches(inputs.primary_url)) {
    return Fail(CoreError::Degraded(fmt::format(
        "a fonte '{}' é publicada em {}, que o Zelnora ainda não baixa (o transporte fala apenas FTP){}.\n"
        "Sugestão: baixe o arquivo por outro meio; com cache_dir, uma cópia já guardada deste mesmo pedido é "
        "servida.",
        source_id, inputs.primary_url, cached ? " e o cache local não tem cópia deste pedido" : "")));
  }
  return Fail(CoreError::Degraded(fmt::format(
      "nenhum servidor entregou os dados de '{}'{}.\nDetalhes técnicos: {}\n"
      "Sugestão: verifique a conexão com a internet ou tente mais tarde; os servidores do DATASUS e dos demais "
      "órgãos costumam ficar instáveis por algumas horas.",
      source_id, cached ? " e o cache local não tem cópia deste pedido" : " e não há cache local configurado",
      inputs.primary_error.Display())));
}

}  // namespace

asio::awaitable<Result<ContingencyData>> RunContingencyChain(ContingencyInputs inputs, ProvenanceTrail& trail) {
  MirrorSearch mirrors = co_await DownloadFirstAnsweringMirror(inputs);
  if (mirrors.payload) co_return co_await ServeMirrorPayload(inputs, std::move(*mirrors.payload), trail);
  co_return ServeCachedSnapshot(inputs, mirrors, trail);
}

}  // namespace zelnora
