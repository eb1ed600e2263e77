#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace zelnora::transport {

/// Where one download stands when its observer is told.
enum class DownloadPhase : std::uint8_t {
  /// Data is arriving; more reports follow.
  kReceiving,
  /// The whole file arrived; the last report of the download.
  kCompleted,
  /// The attempt that was receiving failed; a retry starts again from zero.
  kInterrupted,
};

/// One report on a download in progress.
struct DownloadProgress {
  /// The file's name, without its directory.
  std::string_view file_name;
  std::uint64_t bytes_received = 0;
  /// Time since the data connection started delivering.
  std::chrono::steady_clock::duration elapsed{};
  DownloadPhase phase = DownloadPhase::kReceiving;
  /// The file's size, when the server announced it.
  std::optional<std::uint64_t> bytes_total;
};

/// Told about downloads as their data arrives, from the runtime's worker
/// threads; several downloads may report at once.
using DownloadObserver = std::function<void(const DownloadProgress&)>;

/// An amount of bytes in decimal units with a decimal comma, as Brazilian
/// readers write them ("12,3 MB"); a duration in seconds likewise ("4,2 s").
std::string FormatBytes(double bytes);
std::string FormatSeconds(double seconds);

/// The Portuguese text of a progress line, without line ends: the file,
/// the amount received (of the total, when known) and the rate, and at the
/// end the total time.
std::string FormatProgressLine(const DownloadProgress& progress);

/// An observer that shows each download as one line on standard error,
/// rewritten in place (carriage return) while data arrives and ended with
/// a line feed by the final report.
DownloadObserver ProgressLinesOnStandardError();

}  // namespace zelnora::transport
