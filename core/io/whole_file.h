#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

#include "base/error.h"

namespace zelnora {

/// Every byte of the file at `path`; `Io` with the system's error otherwise.
Result<std::vector<std::uint8_t>> ReadWholeFile(const std::filesystem::path& path);

/// Replaces the file at `path` by `bytes` so that readers see either the
/// old content or the new, never a mix: the bytes go to a temporary file in
/// the same directory, are flushed to disk, and the temporary file is then
/// renamed over `path`. Fails with `Io`; the temporary file is removed.
Status ReplaceFileAtomically(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);

}  // namespace zelnora
