/*
 * Opens the lock file and blocks on an exclusive flock. The descriptor then goes to a FileLock,
 * which releases the lock by closing it.
 */
#include "io/file_lock.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "io/system_error_text.h"

namespace zelnora {

Result<FileLock> FileLock::Acquire(const std::filesystem::path& path) {
  const int descriptor = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (descriptor < 0) {
    return Fail(CoreError::Cache(
        fmt::format("{}: {}", path.string(), DescribeSystemError(std::error_code(errno, std::generic_category())))));
  }
  int locked;
  do {
    locked = ::flock(descriptor, LOCK_EX);
  } while (locked != 0 && errno == EINTR);
  if (locked != 0) {
    ::close(descriptor);
    return Fail(CoreError::Cache("Falha de concorrência no HiveParquetStore"));
  }
  return FileLock(descriptor);
}

FileLock::~FileLock() {
  // Closing the descriptor releases the lock.
  if (descriptor_ >= 0) ::close(descriptor_);
}

}  // namespace zelnora
