#pragma once

#include <string>
#include <string_view>

namespace zelnora {

/// Removes leading and trailing characters of the Unicode White_Space set.
/// The input is read as UTF-8; an invalid byte is never white space, so
/// trimming stops at it and the bytes are returned untouched.
std::string_view TrimUnicodeWhiteSpace(std::string_view text) noexcept;

/// Removes trailing characters of the Unicode White_Space set only, for
/// values whose leading spaces carry meaning (fixed-width text fields).
std::string_view TrimTrailingUnicodeWhiteSpace(std::string_view text) noexcept;

/// True when `bytes` is well-formed UTF-8: no stray continuation bytes,
/// overlong forms, surrogates or code points above U+10FFFF.
bool IsValidUtf8(std::string_view bytes) noexcept;

/// Full Unicode upper-casing (language-neutral rules, so "ß" becomes "SS").
/// Invalid UTF-8 sequences are kept byte for byte.
std::string ToUpperUnicode(std::string_view text);

/// Full Unicode lower-casing (language-neutral rules).
std::string ToLowerUnicode(std::string_view text);

/// The text of `bytes` read as UTF-8, each ill-formed sequence (its maximal
/// subpart) replaced by U+FFFD, so that the result is always valid UTF-8.
std::string DecodeUtf8Lossy(std::string_view bytes);

}  // namespace zelnora
