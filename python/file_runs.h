#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/fair_manifest.h"
#include "engine_state.h"
#include "fetch_calls.h"
#include "object_ref.h"
#include "sources/fetch_request.h"

namespace zelnora::python {

/// How many files a run downloads at a time unless told otherwise.
inline constexpr std::size_t kDefaultParallelFiles = 3;

/// A fetch of several files of one source through the many-file runner.
struct FileRun {
  /// One request per file, in the order of the result.
  std::vector<FetchRequest> plan;
  std::size_t parallel = kDefaultParallelFiles;
  /// Missing files become a warning instead of NotFoundError.
  bool skip_missing = false;
  /// The year whose last months may not be published yet: missing months
  /// after its last month found are left out with a warning.
  std::optional<std::uint16_t> latest_year;
  /// Adds `file_jurisdiction`, `file_year` and `file_month` to every row.
  bool file_columns = false;
  /// Shows the run as one progress line on standard error.
  bool progress_line = false;
  /// What the manifest of the joined result records as asked.
  ManifestRequest asked;
};

/// Runs every file and wraps their data, joined in plan order, with one
/// manifest naming every file. The files a run leaves out are warned about
/// or raised as one NotFoundError naming each; any other failure is raised
/// once the files in flight have finished. Null with an exception set on
/// failure or interruption.
ObjectRef FetchFilesAndWrap(const EngineState& engine, FileRun run, const FetchSwitches& switches,
                            std::string_view concatenation_failure);

/// Runs every file whose partition under `output`/<source id> is not yet
/// complete, writing each as it arrives (see `WritePartition`). Returns a
/// dict: "dataset" (the dataset's directory), "written" and "skipped" (the
/// partitions, relative to it) and "missing" (the files left out). Failures
/// as `FetchFilesAndWrap`; what was written stays.
ObjectRef FetchFilesIntoDataset(const EngineState& engine, FileRun run, const FetchSwitches& switches,
                                const std::string& output);

}  // namespace zelnora::python
