#pragma once

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/many_files.h"

namespace zelnora {

/// How a fetch into a dataset ended.
struct DatasetReport {
  /// Success, or the first failure (a partition that cannot be named, a
  /// file's fetch, a write, a cancellation); what was written stays.
  Status status;
  /// `output`/<source id>.
  std::filesystem::path dataset;
  /// Partitions, relative to the dataset: written by this run, in order,
  /// and found complete, so not fetched again.
  std::vector<std::string> written;
  std::vector<std::string> skipped;
  /// Positions in the plan of the files no server has.
  std::vector<std::size_t> missing;
  std::vector<FetchNotice> notices;
};

/// Fetches every file of `plan` (one source) whose partition under
/// `output`/<source id> is not complete yet, `parallel` at a time, and
/// writes each as its fetch completes (`WritePartition`): memory holds only
/// the files in flight, and a second run resumes where the first stopped.
asio::awaitable<DatasetReport> RunIntoDataset(std::shared_ptr<const EngineCore> core, std::vector<FetchRequest> plan,
                                              FetchOptions options, std::size_t parallel,
                                              std::filesystem::path output, asio::any_io_executor pool);

}  // namespace zelnora
