/*
 * Assembles a run's provenance manifest and serialises it as a JSON-LD document. MakeFairManifest
 * wraps the caller's sources, steps and request with the engine constants, a fresh version-4 UUID
 * and the current time. CombineManifests merges several manifests into one new manifest and
 * renumbers their steps. FairManifestToJson writes the document with an inline context that maps
 * every key to a term. It uses ordered JSON, so keys come out in the order the helpers below
 * assign them.
 */
#include "engine/fair_manifest.h"

#include <utility>

#include "base/rfc3339.h"

namespace zelnora {
namespace {

using OrderedJson = nlohmann::ordered_json;

// The document's JSON-LD context: each member of the manifest is a term of
// W3C PROV-O where PROV has one, and of the manifest's own vocabulary
// otherwise. Inline, so that a JSON-LD processor needs no network.
OrderedJson Context() {
  // The context is parsed again on each serialisation. Because this runs inside the try block of
  // FairManifestToJson, a parse exception would come back as a Validation error rather than
  // escape.
  return OrderedJson::parse(R"({
    "@version": 1.1,
    "prov": "http://www.w3.org/ns/prov#",
    "xsd": "http://www.w3.org/2001/XMLSchema#",
    "dcterms": "http://purl.org/dc/terms/",
    "zelnora": "https://zelnora.dev/schemas/v1/fair-manifest#",
    "$schema": {"@id": "dcterms:conformsTo", "@type": "@id"},
    "engine": {"@id": "prov:wasAttributedTo"},
    "name": "zelnora:name",
    "version": "zelnora:version",
    "compiler_version": "zelnora:compilerVersion",
    "execution_metadata": "@nest",
    "run_uuid": "zelnora:runUuid",
    "timestamp_utc": {"@id": "prov:generatedAtTime", "@type": "xsd:dateTime"},
    "reproducibility_tier": "zelnora:reproducibilityTier",
    "sources": {"@id": "prov:wasDerivedFrom"},
    "source_name": "zelnora:sourceName",
    "scope": "zelnora:scope",
    "uri": "@id",
    "sha256_raw_payload": "zelnora:sha256",
    "retrieved_at": {"@id": "prov:generatedAtTime", "@type": "xsd:dateTime"},
    "pipeline_steps": {"@id": "prov:wasGeneratedBy"},
    "step": {"@id": "zelnora:step", "@type": "xsd:integer"},
    "operator": "zelnora:operator",
    "details": {"@id": "zelnora:details", "@type": "@json"},
    "used": {"@id": "prov:used", "@type": "@id"},
    "ended_at": {"@id": "prov:endedAtTime", "@type": "xsd:dateTime"},
    "request": "zelnora:request",
    "source_id": "zelnora:sourceId",
    "jurisdiction": "zelnora:jurisdiction",
    "years": {"@id": "zelnora:year", "@container": "@list"},
    "month": "zelnora:month",
    "filters": {"@id": "zelnora:filters", "@type": "@json"}
  })");
}

// Each source becomes a prov:Entity. retrieved_at is written as RFC 3339 text to match the
// xsd:dateTime typing in the context.
OrderedJson SourceToJson(const ProvenanceSource& source) {
  OrderedJson object = OrderedJson::object();
  object["@type"] = "prov:Entity";
  object["source_name"] = source.source_name;
  object["scope"] = source.scope;
  object["uri"] = source.uri;
  object["sha256_raw_payload"] = source.sha256_raw_payload;
  object["retrieved_at"] = FormatRfc3339(source.retrieved_at);
  return object;
}

OrderedJson StepToJson(const PipelineStep& step) {
  OrderedJson object = OrderedJson::object();
  object["@type"] = "prov:Activity";
  object["step"] = step.step;
  object["operator"] = step.op;
  // The details are built as ordinary JSON; their text carries over as is.
  object["details"] = OrderedJson::parse(step.details.dump());
  object["used"] = step.used;
  // ended_at is optional: when it is absent, the key is left out entirely rather than written as
  // null.
  if (step.ended_at) object["ended_at"] = FormatRfc3339(*step.ended_at);
  return object;
}

OrderedJson RequestToJson(const ManifestRequest& request) {
  OrderedJson object = OrderedJson::object();
  object["source_id"] = request.source_id;
  // Unlike ended_at, an absent jurisdiction or month is written as an explicit null, so every
  // request object carries the same keys.
  object["jurisdiction"] = request.jurisdiction ? OrderedJson(*request.jurisdiction) : OrderedJson(nullptr);
  object["years"] = request.years;
  // The month is converted to unsigned before wrapping, so the JSON holds a plain integer.
  object["month"] = request.month ? OrderedJson(unsigned{*request.month}) : OrderedJson(nullptr);
  object["filters"] = OrderedJson::object();
  // Filters are copied entry by entry, so their key order follows the iteration order of
  // request.filters.
  for (const auto& [name, value] : request.filters) object["filters"][name] = value;
  return object;
}

}  // namespace

// Returns the text that the build supplies through the ZELNORA_COMPILER_IDENTIFICATION macro.
std::string_view CompilerIdentification() noexcept { return ZELNORA_COMPILER_IDENTIFICATION; }

Result<FairManifest> MakeFairManifest(std::vector<ProvenanceSource> sources, std::vector<PipelineStep> steps,
                                      ManifestRequest request) {
  FairManifest manifest;
  manifest.schema_url = kFairManifestSchemaUrl;
  manifest.engine_name = kEngineName;
  manifest.engine_version = kEngineVersion;
  manifest.compiler_version = CompilerIdentification();
  Result<Uuid> run_uuid = NewUuidV4();
  // This is the only failure path: if UUID generation fails, its error is passed on and no
  // manifest is returned.
  if (!run_uuid) return Fail(std::move(run_uuid.error()));
  manifest.run_uuid = *run_uuid;
  // The time is read from the system clock when the manifest is built, not when the data was
  // retrieved.
  manifest.timestamp_utc = std::chrono::system_clock::now();
  manifest.sources = std::move(sources);
  manifest.pipeline_steps = std::move(steps);
  manifest.request = std::move(request);
  return manifest;
}

// Sources are appended in part order. Steps are copied and renumbered from 1 across all parts, so
// parts with steps 1,2 and 1 become 1,2,3. The result gets a new UUID and time instead of any
// part's own.
Result<FairManifest> CombineManifests(std::span<const FairManifest> parts, ManifestRequest request) {
  std::vector<ProvenanceSource> sources;
  std::vector<PipelineStep> steps;
  for (const FairManifest& part : parts) {
    sources.insert(sources.end(), part.sources.begin(), part.sources.end());
    for (PipelineStep step : part.pipeline_steps) {
      // steps.size() + 1 gives the next number in the combined sequence, whatever number the step
      // carried in its part.
      step.step = steps.size() + 1;
      steps.push_back(std::move(step));
    }
  }
  return MakeFairManifest(std::move(sources), std::move(steps), std::move(request));
}

Result<std::string> FairManifestToJson(const FairManifest& manifest) {
  try {
    OrderedJson document = OrderedJson::object();
    document["@context"] = Context();
    // The document's @id is the same run UUID as execution_metadata.run_uuid, written as a
    // urn:uuid: IRI.
    document["@id"] = "urn:uuid:" + FormatUuid(manifest.run_uuid);
    document["@type"] = "prov:Entity";
    document["$schema"] = manifest.schema_url;
    OrderedJson& engine = document["engine"] = OrderedJson::object();
    engine["@type"] = "prov:SoftwareAgent";
    engine["name"] = manifest.engine_name;
    engine["version"] = manifest.engine_version;
    engine["compiler_version"] = manifest.compiler_version;
    OrderedJson& execution = document["execution_metadata"] = OrderedJson::object();
    execution["run_uuid"] = FormatUuid(manifest.run_uuid);
    execution["timestamp_utc"] = FormatRfc3339(manifest.timestamp_utc);
    // The tier comes from the manifest field, which defaults to "StrictDeterministic" unless a
    // caller changes it.
    execution["reproducibility_tier"] = manifest.reproducibility_tier;
    OrderedJson& sources = document["sources"] = OrderedJson::array();
    for (const ProvenanceSource& source : manifest.sources) sources.push_back(SourceToJson(source));
    OrderedJson& steps = document["pipeline_steps"] = OrderedJson::array();
    for (const PipelineStep& step : manifest.pipeline_steps) steps.push_back(StepToJson(step));
    document["request"] = RequestToJson(manifest.request);
    // Texts that are not valid UTF-8 are an error rather than a manifest
    // that no JSON reader would accept.
    return document.dump(2);
  } catch (const nlohmann::json::exception& failure) {
    // Any exception from the JSON library, including invalid UTF-8 found by dump or a failed
    // context parse, becomes a Validation error carrying the library's message.
    return Fail(CoreError::Validation(failure.what()));
  }
}

}  // namespace zelnora
