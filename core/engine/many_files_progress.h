#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "io/transport/download_progress.h"

namespace zelnora {

/// One line on standard error for a many-file fetch, rewritten in place as
/// its downloads report: files done of the total, bytes received of the
/// total (each file's size as its server announces it; the files not yet
/// started counted at the mean size of those announced), the rate and the
/// time left.
class ManyFilesProgress : public std::enable_shared_from_this<ManyFilesProgress> {
 public:
  ManyFilesProgress(std::string source_id, std::size_t file_count);

  /// The observer to give the transport of the run's downloads.
  transport::DownloadObserver Observer();

  /// Ends the line.
  void Finish();

  /// The line's text for the state observed so far.
  std::string Line() const;

 private:
  struct FileState {
    std::uint64_t received = 0;
    std::uint64_t total = 0;
    bool done = false;
  };

  void Observe(const transport::DownloadProgress& progress);
  std::string LineLocked() const;

  const std::string source_id_;
  const std::size_t file_count_;
  const std::chrono::steady_clock::time_point started_ = std::chrono::steady_clock::now();
  mutable std::mutex mutex_;
  std::map<std::string, FileState, std::less<>> files_;
  std::chrono::steady_clock::time_point last_shown_{};
};

}  // namespace zelnora
