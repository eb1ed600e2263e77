/*
 * Runs per-file fetches of one source through the many-file runner and turns the outcome into
 * Python objects. Both entry points set up an optional progress line and an engine state wired to
 * it. They then wait on the runner with the interpreter lock released, issue the report's notices,
 * and judge missing files before using any result. FetchFilesAndWrap gathers each file's outcome
 * into its plan slot, can label every batch with its file's jurisdiction, year and month, and
 * wraps the joined batches under one combined manifest. FetchFilesIntoDataset instead lets the
 * runner write partitions and returns a dict summarising them.
 */
#include "file_runs.h"

#include <arrow/array.h>
#include <arrow/record_batch.h>
#include <arrow/scalar.h>
#include <arrow/type.h>
#include <fmt/format.h>

#include <memory>
#include <utility>

#include "engine/dataset_run.h"
#include "engine/engine_core.h"
#include "engine/file_plan.h"
#include "engine/many_files.h"
#include "engine/many_files_progress.h"
#include "errors.h"
#include "fetch_warnings.h"
#include "released_wait.h"
#include "results.h"

namespace zelnora::python {
namespace {

using BatchList = std::vector<std::shared_ptr<arrow::RecordBatch>>;

// The runtime waits for tasks that complete with a `Result`.
template <typename T>
asio::awaitable<Result<T>> AsResult(asio::awaitable<T> run) {
  // The co_return builds a Result<T> from the awaited value, so any awaitable of T fits the
  // runtime's wait.
  co_return co_await std::move(run);
}

// The progress line of `run`, when it asks for one.
std::shared_ptr<ManyFilesProgress> ProgressOf(const FileRun& run) {
  if (!run.progress_line) return nullptr;
  // The line is sized by the plan. For example, a plan of 12 monthly files makes a line counting
  // up to 12.
  return std::make_shared<ManyFilesProgress>(run.asked.source_id, run.plan.size());
}

// The engine state a run fetches with: the engine's own, or, with a
// progress line, one whose downloads report to that line.
EngineState RunState(const EngineState& engine, const std::shared_ptr<ManyFilesProgress>& progress) {
  // Without a progress line the caller's state is used unchanged. With one, only the core is new,
  // built around the line's observer, while the runtime and cache directory are shared.
  if (!progress) return engine;
  return EngineState{MakeEngineCore(progress->Observer()), engine.runtime, engine.cache_dir, false};
}

// Runs `plan` with the interpreter lock released and issues the files'
// warnings. The report, or empty with an exception set.
std::optional<ManyFilesReport> WaitForFiles(const EngineState& engine, const std::vector<FetchRequest>& plan,
                                            const FileRun& run, const FetchSwitches& switches, FileSink sink) {
  const std::shared_ptr<ManyFilesProgress> progress = ProgressOf(run);
  const EngineState state = RunState(engine, progress);
  Result<ManyFilesReport> report = WaitWithLockReleased(
      *state.runtime, AsResult(RunManyFetches(state.core, plan, FetchOptionsFor(state, switches), run.parallel,
                                              std::move(sink), state.runtime->executor())));
  // The line is finished whether or not the run succeeded, before any notice is issued or error
  // raised.
  if (progress) progress->Finish();
  if (!IssueReport(report)) return std::nullopt;
  // IssueReport has already raised for an interrupted wait or a failed run. A report that does
  // exist can still carry a failed status, which is raised here.
  if (!report->status) {
    RaiseCoreError(report->status.error());
    return std::nullopt;
  }
  return std::move(*report);
}

// Warns about the files of `missing` (positions in `run.plan`) that may be
// left out, and raises one NotFoundError naming the others. False with an
// exception set when the run must fail.
bool SettleMissing(const FileRun& run, std::span<const std::size_t> missing) {
  // JudgeMissing uses latest_year and skip_missing to decide which missing plan positions become
  // notices and which go into the single error.
  const MissingVerdict verdict =
      JudgeMissing(run.asked.source_id, run.plan, missing, run.latest_year, run.skip_missing);
  // Notices go out before the error is raised, so a failing run still warns about the files it may
  // leave out. A warning filter that turns one into an error stops the run here first.
  if (!IssueNotices(verdict.notices)) return false;
  if (verdict.error) {
    RaiseCoreError(*verdict.error);
    return false;
  }
  return true;
}

std::shared_ptr<arrow::Array> ConstantColumn(const std::optional<std::shared_ptr<arrow::Scalar>>& value,
                                             const std::shared_ptr<arrow::DataType>& type, std::int64_t rows) {
  // An absent value gives an all-null column of `type`, and a present one repeats the scalar
  // `rows` times. A failed Arrow build yields null, which the caller reports as a transform error.
  auto column = value ? arrow::MakeArrayFromScalar(**value, rows) : arrow::MakeArrayOfNull(type, rows);
  return column.ok() ? *column : nullptr;
}

// `batch` with the columns naming the file its rows came from, last.
Result<std::shared_ptr<arrow::RecordBatch>> WithFileColumns(std::shared_ptr<arrow::RecordBatch> batch,
                                                            const FetchRequest& file) {
  // Three constant columns are appended after the source's own. Jurisdiction and month are
  // nullable and stay null when the request has none, while year is non-nullable. For example, a
  // 500-row batch from a file for 2021 with no month gains 500 copies of 2021 in file_year and 500
  // nulls in file_month.
  const std::int64_t rows = batch->num_rows();
  std::optional<std::shared_ptr<arrow::Scalar>> jurisdiction, month;
  if (file.jurisdiction) jurisdiction = std::make_shared<arrow::StringScalar>(*file.jurisdiction);
  if (file.month) month = std::make_shared<arrow::UInt8Scalar>(*file.month);
  const std::pair<std::shared_ptr<arrow::Field>, std::shared_ptr<arrow::Array>> columns[] = {
      {arrow::field("file_jurisdiction", arrow::utf8()), ConstantColumn(jurisdiction, arrow::utf8(), rows)},
      {arrow::field("file_year", arrow::uint16(), false),
       ConstantColumn(std::make_shared<arrow::UInt16Scalar>(file.year), arrow::uint16(), rows)},
      {arrow::field("file_month", arrow::uint8()), ConstantColumn(month, arrow::uint8(), rows)},
  };
  for (const auto& [field, column] : columns) {
    if (!column) return Fail(CoreError::Transform("não foi possível criar a coluna de origem dos arquivos"));
    // Appending at num_columns each time keeps the order jurisdiction, year, month at the end of
    // the batch.
    auto added = batch->AddColumn(batch->num_columns(), field, column);
    if (!added.ok()) return Fail(CoreError::Transform(added.status().ToString()));
    batch = std::move(*added);
  }
  return batch;
}

ObjectRef TextList(const std::vector<std::string>& texts) { return ObjectRef(ToPython(texts)); }

}  // namespace

ObjectRef FetchFilesAndWrap(const EngineState& engine, FileRun run, const FetchSwitches& switches,
                            std::string_view concatenation_failure) {
  // One slot per plan entry lets the sink store outcomes by index in whatever order files finish,
  // while the join below still follows plan order. Slots of files that delivered nothing stay
  // empty and are skipped.
  std::vector<std::optional<FetchOutcome>> files(run.plan.size());
  std::optional<ManyFilesReport> report =
      WaitForFiles(engine, run.plan, run, switches, [&files](std::size_t index, FetchOutcome outcome) -> Status {
        files[index] = std::move(outcome);
        return {};
      });
  // Missing files are judged only after the runner and its status succeeded.
  if (!report || !SettleMissing(run, report->missing)) return {};

  BatchList batches;
  std::vector<FairManifest> manifests;
  for (std::size_t index = 0; index < files.size(); ++index) {
    if (!files[index]) continue;
    for (auto& batch : files[index]->batches) {
      if (!run.file_columns) {
        batches.push_back(std::move(batch));
        continue;
      }
      Result<std::shared_ptr<arrow::RecordBatch>> labelled = WithFileColumns(std::move(batch), run.plan[index]);
      if (!labelled) {
        RaiseCoreError(labelled.error());
        return {};
      }
      batches.push_back(std::move(*labelled));
    }
    // A manifest is kept for every delivered file, even one that contributed no batches.
    manifests.push_back(std::move(files[index]->manifest));
  }
  // No row at all still has the columns naming the files.
  if (batches.empty() && run.file_columns && !run.plan.empty()) {
    auto source = engine.core->registry.Find(run.asked.source_id);
    if (!source) {
      RaiseCoreError(source.error());
      return {};
    }
    auto empty = arrow::RecordBatch::MakeEmpty((*source)->schema());
    if (!empty.ok()) {
      RaiseValueError(empty.status().ToString());
      return {};
    }
    Result<std::shared_ptr<arrow::RecordBatch>> labelled = WithFileColumns(*empty, run.plan.front());
    if (!labelled) {
      RaiseCoreError(labelled.error());
      return {};
    }
    batches.push_back(std::move(*labelled));
  }
  // The per-file manifests are merged under what was asked, and the wrapped result carries only
  // this combined one.
  Result<FairManifest> manifest = CombineManifests(manifests, run.asked);
  if (!manifest) {
    RaiseCoreError(manifest.error());
    return {};
  }
  return WrapBatches(engine, run.asked.source_id, std::move(batches), std::move(*manifest), concatenation_failure);
}

ObjectRef FetchFilesIntoDataset(const EngineState& engine, FileRun run, const FetchSwitches& switches,
                                const std::string& output) {
  // This uses the same progress and state setup as WaitForFiles, but the runner writes the
  // partitions itself rather than handing outcomes to a sink.
  const std::shared_ptr<ManyFilesProgress> progress = ProgressOf(run);
  const EngineState state = RunState(engine, progress);
  Result<DatasetReport> report = WaitWithLockReleased(
      *state.runtime, AsResult(RunIntoDataset(state.core, run.plan, FetchOptionsFor(state, switches), run.parallel,
                                              output, state.runtime->executor())));
  if (progress) progress->Finish();
  if (!IssueReport(report)) return {};
  if (!report->status) {
    RaiseCoreError(report->status.error());
    return {};
  }
  if (!SettleMissing(run, report->missing)) return {};

  std::vector<std::string> missing_labels;
  // The missing positions index run.plan and are turned into file labels for the dict.
  for (const std::size_t index : report->missing) missing_labels.push_back(FileLabel(run.plan[index]));
  ObjectRef summary(PyDict_New());
  if (!summary) return {};
  const std::pair<const char*, ObjectRef> entries[] = {
      {"dataset", ObjectRef(ToPython(report->dataset.string()))},
      {"written", TextList(report->written)},
      {"skipped", TextList(report->skipped)},
      {"missing", TextList(missing_labels)},
  };
  for (const auto& [key, value] : entries) {
    // A null value means its conversion failed with an exception set. Any failure drops the partly
    // filled dict.
    if (!value || PyDict_SetItemString(summary.get(), key, value.get()) < 0) return {};
  }
  return summary;
}

}  // namespace zelnora::python
