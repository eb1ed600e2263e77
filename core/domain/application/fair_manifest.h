#pragma once

#include <nlohmann/json.hpp>

#include <array>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "domain/application/error.h"

namespace zelnora {

/// A random (version 4) UUID.
using Uuid = std::array<std::uint8_t, 16>;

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

/// The manifest as its JSON document: fixed key order, two-space pretty
/// printing, no final line feed. Fails with the serialiser's message.
Result<std::string> FairManifestToJson(const FairManifest& manifest);

}  // namespace zelnora
