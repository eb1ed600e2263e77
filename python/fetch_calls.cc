#include "fetch_calls.h"

#include <arrow/record_batch.h>
#include <fmt/format.h>

#include <utility>
#include <vector>

#include "batch_join.h"
#include "errors.h"
#include "record_batch_wrapper.h"

namespace zelnora::python {
namespace {

using BatchList = std::vector<std::shared_ptr<arrow::RecordBatch>>;

FetchOptions OptionsFor(const EngineState& engine, const FetchSwitches& switches) {
  FetchOptions options;
  options.harmonize_ibge = switches.harmonize_ibge;
  options.assign_h3 = switches.assign_h3;
  options.enrich_csap = switches.enrich_csap;
  if (engine.cache_dir) {
    options.cache_root = *engine.cache_dir;
    options.use_cache = true;
  }
  return options;
}

// Blocks on the pipeline with the interpreter lock held, as every call of
// the module does, yet stays interruptible: the wait wakes regularly to
// run Python's signal handlers, and a handler that raises (Ctrl-C) cancels
// the fetch. Empty when interrupted, with the handler's exception set.
std::optional<Result<FetchOutcome>> RunInterruptibly(const EngineState& engine, FetchRequest request,
                                                     const FetchSwitches& switches) {
  auto outcome = engine.runtime->BlockOn(RunFetch(engine.core, std::move(request), OptionsFor(engine, switches)),
                                         [] { return PyErr_CheckSignals() != 0; });
  if (PyErr_Occurred()) return std::nullopt;
  return outcome;
}

// The one batch a wrapper holds: all of `batches`, in order, or, when the
// source yielded none, an empty batch with the source's declared schema.
ObjectRef WrapBatches(const EngineState& engine, const std::string& source_id, const BatchList& batches,
                      FairManifest manifest, std::string_view concatenation_failure) {
  std::shared_ptr<arrow::RecordBatch> joined;
  if (!batches.empty()) {
    joined = JoinBatches(batches, concatenation_failure);
    if (!joined) return {};
  } else {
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
    joined = std::move(*empty);
  }
  return NewRecordBatchWrapper(WrappedBatch{std::move(joined), std::move(manifest)});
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
  const std::string source_id = request.source_id;
  auto outcome = RunInterruptibly(engine, std::move(request), switches);
  if (!outcome) return {};
  if (!*outcome) {
    RaiseCoreError(outcome->error());
    return {};
  }
  return WrapBatches(engine, source_id, (*outcome)->batches, std::move((*outcome)->manifest),
                     fmt::format("Erro ao concatenar lotes da fonte '{}': ", source_id));
}

ObjectRef FetchYearsAndWrap(const EngineState& engine, FetchRequest request, const FetchSwitches& switches,
                            std::span<const std::uint16_t> years, std::string_view concatenation_failure) {
  BatchList batches;
  FairManifest last_manifest;
  for (const std::uint16_t year : years) {
    FetchRequest for_year = request;
    for_year.year = year;
    auto outcome = RunInterruptibly(engine, std::move(for_year), switches);
    if (!outcome) return {};
    if (!*outcome) {
      RaiseCoreError(outcome->error());
      return {};
    }
    auto& fetched = **outcome;
    batches.insert(batches.end(), fetched.batches.begin(), fetched.batches.end());
    last_manifest = std::move(fetched.manifest);
  }
  return WrapBatches(engine, request.source_id, batches, std::move(last_manifest), concatenation_failure);
}

}  // namespace zelnora::python
