/*
 * Turns fetch requests into hive-style partition paths and writes each fetched file's data and
 * manifest as a partition that appears only when complete. PartitionPath builds the relative path
 * from the extra filters, jurisdiction, year and month. WritePartition stages the files through
 * WriteInto in a directory of its own, then renames that directory into the dataset.
 * PartitionComplete takes the manifest's presence as the sign of completion, which holds because
 * WriteInto writes the manifest after the Parquet file.
 */
#include "engine/dataset_partition.h"

#include <arrow/record_batch.h>
#include <arrow/type.h>
#include <fmt/format.h>

#include <algorithm>
#include <span>
#include <string>
#include <system_error>
#include <vector>

#include "base/ascii.h"
#include "base/uuid.h"
#include "engine/fair_manifest.h"
#include "io/cache/snapshot_parquet.h"
#include "io/system_error_text.h"
#include "io/whole_file.h"

namespace zelnora {
namespace {

namespace fs = std::filesystem;

// A value names one level only when it is non-empty and made of ASCII letters, digits, '_' and
// '-'; '/', '.' and '=' all fail, so no value can add, leave or split a level.
bool NamesDirectory(std::string_view value) {
  return !value.empty() && value != "." && value != ".." &&
         std::ranges::all_of(value, [](char c) { return IsAsciiLetter(c) || IsAsciiDigit(c) || c == '_' || c == '-'; });
}

Result<std::string> Level(std::string_view key, std::string_view value) {
  if (!NamesDirectory(value)) {
    return Fail(CoreError::Validation(fmt::format(
        "o valor '{}' de '{}' não pode nomear uma partição do dataset: use letras ASCII, dígitos, '_' ou '-'.",
        value, key)));
  }
  return fmt::format("{}={}", key, value);
}

CoreError PartitionFailure(const fs::path& relative, std::string_view cause) {
  return CoreError::Io(
      fmt::format("não foi possível gravar a partição '{}' do dataset: {}", relative.string(), cause));
}

Status WriteInto(const fs::path& directory, const fs::path& relative, const FetchOutcome& outcome,
                 const std::shared_ptr<arrow::Schema>& schema) {
  std::error_code error;
  fs::create_directories(directory, error);
  if (error) return Fail(PartitionFailure(relative, DescribeSystemError(error)));
  // With no batch, the given schema is written for zero rows; otherwise the first batch's schema
  // is used, so that the file describes the data it holds.
  const std::shared_ptr<arrow::Schema>& written_schema =
      outcome.batches.empty() ? schema : outcome.batches.front()->schema();
  Result<WrittenSnapshot> data = WriteSnapshotParquet(directory / kPartitionDataName, written_schema, outcome.batches);
  if (!data) return Fail(PartitionFailure(relative, data.error().message()));
  Result<std::string> manifest = FairManifestToJson(outcome.manifest);
  if (!manifest) return Fail(PartitionFailure(relative, manifest.error().message()));
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(manifest->data());
  // The manifest goes last, so a staged directory holding it already has its Parquet file.
  Status stored = ReplaceFileAtomically(directory / kPartitionManifestName, std::span(bytes, manifest->size()));
  if (!stored) return Fail(PartitionFailure(relative, stored.error().message()));
  return {};
}

}  // namespace

Result<fs::path> PartitionPath(const FetchRequest& file) {
  fs::path path;
  for (const auto& [key, value] : file.extra_filters) {
    // A key that cannot name a directory always fails here, since Level checks the key itself as
    // the value, so the message quotes the key as the value of 'filtro'.
    Result<std::string> level = NamesDirectory(key) ? Level(key, value) : Level("filtro", key);
    if (!level) return Fail(std::move(level.error()));
    path /= *level;
  }
  // A request without a jurisdiction lands under "uf=BR".
  Result<std::string> uf = Level("uf", file.jurisdiction.value_or("BR"));
  if (!uf) return Fail(std::move(uf.error()));
  path /= *uf;
  path /= fmt::format("year={}", file.year);
  // The month is zero-padded: month 3 gives "month=03".
  if (file.month) path /= fmt::format("month={:02}", *file.month);
  return path;
}

bool PartitionComplete(const fs::path& directory) {
  std::error_code error;
  return fs::is_regular_file(directory / kPartitionManifestName, error);
}

Status WritePartition(const fs::path& output, const fs::path& dataset, const fs::path& relative,
                      const FetchOutcome& outcome, const std::shared_ptr<arrow::Schema>& schema) {
  // A fresh identifier per call gives each write its own staging directory.
  Result<Uuid> run = NewUuidV4();
  if (!run) return Fail(PartitionFailure(relative, run.error().message()));
  const fs::path partial = output / kPartialDirectoryName / FormatUuid(*run);
  const fs::path final_directory = dataset / relative;
  std::error_code error;
  Status written = WriteInto(partial, relative, outcome, schema);
  if (written) {
    fs::create_directories(final_directory.parent_path(), error);
    if (!error) fs::rename(partial, final_directory, error);
    if (error) written = Fail(PartitionFailure(relative, DescribeSystemError(error)));
  }
  // Any failure, staging or moving, removes the staging directory; the error code of the removal
  // is not reported, so the returned error stays the first one.
  if (!written) fs::remove_all(partial, error);
  return written;
}

}  // namespace zelnora
