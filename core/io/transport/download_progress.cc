/*
 * Turns download reports into Portuguese progress text, written with decimal units and decimal
 * commas, and supplies an observer that prints that text to standard error. FormatProgressLine
 * chooses the wording by the report's phase. It uses FormatBytes for amounts and rates and
 * FormatSeconds for the total time. The observer pads each line and rewrites it in place while
 * data arrives. A completed or interrupted report ends the line with a line feed.
 */
#include "io/transport/download_progress.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cstdio>

namespace zelnora::transport {
namespace {

// In-place updates are padded to this width so that a shorter line fully
// covers the one it replaces.
constexpr std::size_t kLineWidth = 78;

}  // namespace

std::string FormatBytes(double bytes) {
  constexpr std::array<const char*, 5> kUnits = {"B", "kB", "MB", "GB", "TB"};
  std::size_t unit = 0;
  // Divides by 1000 until the value drops below 1000 or the unit reaches TB. For example, 12345678
  // bytes becomes 12.345678 after two steps, which gives "12,3 MB".
  while (bytes >= 1000.0 && unit + 1 < kUnits.size()) {
    bytes /= 1000.0;
    ++unit;
  }
  // Plain bytes are whole numbers, so they get no decimal. Every larger unit shows one decimal.
  std::string text = unit == 0 ? fmt::format("{:.0f} {}", bytes, kUnits[unit])
                               : fmt::format("{:.1f} {}", bytes, kUnits[unit]);
  // fmt always writes a point here and adds no thousands separators, so the only point in the text
  // is the decimal one.
  std::replace(text.begin(), text.end(), '.', ',');
  return text;
}

std::string FormatSeconds(double seconds) {
  std::string text = fmt::format("{:.1f} s", seconds);
  std::replace(text.begin(), text.end(), '.', ',');
  return text;
}

std::string FormatProgressLine(const DownloadProgress& progress) {
  const double seconds = std::chrono::duration<double>(progress.elapsed).count();
  const auto bytes = static_cast<double>(progress.bytes_received);
  // At zero elapsed time the rate is shown as 0 B/s instead of dividing by zero.
  const std::string rate = FormatBytes(seconds > 0.0 ? bytes / seconds : 0.0) + "/s";
  switch (progress.phase) {
    case DownloadPhase::kCompleted:
      return fmt::format("✓ [Zelnora] {} baixado: {} em {} ({})", progress.file_name, FormatBytes(bytes),
                         FormatSeconds(seconds), rate);
    case DownloadPhase::kInterrupted:
      return fmt::format("⚠ [Zelnora] Download de {} interrompido após {}", progress.file_name, FormatBytes(bytes));
    case DownloadPhase::kReceiving:
      break;
  }
  // The total appears only when the server announced one, as in "1,5 MB de 10,0 MB".
  const std::string received =
      progress.bytes_total
          ? fmt::format("{} de {}", FormatBytes(bytes), FormatBytes(static_cast<double>(*progress.bytes_total)))
          : FormatBytes(bytes);
  return fmt::format("ℹ [Zelnora] Baixando {}: {} ({})", progress.file_name, received, rate);
}

DownloadObserver ProgressLinesOnStandardError() {
  return [](const DownloadProgress& progress) {
    const bool final_report = progress.phase != DownloadPhase::kReceiving;
    // The carriage return moves back to the start of the line, and the padding lets this text
    // cover the previous one. Only completed or interrupted reports add a line feed.
    const std::string text =
        fmt::format("\r{:<{}}{}", FormatProgressLine(progress), kLineWidth, final_report ? "\n" : "");
    // One write per report: lines of concurrent downloads never interleave
    // inside a line.
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
  };
}

}  // namespace zelnora::transport
