#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace zelnora {

/// The SHA-256 of `bytes` as 64 lower-case hexadecimal digits.
std::string Sha256Hex(std::span<const std::uint8_t> bytes);

/// The SHA-256 of the UTF-8 bytes of `text`, as `Sha256Hex`.
std::string Sha256Hex(std::string_view text);

}  // namespace zelnora
