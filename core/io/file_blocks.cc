/*
 * Streams a file to a callback in 1 MiB blocks through one reused buffer. It stops at the first
 * failure of the callback or at a read error.
 */
#include "io/file_blocks.h"

#include <fmt/format.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <system_error>

#include "io/system_error_text.h"

namespace zelnora {
namespace {

constexpr std::size_t kBlockBytes = 1024 * 1024;

struct FileCloser {
  void operator()(std::FILE* file) const noexcept { std::fclose(file); }
};

CoreError FileError(std::string_view action, const std::filesystem::path& path) {
  return CoreError::Io(fmt::format("não foi possível {} '{}': {}", action, path.string(),
                                   DescribeSystemError(std::error_code(errno, std::generic_category()))));
}

}  // namespace

Status ReadFileBlocks(const std::filesystem::path& path,
                      const std::function<Status(std::span<const std::uint8_t>)>& consume) {
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
  if (!file) return Fail(FileError("abrir", path));
  // One buffer serves every block. It is left uninitialised because consume only ever sees the
  // bytes fread filled.
  const auto block = std::make_unique_for_overwrite<std::uint8_t[]>(kBlockBytes);
  for (;;) {
    const std::size_t read = std::fread(block.get(), 1, kBlockBytes, file.get());
    if (read > 0) {
      if (Status consumed = consume({block.get(), read}); !consumed) return consumed;
    }
    // A short read means either end of file or an error, and ferror below tells them apart. A file
    // of exactly 2 MiB needs a third, empty read, and that read calls consume with nothing.
    if (read < kBlockBytes) break;
  }
  if (std::ferror(file.get())) return Fail(FileError("ler", path));
  return {};
}

}  // namespace zelnora
