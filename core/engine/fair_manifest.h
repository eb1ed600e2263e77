#pragma once

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/uuid.h"

namespace zelnora {

/// One payload the data came from.
struct ProvenanceSource {
  std::string source_name = "RawHealthDataPayload";
  std::string scope = "IngestionPayload";
  std::string uri;
  /// SHA-256 of the payload, 64 lower-case hexadecimal digits.
  std::string sha256_raw_payload;
  std::chrono::system_clock::time_point retrieved_at;
};

/// One thing done to the data, numbered from 1 in the order it ran.
struct PipelineStep {
  std::uint64_t step = 0;
  std::string op;
  nlohmann::json details = nlohmann::json::object();
};

/// The provenance record of one fetch: which engine produced the data, when,
/// from which payloads and through which steps.
struct FairManifest {
  std::string schema_url;
  std::string engine_name;
  std::string engine_version;
  std::string compiler_version;
  Uuid run_uuid{};
  std::chrono::system_clock::time_point timestamp_utc;
  std::string reproducibility_tier = "StrictDeterministic";
  std::vector<ProvenanceSource> sources;
  std::vector<PipelineStep> pipeline_steps;
};

/// The address of the JSON schema every manifest declares.
inline constexpr std::string_view kFairManifestSchemaUrl = "https://zelnora.dev/schemas/v1/fair-manifest.json";
inline constexpr std::string_view kEngineName = "zelnora-core";
inline constexpr std::string_view kEngineVersion = "0.1.0";

/// The toolchain that built the engine, name and version, e.g. "GNU 12.2.0".
std::string_view CompilerIdentification() noexcept;

/// A manifest for a fetch whose data came from `sources` through `steps`:
/// the engine's constants, a new run UUID and the current time. Fails only
/// when the entropy source cannot deliver the UUID.
Result<FairManifest> MakeFairManifest(std::vector<ProvenanceSource> sources, std::vector<PipelineStep> steps);

/// The manifest as its JSON document: fixed key order, two-space pretty
/// printing, no final line feed. Fails with the serialiser's message.
Result<std::string> FairManifestToJson(const FairManifest& manifest);

}  // namespace zelnora
