#include "engine/fair_manifest.h"

#include <utility>

#include "base/rfc3339.h"

namespace zelnora {
namespace {

using OrderedJson = nlohmann::ordered_json;

OrderedJson SourceToJson(const ProvenanceSource& source) {
  OrderedJson object = OrderedJson::object();
  object["source_name"] = source.source_name;
  object["scope"] = source.scope;
  object["uri"] = source.uri;
  object["sha256_raw_payload"] = source.sha256_raw_payload;
  object["retrieved_at"] = FormatRfc3339(source.retrieved_at);
  return object;
}

OrderedJson StepToJson(const PipelineStep& step) {
  OrderedJson object = OrderedJson::object();
  object["step"] = step.step;
  object["operator"] = step.op;
  // The details are built as ordinary JSON; their text carries over as is.
  object["details"] = OrderedJson::parse(step.details.dump());
  return object;
}

}  // namespace

std::string_view CompilerIdentification() noexcept { return ZELNORA_COMPILER_IDENTIFICATION; }

Result<FairManifest> MakeFairManifest(std::vector<ProvenanceSource> sources, std::vector<PipelineStep> steps) {
  FairManifest manifest;
  manifest.schema_url = kFairManifestSchemaUrl;
  manifest.engine_name = kEngineName;
  manifest.engine_version = kEngineVersion;
  manifest.compiler_version = CompilerIdentification();
  Result<Uuid> run_uuid = NewUuidV4();
  if (!run_uuid) return Fail(std::move(run_uuid.error()));
  manifest.run_uuid = *run_uuid;
  manifest.timestamp_utc = std::chrono::system_clock::now();
  manifest.sources = std::move(sources);
  manifest.pipeline_steps = std::move(steps);
  return manifest;
}

Result<std::string> FairManifestToJson(const FairManifest& manifest) {
  try {
    OrderedJson document = OrderedJson::object();
    document["$schema"] = manifest.schema_url;
    OrderedJson& engine = document["engine"] = OrderedJson::object();
    engine["name"] = manifest.engine_name;
    engine["version"] = manifest.engine_version;
    engine["compiler_version"] = manifest.compiler_version;
    OrderedJson& execution = document["execution_metadata"] = OrderedJson::object();
    execution["run_uuid"] = FormatUuid(manifest.run_uuid);
    execution["timestamp_utc"] = FormatRfc3339(manifest.timestamp_utc);
    execution["reproducibility_tier"] = manifest.reproducibility_tier;
    OrderedJson& sources = document["sources"] = OrderedJson::array();
    for (const ProvenanceSource& source : manifest.sources) sources.push_back(SourceToJson(source));
    OrderedJson& steps = document["pipeline_steps"] = OrderedJson::array();
    for (const PipelineStep& step : manifest.pipeline_steps) steps.push_back(StepToJson(step));
    // Texts that are not valid UTF-8 are an error rather than a manifest
    // that no JSON reader would accept.
    return document.dump(2);
  } catch (const nlohmann::json::exception& failure) {
    return Fail(CoreError::Validation(failure.what()));
  }
}

}  // namespace zelnora
