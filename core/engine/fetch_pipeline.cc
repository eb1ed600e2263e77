#include "engine/fetch_pipeline.h"

#include <arrow/record_batch.h>
#include <arrow/type.h>
#include <asio/this_coro.hpp>

#include <optional>
#include <string_view>
#include <utility>

#include "engine/csap_admissions.h"
#include "engine/contingency.h"
#include "io/cache/hive_parquet_store.h"
#include "engine/jurisdiction_check.h"
#include "engine/provenance_trail.h"
#include "base/uuid.h"
#include "engine/h3_column.h"

namespace zelnora {
namespace {

using Batches = std::vector<std::shared_ptr<arrow::RecordBatch>>;

// A cancelled fetch must stop before it writes anything: the pending
// download sees the cancellation itself, but a source that completes in
// the same instant would otherwise carry the fetch on to the cache.
asio::awaitable<bool> Cancelled() {
  const asio::cancellation_state state = co_await asio::this_coro::cancellation_state;
  co_return state.cancelled() != asio::cancellation_type::none;
}

CoreError CancelledError() { return CoreError::Transport("busca cancelada antes de concluir"); }

Status AssignH3Cells(Batches& batches, const FetchOptions& options, ProvenanceTrail& trail) {
  if (!options.coordinate_columns || !options.assign_h3) return {};
  const auto& [latitude, longitude] = *options.coordinate_columns;
  for (auto& batch : batches) {
    Result<std::shared_ptr<arrow::RecordBatch>> assigned =
        h3::AssignCellColumn(batch, latitude, longitude, *options.assign_h3);
    if (!assigned) return Fail(std::move(assigned.error()));
    batch = std::move(*assigned);
  }
  trail.AddStep("h3_assign",
                {{"latitude_column", latitude}, {"longitude_column", longitude}, {"resolution", *options.assign_h3}});
  return {};
}

// Every batch that has a main-diagnosis column, as the CSAP evaluation finds
// it, gets the CSAP columns; the step names the column it read.
Status EnrichCsap(Batches& batches, const FetchOptions& options, ProvenanceTrail& trail) {
  if (!options.enrich_csap) return {};
  std::optional<std::string_view> diagnosis_column;
  std::size_t enriched_count = 0;
  for (auto& batch : batches) {
    const std::optional<std::string_view> column = csap::DiagnosisColumnName(*batch->schema());
    if (!column) continue;
    Result<std::shared_ptr<arrow::RecordBatch>> enriched = csap::EnrichWithCsap(*batch);
    if (!enriched) return Fail(std::move(enriched.error()));
    batch = std::move(*enriched);
    if (!diagnosis_column) diagnosis_column = column;
    ++enriched_count;
  }
  if (diagnosis_column) {
    trail.AddStep("csap_enrich", {{"diagnosis_column", *diagnosis_column}, {"batches", enriched_count}});
  }
  return {};
}

Status StoreSnapshots(const Batches& batches, const FetchRequest& request, const FetchOptions& options,
                      ProvenanceTrail& trail) {
  if (!options.use_cache || !options.cache_root) return {};
  Result<HiveParquetStore> store = HiveParquetStore::Open(*options.cache_root);
  if (!store) return Fail(std::move(store.error()));
  for (const auto& batch : batches) {
    Result<SnapshotRecord> record = store->StoreSnapshot(request.source_id, request.jurisdiction, request.year, *batch);
    if (!record) return Fail(std::move(record.error()));
    trail.AddStep("snapshot_store", {{"snapshot_id", FormatUuid(record->snapshot_id)},
                                     {"file_path", record->file_path},
                                     {"sha256_parquet", record->sha256_parquet},
                                     {"num_rows", record->num_rows}});
  }
  return {};
}

}  // namespace

asio::awaitable<Result<FetchOutcome>> RunFetch(std::shared_ptr<const EngineCore> core, FetchRequest request,
                                               FetchOptions options) {
  Result<std::shared_ptr<const sources::DataSource>> found = core->registry.Find(request.source_id);
  if (!found) co_return Fail(std::move(found.error()));
  const sources::DataSource& source = **found;
  // The jurisdiction names a cache directory; it is refused for every fetch,
  // cached or not, before anything touches the network or the disk.
  if (Status valid = CheckJurisdiction(request.jurisdiction); !valid) co_return Fail(std::move(valid.error()));
  // A source that cannot name its primary location cannot be served by a
  // mirror or the cache either: the request itself is wrong.
  if (Result<std::string> primary_url = source.primary_url(request); !primary_url) {
    co_return Fail(std::move(primary_url.error()));
  }
  const std::vector<std::string> mirror_urls = source.mirror_urls(request);

  ProvenanceTrail trail;
  Batches batches;
  Result<sources::SourceFetch> fetched = co_await source.fetch(request, core->infrastructure);
  if (co_await Cancelled()) co_return Fail(CancelledError());
  if (fetched) {
    trail.AddSourceFetch(*fetched);
    batches = std::move(fetched->batches);
  } else {
    Result<Batches> served = co_await RunContingencyChain(
        {source, core->infrastructure, request, options, mirror_urls, fetched.error()}, trail);
    if (co_await Cancelled()) co_return Fail(CancelledError());
    if (!served) co_return Fail(std::move(served.error()));
    batches = std::move(*served);
  }

  if (Status assigned = AssignH3Cells(batches, options, trail); !assigned) co_return Fail(std::move(assigned.error()));
  if (Status enriched = EnrichCsap(batches, options, trail); !enriched) co_return Fail(std::move(enriched.error()));
  if (Status stored = StoreSnapshots(batches, request, options, trail); !stored) {
    co_return Fail(std::move(stored.error()));
  }
  Result<FairManifest> manifest = std::move(trail).ToManifest();
  if (!manifest) co_return Fail(std::move(manifest.error()));
  co_return FetchOutcome{std::move(batches), std::move(*manifest)};
}

}  // namespace zelnora
