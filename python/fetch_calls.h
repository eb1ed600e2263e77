#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <asio/awaitable.hpp>

#include "converters.h"
#include "sources/fetch_request.h"
#include "engine_state.h"
#include "object_ref.h"

namespace zelnora::python {

/// The switches every fetch entry point passes to the pipeline.
struct FetchSwitches {
  bool harmonize_ibge = true;
  std::optional<std::uint8_t> assign_h3;
  bool enrich_csap = false;
};

/// The options of a fetch with `switches` on `engine`: its snapshot cache,
/// when it has one.
FetchOptions FetchOptionsFor(const EngineState& engine, const FetchSwitches& switches);

/// Waits for the pipeline with the interpreter lock released, interruptible
/// by Ctrl-C, then issues the fetch's warnings. The outcome, or empty with
/// an exception set when interrupted, when a warning became an error, or
/// when the fetch failed.
std::optional<FetchOutcome> RunInterruptibly(const EngineState& engine, asio::awaitable<FetchReport> fetch);

/// A new wrapper holding `batches` in order, as decoded when they share one
/// schema (joined otherwise), or, when there is none, an empty batch with
/// the declared schema of the source `source_id`.
ObjectRef WrapBatches(const EngineState& engine, const std::string& source_id,
                      std::vector<std::shared_ptr<arrow::RecordBatch>> batches, FairManifest manifest,
                      std::string_view concatenation_failure);

/// The request of one fetch as the engine builds it: coverage "BRA".
FetchRequest MakeRequest(std::string source_id, std::uint16_t year, std::optional<std::uint8_t> month,
                         std::optional<std::string> jurisdiction, TextMap extra_filters = {});

/// Runs one fetch and wraps what it yields in a new `RecordBatchWrapper`:
/// its batches joined in order (a single batch as it is), or an empty batch
/// with the source's schema when there is none, and the fetch's manifest.
/// Returns nullptr with an error set when the fetch fails or is interrupted.
ObjectRef FetchAndWrap(const EngineState& engine, FetchRequest request, const FetchSwitches& switches);

/// One fetch per year of `years`, in order, one after another; the batches
/// of all of them joined in order, with one manifest naming every year's
/// files and steps. The first failing year ends the call; batches that
/// cannot be joined raise ValueError "{concatenation_failure}{Arrow error}".
ObjectRef FetchYearsAndWrap(const EngineState& engine, FetchRequest request, const FetchSwitches& switches,
                            std::span<const std::uint16_t> years, std::string_view concatenation_failure);

/// The file at `path` mapped onto the canonical schema of `source_id` as if
/// it had been downloaded, wrapped with its manifest; nullptr with
/// ValueError when it cannot be read or decoded.
ObjectRef ReadFileAndWrap(const EngineState& engine, const std::string& path, const std::string& source_id);

}  // namespace zelnora::python
