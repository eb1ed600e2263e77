/*
 * Builds a fetch's provenance as it runs. Each Add call appends sources and numbered steps and
 * sets the current data's origins and inputs, which every later AddStep attaches to its step.
 * ToManifest works only on an rvalue and moves everything into MakeFairManifest.
 */
#include "engine/provenance_trail.h"

#include <fmt/format.h>

#include <string_view>
#include <utility>

#include "base/rfc3339.h"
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
  // Inputs are reset before the download steps, so the decoding steps added after them list
  // exactly these files as inputs.
  origins_ = fetch.downloads;
  inputs_.clear();
  for (const sources::DownloadedFile& file : fetch.downloads) inputs_.push_back(file.location);
  for (const sources::DownloadedFile& file : fetch.downloads) RecordDownload(file, "download");
  AddSteps(fetch.steps);
}

void ProvenanceTrail::AddDownload(const sources::DownloadedFile& file, std::string op) {
  origins_ = {file};
  inputs_ = {file.location};
  RecordDownload(file, std::move(op));
}

void ProvenanceTrail::RecordDownload(const sources::DownloadedFile& file, std::string op) {
  ProvenanceSource source;
  source.uri = file.location;
  source.sha256_raw_payload = file.sha256;
  source.retrieved_at = file.completed_at;
  sources_.push_back(std::move(source));
  // Step numbers follow the list size, so they run 1, 2, 3 in insertion order. A download step
  // lists its own location as input and carries its completion time.
  steps_.push_back(PipelineStep{steps_.size() + 1, std::move(op), {{"uri", file.location}, {"bytes", file.size_bytes}},
                                {file.location}, file.completed_at});
}

void ProvenanceTrail::AddCachedSnapshot(const std::filesystem::path& cache_root, const SnapshotRecord& record) {
  for (const SnapshotDownload& download : record.downloads) {
    ProvenanceSource source;
    source.uri = download.uri;
    source.sha256_raw_payload = download.sha256;
    source.retrieved_at = download.retrieved_at;
    sources_.push_back(std::move(source));
  }
  ProvenanceSource snapshot;
  snapshot.uri = FileUri(cache_root / std::filesystem::path(record.file_path));
  snapshot.sha256_raw_payload = record.sha256_parquet;
  snapshot.retrieved_at = record.created_at;
  origins_.clear();
  inputs_ = {snapshot.uri};
  // The step follows the update of inputs_, so it names the snapshot file as its input. The
  // snapshot source is appended after the original downloads.
  AddStep("cache_snapshot", {{"snapshot_id", FormatUuid(record.snapshot_id)},
                             {"uri", snapshot.uri},
                             {"created_at", FormatRfc3339(record.created_at)},
                             {"sha256_parquet", record.sha256_parquet}});
  sources_.push_back(std::move(snapshot));
}

void ProvenanceTrail::AddSteps(const std::vector<sources::ProcessingStep>& steps) {
  for (const sources::ProcessingStep& step : steps) AddStep(step.op, step.details);
}

void ProvenanceTrail::AddStep(std::string op, nlohmann::json details) {
  steps_.push_back(PipelineStep{steps_.size() + 1, std::move(op), std::move(details), inputs_, std::nullopt});
}

Result<FairManifest> ProvenanceTrail::ToManifest(ManifestRequest request) && {
  return MakeFairManifest(std::move(sources_), std::move(steps_), std::move(request));
}

std::string FileUri(const std::filesystem::path& path) {
  std::error_code unused;
  // If absolute fails, it returns an empty path, and the path is then used as given.
  std::filesystem::path absolute = std::filesystem::absolute(path, unused);
  if (absolute.empty()) absolute = path;
  std::string uri = "file://";
  for (const char character : absolute.lexically_normal().string()) {
    const auto byte = static_cast<unsigned char>(character);
    if (IsPathCharacter(byte)) {
      uri.push_back(character);
    } else {
      // Any other byte becomes %XX in uppercase hex: a space gives %20, and each byte of a
      // multi-byte UTF-8 character is encoded on its own.
      uri += fmt::format("%{:02X}", byte);
    }
  }
  return uri;
}

}  // namespace zelnora
