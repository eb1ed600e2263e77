/*
 * Links fetches to the on-disk HiveParquetStore. StoreFetchedSnapshot writes the batches of a
 * successful fetch, and LoadCachedSnapshot reads the newest matching snapshot back when fetching
 * failed. Both build their key with SnapshotKeyOf, so a snapshot stored for one request is found
 * by an equal request. Store warnings are turned into kCache notices, and each outcome is recorded
 * as a step or entry in the provenance trail.
 */
#include "engine/snapshot_cache.h"

#include <fmt/format.h>

#include <chrono>
#include <utility>

#include "base/rfc3339.h"
#include "base/unicode_text.h"
#include "base/uuid.h"
#include "io/cache/hive_parquet_store.h"

namespace zelnora {
namespace {

// Each warning becomes its own kCache notice, kept in the order the store gave them.
void AddCacheNotices(const CacheWarnings& warnings, std::vector<FetchNotice>& notices) {
  for (const std::string& warning : warnings) notices.push_back({NoticeKind::kCache, warning});
}

// Copies location, hash, completion time and size of each download, so the stored snapshot carries
// the origins of its data.
std::vector<SnapshotDownload> SnapshotDownloads(const std::vector<sources::DownloadedFile>& files) {
  std::vector<SnapshotDownload> downloads;
  for (const sources::DownloadedFile& file : files) {
    downloads.push_back({file.location, file.sha256, file.completed_at, file.size_bytes});
  }
  return downloads;
}

}  // namespace

// An absent jurisdiction keys as "BR", and any given one is upper-cased with Unicode rules. A
// request without a jurisdiction and one naming "br" therefore share a snapshot.
SnapshotKey SnapshotKeyOf(const FetchRequest& request) {
  return SnapshotKey{request.source_id, request.jurisdiction ? ToUpperUnicode(*request.jurisdiction) : "BR",
                     request.year, request.month, request.extra_filters};
}

// All three must hold: the cache is enabled, a root is set, and municipality codes are harmonised.
bool UsesSnapshotCache(const FetchRequest& request, const FetchOptions& options) {
  return options.use_cache && options.cache_root && request.harmonize_ibge;
}

void StoreFetchedSnapshot(const std::vector<std::shared_ptr<arrow::RecordBatch>>& batches,
                          const FetchRequest& request, const sources::DataSource& source, const FetchOptions& options,
                          ProvenanceTrail& trail, std::vector<FetchNotice>& notices) {
  // When the cache is not in use, returns at once with no notices and no trail step.
  if (!UsesSnapshotCache(request, options)) return;
  const SnapshotKey key = SnapshotKeyOf(request);
  CacheWarnings warnings;
  Result<HiveParquetStore> store = HiveParquetStore::Open(*options.cache_root);
  // An Open failure is folded into the same Result, so one path reports both kinds of failure.
  // Warnings are added before the failure notice.
  Result<StoredSnapshot> stored =
      store ? store->StoreSnapshot(key, source.schema(), batches, SnapshotDownloads(trail.data_origins()), warnings)
            : Fail(std::move(store.error()));
  AddCacheNotices(warnings, notices);
  // A failed store ends as a notice only; the trail gets no snapshot step.
  if (!stored) {
    notices.push_back({NoticeKind::kCache,
                       fmt::format("O snapshot de {} não foi gravado no cache: {}. Os dados baixados foram entregues "
                                   "mesmo assim; verifique o espaço livre e as permissões da pasta do cache.",
                                   DescribeSnapshotKey(key), stored.error().message())});
    return;
  }
  const SnapshotRecord& record = stored->record;
  if (stored->unchanged) {
    // The download brought exactly the data already cached: the existing
    // snapshot stands for it and no copy is added.
    trail.AddStep("snapshot_unchanged", {{"snapshot_id", FormatUuid(record.snapshot_id)},
                                         {"file_path", record.file_path},
                                         {"sha256_parquet", record.sha256_parquet},
                                         {"created_at", FormatRfc3339(record.created_at)}});
    return;
  }
  // Recorded only for a snapshot actually written, together with its row count.
  trail.AddStep("snapshot_store", {{"snapshot_id", FormatUuid(record.snapshot_id)},
                                   {"file_path", record.file_path},
                                   {"sha256_parquet", record.sha256_parquet},
                                   {"num_rows", record.num_rows}});
}

Result<std::optional<std::shared_ptr<arrow::RecordBatch>>> LoadCachedSnapshot(
    const FetchRequest& request, const sources::DataSource& source, const FetchOptions& options,
    const CoreError& primary_error, ProvenanceTrail& trail, std::vector<FetchNotice>& notices) {
  // Dereferences options.cache_root without checking it, so callers must only get here with a
  // cache root set.
  Result<HiveParquetStore> store = HiveParquetStore::Open(*options.cache_root);
  if (!store) return Fail(std::move(store.error()));
  const SnapshotKey key = SnapshotKeyOf(request);
  CacheWarnings warnings;
  std::optional<CachedSnapshot> snapshot =
      store->LoadLatestSnapshot(key, *source.schema(), std::chrono::system_clock::now(), warnings);
  AddCacheNotices(warnings, notices);
  // No usable snapshot gives an empty optional rather than an error; any warnings have already
  // been added as notices.
  if (!snapshot) return std::nullopt;
  notices.push_back(
      {NoticeKind::kStaleData,
       fmt::format("Dados servidos do cache local: snapshot {} de {}, criado em {}. Nenhum servidor entregou os "
                   "dados: {}. Os dados podem estar desatualizados; repita a busca quando o serviço voltar.",
                   FormatUuid(snapshot->record.snapshot_id), DescribeSnapshotKey(key),
                   FormatRfc3339(snapshot->record.created_at), primary_error.Display())});
  // The trail records the store root and the snapshot record the data came from.
  trail.AddCachedSnapshot(store->root(), snapshot->record);
  return std::optional(std::move(snapshot->batch));
}

}  // namespace zelnora
