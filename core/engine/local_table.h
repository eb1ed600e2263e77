#pragma once

#include <filesystem>
#include <memory>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "engine/fetch_pipeline.h"

namespace arrow {
class RecordBatch;
}

namespace zelnora {

/// The table of a `.dbc` or DBF file on disk (by its extension) with the
/// publisher's columns, read a block at a time through the decoders into
/// batches of bounded size, in order. Fails with the decoders' errors, or
/// `Io` when the file cannot be read.
Result<std::vector<std::shared_ptr<arrow::RecordBatch>>> ReadPublisherTable(const std::filesystem::path& path);

/// A file of source `source_id` on disk, mapped onto the source's canonical
/// schema as if it had been downloaded: the same decoding, batch by batch,
/// and a manifest naming the file (a `file://` URI, its SHA-256 and size,
/// under the operator "local_file") and the decoding steps. A `.dbf` file
/// of a source that publishes `.dbc` files is read as its unpacked table.
Result<FetchOutcome> ReadSourceTable(const EngineCore& core, const std::filesystem::path& path,
                                     std::string_view source_id);

}  // namespace zelnora
