#include "io/whole_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>
#include <utility>

#include <fmt/format.h>

#include "base/uuid.h"
#include "io/system_error_text.h"

namespace zelnora {
namespace {

// A file error names the file: the user must know which one to look at.
CoreError LastSystemError(const std::filesystem::path& path) {
  return CoreError::Io(
      fmt::format("{}: {}", path.string(), DescribeSystemError(std::error_code(errno, std::generic_category()))));
}

// Closes the descriptor on every path out of a function.
class Descriptor {
 public:
  explicit Descriptor(int descriptor) : descriptor_(descriptor) {}
  Descriptor(const Descriptor&) = delete;
  ~Descriptor() {
    if (descriptor_ >= 0) ::close(descriptor_);
  }
  int get() const noexcept { return descriptor_; }
  /// Closes now, reporting the failure that a deferred close would hide.
  bool Close() noexcept { return ::close(std::exchange(descriptor_, -1)) == 0; }

 private:
  int descriptor_;
};

bool WriteAll(int descriptor, std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(descriptor, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes = bytes.subspan(static_cast<std::size_t>(written));
  }
  return true;
}

}  // namespace

Result<std::vector<std::uint8_t>> ReadWholeFile(const std::filesystem::path& path) {
  Descriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (file.get() < 0) return Fail(LastSystemError(path));
  struct stat status {};
  if (::fstat(file.get(), &status) != 0) return Fail(LastSystemError(path));
  std::vector<std::uint8_t> bytes;
  bytes.reserve(static_cast<std::size_t>(status.st_size));
  std::uint8_t buffer[1 << 16];
  for (;;) {
    const ssize_t count = ::read(file.get(), buffer, sizeof buffer);
    if (count < 0) {
      if (errno == EINTR) continue;
      return Fail(LastSystemError(path));
    }
    if (count == 0) break;
    bytes.insert(bytes.end(), buffer, buffer + count);
  }
  return bytes;
}

Status ReplaceFileAtomically(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
  // A random name keeps concurrent writers off each other's temporary
  // file; creating it with open (not mkstemp) gives it the mode an ordinary
  // creation would, 0666 less the umask.
  Result<Uuid> name = NewUuidV4();
  if (!name) return Fail(std::move(name.error()));
  const std::string temporary = path.string() + "." + FormatUuid(*name) + ".tmp";
  Descriptor file(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
  if (file.get() < 0) return Fail(LastSystemError(path));
  const bool written = WriteAll(file.get(), bytes) && ::fsync(file.get()) == 0 && file.Close() &&
                       ::rename(temporary.c_str(), path.c_str()) == 0;
  if (!written) {
    const CoreError failure = LastSystemError(path);
    ::unlink(temporary.c_str());
    return Fail(failure);
  }
  return {};
}

}  // namespace zelnora
