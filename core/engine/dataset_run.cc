/*
 * Fetches a plan of requests into one dataset directory named after the first request's source,
 * one partition per request, skipping partitions that are already complete. Every partition path
 * is resolved before any fetch, so a single bad value fails the whole run up front. Only the
 * pending requests go to RunManyFetches, whose per-file callback writes each outcome with
 * WritePartition. Indices the run reports count within the pending list and are mapped back to
 * plan indices.
 */
#include "engine/dataset_run.h"

#include <algorithm>
#include <utility>

#include "engine/dataset_partition.h"

namespace zelnora {

namespace fs = std::filesystem;

asio::awaitable<DatasetReport> RunIntoDataset(std::shared_ptr<const EngineCore> core, std::vector<FetchRequest> plan,
                                              FetchOptions options, std::size_t parallel, fs::path output,
                                              asio::any_io_executor pool) {
  DatasetReport report;
  if (plan.empty()) co_return report;
  // The source, and so the schema used for files with no batch, come from the first request only.
  Result<std::shared_ptr<const sources::DataSource>> source = core->registry.Find(plan.front().source_id);
  if (!source) {
    report.status = Fail(std::move(source.error()));
    co_return report;
  }
  const std::shared_ptr<arrow::Schema> schema = (*source)->schema();
  report.dataset = output / plan.front().source_id;

  // Complete partitions are not fetched again: an interrupted extraction
  // resumes where it stopped.
  std::vector<fs::path> partitions;
  std::vector<std::size_t> pending;
  std::vector<FetchRequest> pending_plan;
  // partitions holds one path per plan entry and pending maps each pending_plan index to its plan
  // index; the callback and the missing list rely on both.
  for (std::size_t index = 0; index < plan.size(); ++index) {
    Result<fs::path> partition = PartitionPath(plan[index]);
    if (!partition) {
      report.status = Fail(std::move(partition.error()));
      co_return report;
    }
    if (PartitionComplete(report.dataset / *partition)) {
      report.skipped.push_back(partition->generic_string());
    } else {
      pending.push_back(index);
      pending_plan.push_back(plan[index]);
    }
    partitions.push_back(std::move(*partition));
  }

  std::vector<std::string>& written = report.written;
  const fs::path& dataset = report.dataset;
  ManyFilesReport run = co_await RunManyFetches(
      std::move(core), std::move(pending_plan), std::move(options), parallel,
      [&](std::size_t index, FetchOutcome outcome) -> Status {
        const fs::path& partition = partitions[pending[index]];
        Status stored = WritePartition(output, dataset, partition, outcome, schema);
        if (stored) written.push_back(partition.generic_string());
        return stored;
      },
      std::move(pool));
  // Writes finish in whatever order the parallel fetches complete, so the list is sorted.
  std::ranges::sort(report.written);
  report.status = std::move(run.status);
  report.notices = std::move(run.notices);
  // missing holds plan indices, not indices into the pending list.
  for (const std::size_t index : run.missing) report.missing.push_back(pending[index]);
  co_return report;
}

}  // namespace zelnora
