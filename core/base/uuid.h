#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"

namespace zelnora {

/// A random (version 4) UUID.
using Uuid = std::array<std::uint8_t, 16>;

/// A new version-4 UUID drawn from the operating system's entropy source.
/// Fails with an `Io` error when the entropy source cannot deliver.
Result<Uuid> NewUuidV4();

/// The canonical 36-character form: lower-case hexadecimal, 8-4-4-4-12.
std::string FormatUuid(const Uuid& uuid);

/// The UUID written in `text` in the hyphenated 8-4-4-4-12 form (either
/// case), or nothing when `text` is not in that form.
std::optional<Uuid> ParseUuid(std::string_view text);

}  // namespace zelnora
