#pragma once

#include <string>
#include <system_error>

namespace zelnora {

/// The cause of a file-system failure in Portuguese, for messages that a
/// user acts on ("sem espaço livre no dispositivo (ENOSPC)"). Error numbers
/// without a translation keep the system's own text and their number.
std::string DescribeSystemError(std::error_code code);

}  // namespace zelnora
