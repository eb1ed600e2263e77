#pragma once

#include <string>

namespace zelnora {

/// What a fetch has to tell its caller besides its data.
enum class NoticeKind {
  /// The data came from the snapshot cache because no server answered.
  kStaleData,
  /// The cache could not be used or written; the fetch went on without it.
  kCache,
  /// What the fetch is doing on its way to the data (a mirror tried, a
  /// snapshot served): not a problem, a line of its log.
  kProgress,
  /// Files that do not exist were left out: months not yet published, or
  /// missing files the caller chose to skip.
  kMissingFiles,
};

/// One thing a program calling a fetch should be told, in Portuguese: the
/// Python module raises each as a warning of the kind's class.
struct FetchNotice {
  NoticeKind kind;
  std::string message;

  bool operator==(const FetchNotice&) const = default;
};

}  // namespace zelnora
