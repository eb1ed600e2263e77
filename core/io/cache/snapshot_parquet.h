#pragma once

#include <arrow/type_fwd.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "base/error.h"

namespace zelnora {

/// What was written: the SHA-256 of the file's bytes and their count.
struct WrittenSnapshot {
  std::string sha256;
  std::uint64_t bytes = 0;
};

/// Writes `batches`, in order, as the new Parquet file `path` (which must
/// not exist), uncompressed, with the snapshot cache's page and row-group
/// limits, hashing the bytes as they go out, and flushes it to the disk.
/// Fails with `Cache` naming the path and the cause in Portuguese; the
/// caller removes what a failure leaves.
Result<WrittenSnapshot> WriteSnapshotParquet(const std::filesystem::path& path,
                                             const std::shared_ptr<arrow::Schema>& schema,
                                             const std::vector<std::shared_ptr<arrow::RecordBatch>>& batches);

/// The schema and row count a snapshot file's footer declares.
struct SnapshotFileShape {
  std::shared_ptr<arrow::Schema> schema;
  std::int64_t num_rows = 0;
};

/// The shape of the Parquet file held in `file`, read from its footer
/// only. Fails with `Decoding` and the reader's message.
Result<SnapshotFileShape> ReadSnapshotShape(const std::shared_ptr<arrow::Buffer>& file);

/// Every row of the Parquet file held in `file`, in file order, as one
/// batch with the file's schema. Fails with `Decoding` and the reader's
/// message.
Result<std::shared_ptr<arrow::RecordBatch>> ReadSnapshotParquet(const std::shared_ptr<arrow::Buffer>& file);

}  // namespace zelnora
