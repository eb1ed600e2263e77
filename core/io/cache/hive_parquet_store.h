#pragma once

#include <arrow/type_fwd.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "base/rfc3339.h"
#include "io/cache/snapshot_catalog.h"

namespace zelnora {

/// A snapshot read back from the cache: its catalog record and its rows.
struct CachedSnapshot {
  SnapshotRecord record;
  std::shared_ptr<arrow::RecordBatch> batch;
};

/// The snapshot cache under one root directory R: each snapshot is one
/// Parquet file at R/uf={UF}/year={YEAR}/snapshot={ID}/data.parquet, and
/// each dataset has its catalog at R/{DATASET}/_metadata/snapshots.json.
///
/// Any number of stores, in any number of threads and processes, may share
/// a root: catalog updates of a dataset are serialised by an advisory lock
/// on a file beside the catalog, and the catalog is replaced atomically, so
/// a reader never sees a torn catalog and no appended record is lost.
class HiveParquetStore {
 public:
  /// A store on `root`, creating the directory and its missing parents.
  static Result<HiveParquetStore> Open(std::filesystem::path root);

  /// Writes `batch` as a new snapshot of (dataset, jurisdiction upper-cased
  /// or "BR", year) and appends its record to the dataset's catalog.
  Result<SnapshotRecord> StoreSnapshot(std::string_view dataset_id, const std::optional<std::string>& jurisdiction,
                                       std::uint16_t year, const arrow::RecordBatch& batch) const;

  /// The newest snapshot of (dataset, jurisdiction, year) created no later
  /// than `instant` (the later-listed one among equals), or nothing.
  Result<std::optional<CachedSnapshot>> LoadLatestSnapshot(std::string_view dataset_id,
                                                           const std::optional<std::string>& jurisdiction,
                                                           std::uint16_t year, UtcTime instant) const;

  /// The dataset's catalog; an empty one when the file does not exist.
  Result<SnapshotCatalog> ReadCatalog(std::string_view dataset_id) const;

  /// Appends `record` to its dataset's catalog under the dataset's lock.
  Status AppendToCatalog(const SnapshotRecord& record) const;

  const std::filesystem::path& root() const noexcept { return root_; }

 private:
  explicit HiveParquetStore(std::filesystem::path root) : root_(std::move(root)) {}

  std::filesystem::path MetadataDirectory(std::string_view dataset_id) const;

  std::filesystem::path root_;
};

}  // namespace zelnora
