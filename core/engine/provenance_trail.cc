#include "engine/provenance_trail.h"

#include <fmt/format.h>

#include <string_view>
#include <utility>

#include "base/uuid.h"

namespace zelnora {
namespace {

// Characters a URI path may hold as they are (RFC 3986 "pchar" and "/").
bool IsPathCharacter(unsigned char byte) {
  static constexpr std::string_view kPunctuation = "-._~!$&'()*+,;=:@/";
  return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') ||
         kPunctuation.find(static_cast<char>(byte)) != std::string_view::npos;
}

}  // namespace

void ProvenanceTrail::AddSourceFetch(const sources::SourceFetch& fetch) {
  for (const sources::DownloadedFile& file : fetch.downloads) AddDownload(file, "download");
  AddSteps(fetch.steps);
}

void ProvenanceTrail::AddDownload(const sources::DownloadedFile& file, std::string op) {
  ProvenanceSource source;
  source.uri = file.location;
  source.sha256_raw_payload = file.sha256;
  source.retrieved_at = file.completed_at;
  sources_.push_back(std::move(source));
  AddStep(std::move(op), {{"uri", file.location}, {"bytes", file.size_bytes}});
}

void ProvenanceTrail::AddCachedSnapshot(const std::filesystem::path& cache_root, const SnapshotRecord& record) {
  ProvenanceSource source;
  source.uri = FileUri(cache_root / std::filesystem::path(record.file_path));
  source.sha256_raw_payload = record.sha256_parquet;
  source.retrieved_at = record.created_at;
  AddStep("cache_snapshot", {{"snapshot_id", FormatUuid(record.snapshot_id)}, {"uri", source.uri}});
  sources_.push_back(std::move(source));
}

void ProvenanceTrail::AddSteps(const std::vector<sources::ProcessingStep>& steps) {
  for (const sources::ProcessingStep& step : steps) AddStep(step.op, step.details);
}

void ProvenanceTrail::AddStep(std::string op, nlohmann::json details) {
  steps_.push_back(PipelineStep{steps_.size() + 1, std::move(op), std::move(details)});
}

Result<FairManifest> ProvenanceTrail::ToManifest() && { return MakeFairManifest(std::move(sources_), std::move(steps_)); }

std::string FileUri(const std::filesystem::path& path) {
  std::error_code unused;
  std::filesystem::path absolute = std::filesystem::absolute(path, unused);
  if (absolute.empty()) absolute = path;
  std::string uri = "file://";
  for (const char character : absolute.lexically_normal().string()) {
    const auto byte = static_cast<unsigned char>(character);
    if (IsPathCharacter(byte)) {
      uri.push_back(character);
    } else {
      uri += fmt::format("%{:02X}", byte);
    }
  }
  return uri;
}

}  // namespace zelnora
