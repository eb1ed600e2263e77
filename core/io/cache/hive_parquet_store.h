#pragma once

#include <arrow/type_fwd.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/rfc3339.h"
#include "io/cache/snapshot_catalog.h"
#include "io/cache/snapshot_key.h"

namespace zelnora {

/// A snapshot read back from the cache: its catalog record and its rows.
struct CachedSnapshot {
  SnapshotRecord record;
  std::shared_ptr<arrow::RecordBatch> batch;
};

/// What a store did.
struct StoredSnapshot {
  SnapshotRecord record;
  /// The newest snapshot of the request already held the data of the same
  /// downloads: nothing was written and `record` is that snapshot's.
  bool unchanged = false;
};

/// Texts, in Portuguese, about cache problems that did not stop the
/// operation: a damaged catalog, a snapshot that failed its checks.
using CacheWarnings = std::vector<std::string>;

/// The snapshot cache under one root directory R, one folder per dataset,
/// readable as a Hive-partitioned Parquet dataset:
///
///   R/{DATASET}/uf={UF}/year={YEAR}[/month={M}][/{FILTER}={VALUE}...]/snapshot={ID}/data.parquet
///
/// Each request has its catalog, an append-only file of records (one JSON
/// object a line) under R/{DATASET}/_metadata/requests/, so that storing
/// costs the same however many snapshots the dataset holds.
///
/// Stores into one dataset, from any thread or process, take turns on an
/// advisory lock beside the catalogs. A data file is written in a staging
/// folder, flushed and moved into place before its record is appended, so
/// a reader never meets a record whose file is half written, and whatever
/// an interrupted store left in the staging folder is removed by the next.
class HiveParquetStore {
 public:
  /// A store on `root`, creating the directory and its missing parents.
  static Result<HiveParquetStore> Open(std::filesystem::path root);

  /// Stores `batches` (each with `schema`), in order, as one snapshot of
  /// the request `key`, decoded from `downloads`. When the newest snapshot
  /// of `key` came from downloads with the same digests and still passes
  /// its checks, stores nothing and reports that snapshot as unchanged. A
  /// damaged catalog is moved aside (keeping its readable records in a new
  /// one) with a warning. Fails with `Cache`, naming the path and the cause
  /// in Portuguese, leaving no file of this store behind.
  Result<StoredSnapshot> StoreSnapshot(const SnapshotKey& key, const std::shared_ptr<arrow::Schema>& schema,
                                       const std::vector<std::shared_ptr<arrow::RecordBatch>>& batches,
                                       std::vector<SnapshotDownload> downloads, CacheWarnings& warnings) const;

  /// The newest snapshot of exactly `key` created no later than `instant`
  /// (the later-listed one among equals) that passes its checks: its file
  /// lies inside the root once links are resolved, and its SHA-256, row
  /// count and schema (`expected_schema`) are those recorded. Each
  /// snapshot that fails is skipped with a warning naming it and why, and
  /// the next newest is tried. Nothing when none passes; never writes.
  std::optional<CachedSnapshot> LoadLatestSnapshot(const SnapshotKey& key, const arrow::Schema& expected_schema,
                                                   UtcTime instant, CacheWarnings& warnings) const;

  /// Every readable record of the dataset, oldest first.
  std::vector<SnapshotRecord> ReadCatalog(std::string_view dataset_id) const;

  const std::filesystem::path& root() const noexcept { return root_; }

 private:
  explicit HiveParquetStore(std::filesystem::path root) : root_(std::move(root)) {}

  std::filesystem::path MetadataDirectory(std::string_view dataset_id) const;
  std::filesystem::path CatalogFile(const SnapshotKey& key, const std::filesystem::path& partition) const;

  /// Why `record`'s file cannot be served as data of `expected_schema`, or
  /// nothing; the file's bytes are left in `contents` when it can.
  std::optional<std::string> CheckSnapshotFile(const SnapshotRecord& record, const arrow::Schema& expected_schema,
                                               std::shared_ptr<arrow::Buffer>& contents) const;

  std::filesystem::path root_;
};

}  // namespace zelnora
