#pragma once

#include <nlohmann/json.hpp>

#include <filesystem>
#include <string>
#include <vector>

#include "base/error.h"
#include "engine/fair_manifest.h"
#include "io/cache/snapshot_catalog.h"
#include "sources/data_source.h"

namespace zelnora {

/// What a fetch records, as it runs, about where its data came from and
/// what was done to it; becomes the fetch's manifest.
class ProvenanceTrail {
 public:
  /// The files a source's fetch downloaded, each as a source and a
  /// "download" step, then the source's decoding steps. The data is from
  /// now on that of these files.
  void AddSourceFetch(const sources::SourceFetch& fetch);

  /// A payload the pipeline downloaded itself, under operator `op`; the
  /// data is from now on that of this file.
  void AddDownload(const sources::DownloadedFile& file, std::string op);

  /// Data served by the snapshot stored under `cache_root` as `record`:
  /// the files its first fetch downloaded, then the snapshot's own file,
  /// as sources, and a "cache_snapshot" step.
  void AddCachedSnapshot(const std::filesystem::path& cache_root, const SnapshotRecord& record);

  /// Steps that worked on the current data.
  void AddSteps(const std::vector<sources::ProcessingStep>& steps);
  void AddStep(std::string op, nlohmann::json details);

  /// The downloads the current data was decoded from, in order; empty for
  /// data served from the cache.
  const std::vector<sources::DownloadedFile>& data_origins() const noexcept { return origins_; }

  /// The manifest of a fetch of `request`, naming every recorded source
  /// and step, in order.
  Result<FairManifest> ToManifest(ManifestRequest request) &&;

 private:
  void RecordDownload(const sources::DownloadedFile& file, std::string op);

  std::vector<ProvenanceSource> sources_;
  std::vector<PipelineStep> steps_;
  std::vector<sources::DownloadedFile> origins_;
  /// The locations of the files the current data came from.
  std::vector<std::string> inputs_;
};

/// The absolute `file://` URI of `path`, with every byte that a URI path
/// cannot hold as it is percent-encoded.
std::string FileUri(const std::filesystem::path& path);

}  // namespace zelnora
