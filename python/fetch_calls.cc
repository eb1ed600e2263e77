#include "fetch_calls.h"

#include <arrow/record_batch.h>
#include <arrow/type.h>
#include <fmt/format.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "batch_join.h"
#include "engine/local_table.h"
#include "engine/multi_year_fetch.h"
#include "errors.h"
#include "fetch_warnings.h"
#include "record_batch_wrapper.h"

namespace zelnora::python {
namespace {

using BatchList = std::vector<std::shared_ptr<arrow::RecordBatch>>;

}  // namespace

FetchOptions FetchOptionsFor(const EngineState& engine, const FetchSwitches& switches) {
  FetchOptions options;
  options.assign_h3 = switches.assign_h3;
  options.enrich_csap = switches.enrich_csap;
  options.progress_lines = engine.progress;
  if (engine.cache_dir) {
    options.cache_root = *engine.cache_dir;
    options.use_cache = true;
  }
  return options;
}

namespace {

// The runtime waits for tasks that complete with a `Result`; its own
// failures (a call from one of its workers) take that form.
asio::awaitable<Result<FetchReport>> AsResult(asio::awaitable<FetchReport> fetch) {
  co_return co_await std::move(fetch);
}

// Blocks on the pipeline with the interpreter lock held, as every call of
// the module does, yet stays interruptible: the wait wakes regularly to
// run Python's signal handlers, and a handler that raises (Ctrl-C) cancels
// the fetch. Then issues the fetch's warnings. The outcome, or empty with
// an exception set when interrupted, when a warning became an error, or
// when the fetch failed.
std::optional<FetchOutcome> RunInterruptibly(const EngineState& engine, asio::awaitable<FetchReport> fetch) {
  Result<FetchReport> report =
      engine.runtime->BlockOn(AsResult(std::move(fetch)), [] { return PyErr_CheckSignals() != 0; });
  if (PyErr_Occurred()) return std::nullopt;
  if (!report) {
    RaiseCoreError(report.error());
    return std::nullopt;
  }
  if (!IssueNotices(report->notices)) return std::nullopt;
  if (!report->outcome) {
    RaiseCoreError(report->outcome.error());
    return std::nullopt;
  }
  return std::move(*report->outcome);
}

// The batches a wrapper holds: all of `batches`, in order, as decoded when
// they share one schema (joined now otherwise, which fails when they cannot
// be), or, when the source yielded none, an empty batch with the source's
// declared schema.
ObjectRef WrapBatches(const EngineState& engine, const std::string& source_id, BatchList batches,
                      FairManifest manifest, std::string_view concatenation_failure) {
  const bool one_schema = std::all_of(batches.begin(), batches.end(), [&batches](const auto& batch) {
    return batch->schema()->Equals(*batches.front()->schema());
  });
  if (!one_schema) {
    auto joined = JoinBatches(batches, concatenation_failure);
    if (!joined) return {};
    batches = {std::move(joined)};
  } else if (batches.empty()) {
    auto source = engine.core->registry.Find(source_id);
    if (!source) {
      RaiseCoreError(source.error());
      return {};
    }
    auto empty = arrow::RecordBatch::MakeEmpty((*source)->schema());
    if (!empty.ok()) {
      RaiseValueError(empty.status().ToString());
      return {};
    }
    batches.push_back(*std::move(empty));
  }
  return NewRecordBatchWrapper(WrappedBatch{std::move(batches), std::move(manifest)});
}

}  // namespace

FetchRequest MakeRequest(std::string source_id, std::uint16_t year, std::optional<std::uint8_t> month,
                         std::optional<std::string> jurisdiction, TextMap extra_filters) {
  FetchRequest request;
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
  const std::string source_id = request.source_id;
  std::optional<FetchOutcome> outcome =
      RunInterruptibly(engine, RunFetch(engine.core, std::move(request), FetchOptionsFor(engine, switches)));
  if (!outcome) return {};
  return WrapBatches(engine, source_id, std::move(outcome->batches), std::move(outcome->manifest),
                     fmt::format("Erro ao concatenar lotes da fonte '{}': ", source_id));
}

ObjectRef FetchYearsAndWrap(const EngineState& engine, FetchRequest request, const FetchSwitches& switches,
                            std::span<const std::uint16_t> years, std::string_view concatenation_failure) {
  request.harmonize_ibge = switches.harmonize_ibge;
  const std::string source_id = request.source_id;
  std::optional<FetchOutcome> outcome =
      RunInterruptibly(engine, RunMultiYearFetch(engine.core, std::move(request), FetchOptionsFor(engine, switches),
                                                 std::vector<std::uint16_t>(years.begin(), years.end())));
  if (!outcome) return {};
  return WrapBatches(engine, source_id, std::move(outcome->batches), std::move(outcome->manifest),
                     concatenation_failure);
}

}  // namespace zelnora::python

namespace zelnora::python {

ObjectRef ReadFileAndWrap(const EngineState& engine, const std::string& path, const std::string& source_id) {
  Result<FetchOutcome> outcome = ReadSourceTable(*engine.core, path, source_id);
  if (!outcome) {
    RaiseCoreError(outcome.error());
    return {};
  }
  return WrapBatches(engine, source_id, std::move(outcome->batches), std::move(outcome->manifest),
                     fmt::format("Erro ao concatenar lotes da fonte '{}': ", source_id));
}

}  // namespace zelnora::python
