#pragma once

#include <filesystem>
#include <memory>
#include <string_view>

#include "base/error.h"
#include "engine/fetch_pipeline.h"
#include "sources/fetch_request.h"

namespace arrow {
class Schema;
}

namespace zelnora {

/// The file of each partition that says what its data is and where it came
/// from; a partition directory holding it is complete. Dataset readers
/// (pyarrow, Spark) pass over names starting with '_'.
inline constexpr std::string_view kPartitionManifestName = "_manifest.json";
inline constexpr std::string_view kPartitionDataName = "part-0.parquet";
/// Where partitions are written before they are complete, beside the
/// datasets, so that no reader of a dataset ever sees one half-written.
inline constexpr std::string_view kPartialDirectoryName = ".zelnora-parcial";

/// The partition of one file, relative to its dataset: a level per extra
/// filter ("disease=DENG"), then "uf=SP", "year=2022" and, for a monthly
/// file, "month=01". Fails with `Validation` when a value cannot name a
/// directory (empty, or anything but ASCII letters, digits, '_' and '-').
Result<std::filesystem::path> PartitionPath(const FetchRequest& file);

/// Whether the partition at `directory` is complete.
bool PartitionComplete(const std::filesystem::path& directory);

/// Writes one file's data as the partition `relative` of the dataset at
/// `dataset` (the batches, or no row with `schema` when there is none, as
/// one Parquet file, and the manifest beside it): first in a directory of
/// its own under `output/kPartialDirectoryName`, then renamed into place,
/// so that the partition appears only when complete. Fails with `Io`
/// naming the partition; what a failure leaves is removed.
Status WritePartition(const std::filesystem::path& output, const std::filesystem::path& dataset,
                      const std::filesystem::path& relative, const FetchOutcome& outcome,
                      const std::shared_ptr<arrow::Schema>& schema);

}  // namespace zelnora
