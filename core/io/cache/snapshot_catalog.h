#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/rfc3339.h"
#include "base/uuid.h"

namespace zelnora {

/// One snapshot of a dataset as its catalog lists it.
struct SnapshotRecord {
  Uuid snapshot_id{};
  std::string dataset_id;
  /// Upper-cased jurisdiction, or "BR".
  std::string uf;
  std::int32_t year = 0;
  /// When the record was made, after the data file was written.
  UtcTime created_at;
  std::uint64_t num_rows = 0;
  /// The data file relative to the cache root.
  std::string file_path;
  /// SHA-256 of the whole data file, 64 lower-case hexadecimal digits.
  std::string sha256_parquet;
};

/// The snapshots of one dataset, in the order they were appended.
struct SnapshotCatalog {
  std::vector<SnapshotRecord> snapshots;
};

/// The catalog's file text: two-space indentation, one key per line, the
/// record keys in their fixed order, no line feed after the closing brace.
std::string SerializeCatalog(const SnapshotCatalog& catalog);

/// The catalog written in `text`. Whitespace and key order are free and
/// unknown keys are ignored; malformed JSON, a missing or duplicated key or
/// a value of the wrong form fails with `Decoding`
/// "Erro ao desserializar catálogo: {}".
Result<SnapshotCatalog> ParseCatalog(std::string_view text);

}  // namespace zelnora
