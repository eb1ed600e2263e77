#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>

#include "base/error.h"

namespace zelnora {

/// Reads the file at `path` from start to end a block at a time, handing
/// each block to `consume` (valid only during the call), so that a file of
/// any size is read in the memory of one block. Fails with `Io` and the
/// system's error, or with the first failure of `consume`.
Status ReadFileBlocks(const std::filesystem::path& path,
                      const std::function<Status(std::span<const std::uint8_t>)>& consume);

}  // namespace zelnora
