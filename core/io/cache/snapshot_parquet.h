#pragma once

#include <arrow/type_fwd.h>

#include <filesystem>
#include <memory>

#include "base/error.h"

namespace zelnora {

/// Writes `batch` as the Parquet file `path` (created or truncated),
/// uncompressed, with the snapshot cache's page and row-group limits, and
/// closes it so that the footer is on disk. Fails with `Io` when the file
/// cannot be created, written or closed, and with `Decoding` when the
/// writer rejects the batch.
Status WriteSnapshotParquet(const std::filesystem::path& path, const arrow::RecordBatch& batch);

/// Every row of the Parquet file `path`, in file order, as one batch with
/// the file's schema. Fails with `Io` when the file cannot be opened and
/// with `Decoding` when it cannot be read or holds no rows.
Result<std::shared_ptr<arrow::RecordBatch>> ReadSnapshotParquet(const std::filesystem::path& path);

}  // namespace zelnora
