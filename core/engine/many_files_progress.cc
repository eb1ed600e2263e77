/*
 * Draws one progress line on standard error for concurrent downloads. The observer given to the
 * transport calls Observe, which updates a per-file entry keyed by file name under the mutex.
 * Observe redraws at most every 200 ms, except that a completed file always redraws. Finish prints
 * the last line with a newline, and LineLocked sums the per-file state into counts, bytes, rate
 * and time left.
 */
#include "engine/many_files_progress.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdio>
#include <utility>

namespace zelnora {
namespace {

// Often enough to look alive, rarely enough to cost nothing.
constexpr std::chrono::milliseconds kRedrawInterval{200};
// Wide enough to cover the previous, longer line.
constexpr std::size_t kLineWidth = 100;

void Show(const std::string& line, bool last) {
  // The carriage return plus padding to kLineWidth lets a shorter line overwrite a longer previous
  // one; only the final line ends with a newline.
  const std::string text = fmt::format("\r{:<{}}{}", line, kLineWidth, last ? "\n" : "");
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

}  // namespace

ManyFilesProgress::ManyFilesProgress(std::string source_id, std::size_t file_count)
    : source_id_(std::move(source_id)), file_count_(file_count) {}

transport::DownloadObserver ManyFilesProgress::Observer() {
  // The lambda holds a shared_ptr to this object, keeping it alive while the transport keeps the
  // observer. This needs the object to be owned by a shared_ptr already.
  return [self = shared_from_this()](const transport::DownloadProgress& progress) { self->Observe(progress); };
}

void ManyFilesProgress::Observe(const transport::DownloadProgress& progress) {
  const std::scoped_lock lock(mutex_);
  FileState& file = files_[std::string(progress.file_name)];
  // An interrupted download has its count reset to zero, so bytes from the broken attempt do not
  // stay in the received total.
  file.received = progress.phase == transport::DownloadPhase::kInterrupted ? 0 : progress.bytes_received;
  if (progress.bytes_total) file.total = *progress.bytes_total;
  file.done = progress.phase == transport::DownloadPhase::kCompleted;
  const auto now = std::chrono::steady_clock::now();
  if (!file.done && now - last_shown_ < kRedrawInterval) return;
  last_shown_ = now;
  Show(LineLocked(), false);
}

void ManyFilesProgress::Finish() {
  const std::scoped_lock lock(mutex_);
  Show(LineLocked(), true);
}

std::string ManyFilesProgress::Line() const {
  const std::scoped_lock lock(mutex_);
  return LineLocked();
}

std::string ManyFilesProgress::LineLocked() const {
  std::size_t done = 0, announced = 0;
  double received = 0, total = 0;
  for (const auto& [name, file] : files_) {
    done += file.done ? 1 : 0;
    received += static_cast<double>(file.received);
    if (file.total > 0) {
      ++announced;
      total += static_cast<double>(file.total);
    }
  }
  const std::size_t unstarted = file_count_ > files_.size() ? file_count_ - files_.size() : 0;
  // Unstarted files are counted at the mean announced size. For example, with 2 announced files
  // totalling 300 MB and 3 unstarted, 450 MB is added, for 750 MB in all.
  if (announced > 0) total += static_cast<double>(unstarted) * total / static_cast<double>(announced);
  // Keeps the shown total from falling below what has already arrived, as when sizes go
  // unannounced.
  total = std::max(total, received);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
  const double rate = seconds > 0 ? received / seconds : 0;
  const std::string left =
      rate > 0 && total > received ? fmt::format(", faltam {}", transport::FormatSeconds((total - received) / rate))
                                   : std::string();
  return fmt::format("ℹ [Zelnora] {}: {} de {} arquivos, {} de {}{} ({}/s{})", source_id_, done, file_count_,
                     transport::FormatBytes(received), unstarted > 0 ? "~" : "", transport::FormatBytes(total),
                     transport::FormatBytes(rate), left);
}

}  // namespace zelnora
