/*
 * Turns Python fetch calls into pipeline runs and wraps their batches for Python. FetchAndWrap and
 * FetchYearsAndWrap build options from the engine state and send a monthly source asked without a
 * month to the many-file runner. Otherwise they wait on the single- or multi-year pipeline through
 * RunInterruptibly. ReadFileAndWrap decodes a local file without any wait. The pipeline and file
 * paths end in WrapBatches, which returns one wrapper, or an empty reference with a Python
 * exception set.
 */
#include "fetch_calls.h"

#include <arrow/record_batch.h>
#include <arrow/type.h>
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

#include "batch_join.h"
#include "engine/local_table.h"
#include "engine/multi_year_fetch.h"
#include "engine/file_plan.h"
#include "errors.h"
#include "file_runs.h"
#include "fetch_warnings.h"
#include "record_batch_wrapper.h"
#include "released_wait.h"

namespace zelnora::python {
namespace {

// The runtime waits for tasks that complete with a `Result`; its own
// failures (a call from one of its workers) take that form.
asio::awaitable<Result<FetchReport>> AsResult(asio::awaitable<FetchReport> fetch) {
  // Only changes the awaitable's type; the fetch's report passes through unchanged.
  co_return co_await std::move(fetch);
}

// A monthly source asked without a month is asked for every month of each
// year, in order, through the many-file runner; the last months of the
// newest year the source covers may not be published yet.
std::optional<FileRun> EveryMonthRun(const EngineState& engine, const FetchRequest& request,
                                     std::span<const std::uint16_t> years) {
  // A given month, or no year at all, keeps the request on the single-fetch path.
  if (request.month || years.empty()) return std::nullopt;
  auto source = engine.core->registry.Find(request.source_id);
  if (!source || !(*source)->request_shape().monthly) return std::nullopt;
  FileRun run;
  run.plan = PlanFiles(request, {}, years, EveryMonth());
  run.latest_year = (*source)->metadata().last_year;
  // The manifest records every asked year, not only the request's single year.
  run.asked = ManifestRequestOf(request);
  run.asked.years.assign(years.begin(), years.end());
  return run;
}

}  // namespace

FetchOptions FetchOptionsFor(const EngineState& engine, const FetchSwitches& switches) {
  FetchOptions options;
  options.assign_h3 = switches.assign_h3;
  options.enrich_csap = switches.enrich_csap;
  options.progress_lines = engine.progress;
  // The snapshot cache is used only when the engine has a directory; otherwise use_cache keeps its
  // default.
  if (engine.cache_dir) {
    options.cache_root = *engine.cache_dir;
    options.use_cache = true;
  }
  return options;
}

// Waits for the pipeline with the interpreter lock released (other Python
// threads run meanwhile), taking it back to run Python's signal handlers:
// a handler that raises (Ctrl-C) cancels the fetch.
std::optional<FetchOutcome> RunInterruptibly(const EngineState& engine, asio::awaitable<FetchReport> fetch) {
  Result<FetchReport> report = WaitWithLockReleased(*engine.runtime, AsResult(std::move(fetch)));
  // Failure comes in two layers: a false from IssueReport leaves its exception set and ends the
  // call, and the fetch's own failure is raised next.
  if (!IssueReport(report)) return std::nullopt;
  if (!report->outcome) {
    RaiseCoreError(report->outcome.error());
    return std::nullopt;
  }
  return std::move(*report->outcome);
}

ObjectRef WrapBatches(const EngineState& engine, const std::string& source_id,
                      std::vector<std::shared_ptr<arrow::RecordBatch>> batches, FairManifest manifest,
                      std::string_view concatenation_failure) {
  // std::all_of is true on an empty vector, so front() is only reached when a batch exists, and an
  // empty result falls to the else branch.
  const bool one_schema = std::all_of(batches.begin(), batches.end(), [&batches](const auto& batch) {
    return batch->schema()->Equals(*batches.front()->schema());
  });
  if (!one_schema) {
    // Example: batches of two schemas become a single joined batch; a failed join returns an empty
    // reference.
    auto joined = JoinBatches(batches, concatenation_failure);
    if (!joined) return {};
    batches = {std::move(joined)};
  } else if (batches.empty()) {
    auto source = engine.core->registry.Find(source_id);
    if (!source) {
      RaiseCoreError(source.error());
      return {};
    }
    // An empty result still carries the source's declared columns, so consumers see a schema with
    // zero rows.
    auto empty = arrow::RecordBatch::MakeEmpty((*source)->schema());
    if (!empty.ok()) {
      RaiseValueError(empty.status().ToString());
      return {};
    }
    batches.push_back(*std::move(empty));
  }
  return NewRecordBatchWrapper(WrappedBatch{std::move(batches), std::move(manifest)});
}

FetchRequest MakeRequest(std::string source_id, std::uint16_t year, std::optional<std::uint8_t> month,
                         std::optional<std::string> jurisdiction, TextMap extra_filters) {
  FetchRequest request;
  // Coverage is fixed to the country; callers of this helper cannot change it.
  request.coverage = Country{"BRA"};
  request.source_id = std::move(source_id);
  request.year = year;
  request.month = month;
  request.jurisdiction = std::move(jurisdiction);
  request.extra_filters = std::move(extra_filters);
  return request;
}

ObjectRef FetchAndWrap(const EngineState& engine, FetchRequest request, const FetchSwitches& switches) {
  request.harmonize_ibge = switches.harmonize_ibge;
  // Copied because the request is moved into the pipeline below, while the id is still needed to
  // wrap an empty result.
  const std::string source_id = request.source_id;
  const std::string concatenation_failure = fmt::format("Erro ao concatenar lotes da fonte '{}': ", source_id);
  // The single year goes in a one-element array, so the same month planner serves this call and
  // the multi-year one.
  if (auto months = EveryMonthRun(engine, request, std::array{request.year})) {
    return FetchFilesAndWrap(engine, std::move(*months), switches, concatenation_failure);
  }
  std::optional<FetchOutcome> outcome =
      RunInterruptibly(engine, RunFetch(engine.core, std::move(request), FetchOptionsFor(engine, switches)));
  if (!outcome) return {};
  return WrapBatches(engine, source_id, std::move(outcome->batches), std::move(outcome->manifest),
                     concatenation_failure);
}

ObjectRef FetchYearsAndWrap(const EngineState& engine, FetchRequest request, const FetchSwitches& switches,
                            std::span<const std::uint16_t> years, std::string_view concatenation_failure) {
  request.harmonize_ibge = switches.harmonize_ibge;
  const std::string source_id = request.source_id;
  if (auto months = EveryMonthRun(engine, request, years)) {
    return FetchFilesAndWrap(engine, std::move(*months), switches, concatenation_failure);
  }
  std::optional<FetchOutcome> outcome =
      RunInterruptibly(engine, RunMultiYearFetch(engine.core, std::move(request), FetchOptionsFor(engine, switches),
                                                 std::vector<std::uint16_t>(years.begin(), years.end())));
  if (!outcome) return {};
  return WrapBatches(engine, source_id, std::move(outcome->batches), std::move(outcome->manifest),
                     concatenation_failure);
}

ObjectRef ReadFileAndWrap(const EngineState& engine, const std::string& path, const std::string& source_id) {
  // Called directly, with no runtime wait and no release of the interpreter lock.
  Result<FetchOutcome> outcome = ReadSourceTable(*engine.core, path, source_id);
  if (!outcome) {
    RaiseCoreError(outcome.error());
    return {};
  }
  return WrapBatches(engine, source_id, std::move(outcome->batches), std::move(outcome->manifest),
                     fmt::format("Erro ao concatenar lotes da fonte '{}': ", source_id));
}

}  // namespace zelnora::python
