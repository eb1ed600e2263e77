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
  /// "download" step, then the source's decoding steps.
  void AddSourceFetch(const sources::SourceFetch& fetch);

  /// A payload the pipeline downloaded itself, under operator `op`.
  void AddDownload(const sources::DownloadedFile& file, std::string op);

  /// Data served by the snapshot stored under `cache_root` as `record`.
  void AddCachedSnapshot(const std::filesystem::path& cache_root, const SnapshotRecord& record);

  void AddSteps(const std::vector<sources::ProcessingStep>& steps);
  void AddStep(std::string op, nlohmann::json details);

  /// The manifest naming every recorded source and step, in order.
  Result<FairManifest> ToManifest() &&;

 private:
  std::vector<ProvenanceSource> sources_;
  std::vector<PipelineStep> steps_;
};

/// The absolute `file://` URI of `path`, with every byte that a URI path
/// cannot hold as it is percent-encoded.
std::string FileUri(const std::filesystem::path& path);

}  // namespace zelnora
