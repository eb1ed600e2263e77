#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/rfc3339.h"
#include "base/uuid.h"
#include "io/cache/snapshot_key.h"

namespace zelnora {

/// A file the data of a snapshot was downloaded from, as its first fetch
/// recorded it: the manifest of a fetch served from the snapshot lists it.
struct SnapshotDownload {
  std::string uri;
  /// SHA-256 of the downloaded bytes, 64 lower-case hexadecimal digits.
  std::string sha256;
  UtcTime retrieved_at;
  std::uint64_t bytes = 0;

  bool operator==(const SnapshotDownload&) const = default;
};

/// One snapshot as the catalog lists it.
struct SnapshotRecord {
  Uuid snapshot_id{};
  /// The request the snapshot answers; `key.dataset_id` names the source.
  SnapshotKey key;
  /// When the record was made, after the data file was in place.
  UtcTime created_at;
  std::uint64_t num_rows = 0;
  /// The data file relative to the cache root.
  std::string file_path;
  /// SHA-256 of the whole data file, 64 lower-case hexadecimal digits.
  std::string sha256_parquet;
  /// The downloads the stored batches were decoded from, in order.
  std::vector<SnapshotDownload> downloads;
};

/// The record as one line of JSON (no line feed): "snapshot_id",
/// "dataset_id", "uf", "year", "month" (null when absent), "filters",
/// "created_at", "num_rows", "file_path", "sha256_parquet", "downloads".
std::string SerializeRecord(const SnapshotRecord& record);

/// The record written in `text`. Whitespace and key order are free and
/// unknown keys are ignored; malformed JSON, a missing or duplicated key or
/// a value of the wrong form fails with `Decoding`
/// "Erro ao desserializar catálogo: {}".
Result<SnapshotRecord> ParseRecord(std::string_view text);

/// What a catalog file holds: its records in append order, and a note for
/// each line that is not a record. A last line without its line feed is
/// the torn end of an interrupted append, neither a record nor damage.
struct CatalogContents {
  std::vector<SnapshotRecord> records;
  std::vector<std::string> damage;
};

/// The records of a catalog file's `text`, one per line.
CatalogContents ParseCatalogLines(std::string_view text);

}  // namespace zelnora
