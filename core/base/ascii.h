#pragma once

namespace zelnora {

// Byte classes that must not depend on the C locale: codes of the health
// terminologies are plain ASCII whatever the user's environment.

constexpr bool IsAsciiDigit(char c) noexcept { return c >= '0' && c <= '9'; }

constexpr bool IsAsciiLetter(char c) noexcept { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

/// Space, tab, line feed, vertical tab, form feed or carriage return.
constexpr bool IsAsciiWhiteSpace(char c) noexcept { return c == ' ' || (c >= '\t' && c <= '\r'); }

/// Upper-case form of an ASCII letter; any other byte is returned as is.
constexpr char AsciiUpper(char c) noexcept { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace zelnora
