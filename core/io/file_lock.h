#pragma once

#include <filesystem>
#include <utility>

#include "base/error.h"

namespace zelnora {

/// An exclusive advisory lock (flock) on a lock file, held until the object
/// is destroyed. Every open of the file gets its own lock, so it serialises
/// threads of one process as well as separate processes.
class FileLock {
 public:
  /// Blocks until the lock on `path` (created when missing) is held. Fails
  /// with `Cache` naming the path and the cause in Portuguese when the file
  /// cannot be opened, and with `Cache`
  /// "Falha de concorrência no HiveParquetStore" when it cannot be locked.
  static Result<FileLock> Acquire(const std::filesystem::path& path);

  FileLock(FileLock&& other) noexcept : descriptor_(std::exchange(other.descriptor_, -1)) {}
  FileLock& operator=(FileLock&&) = delete;
  FileLock(const FileLock&) = delete;
  ~FileLock();

 private:
  explicit FileLock(int descriptor) : descriptor_(descriptor) {}

  int descriptor_;
};

}  // namespace zelnora
