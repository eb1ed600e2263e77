#pragma once

#include <optional>
#include <string>

#include "base/error.h"

namespace zelnora {

/// Refuses a jurisdiction that could not safely become a directory name of
/// the snapshot cache: empty, "." or "..", or holding "/", "\\", NUL or any
/// other control character. An absent jurisdiction is accepted. Fails with
/// `Validation`.
Status CheckJurisdiction(const std::optional<std::string>& jurisdiction);

}  // namespace zelnora
