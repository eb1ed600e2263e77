#include "codecs/dbf/text.h"

#include <cstdint>
#include <cstring>

#include "base/ascii.h"
#include "base/unicode_text.h"

namespace zelnora::dbf {

std::string_view TrimAsciiWhiteSpace(std::string_view text, TrimmedSides sides) noexcept {
  std::size_t end = text.size();
  // Fixed-width text is padded with spaces: skip them eight at a time.
  constexpr std::uint64_t kEightSpaces = 0x2020202020202020ULL;
  for (std::uint64_t word; end >= 8; end -= 8) {
    std::memcpy(&word, text.data() + end - 8, 8);
    if (word != kEightSpaces) break;
  }
  while (end > 0 && IsAsciiWhiteSpace(text[end - 1])) --end;
  std::size_t begin = 0;
  if (sides == TrimmedSides::kBoth) {
    while (begin < end && IsAsciiWhiteSpace(text[begin])) ++begin;
  }
  return text.substr(begin, end - begin);
}

bool IsAscii(std::string_view bytes) noexcept {
  const char* data = bytes.data();
  std::size_t size = bytes.size();
  constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;
  std::uint64_t any = 0;
  for (; size >= 8; data += 8, size -= 8) {
    std::uint64_t word;
    std::memcpy(&word, data, 8);
    any |= word;
  }
  for (; size > 0; ++data, --size) any |= static_cast<std::uint8_t>(*data);
  return (any & kHighBits) == 0;
}

void AppendLatin1AsUtf8(std::string_view bytes, std::string& out) {
  out.reserve(out.size() + bytes.size() * 2);
  for (const char c : bytes) {
    const auto byte = static_cast<std::uint8_t>(c);
    if (byte < 0x80) {
      out.push_back(c);
    } else {
      out.push_back(static_cast<char>(0xC0 | (byte >> 6)));
      out.push_back(static_cast<char>(0x80 | (byte & 0x3F)));
    }
  }
}

std::string_view DecodeDbfText(std::string_view raw, TrimmedSides sides, std::string& scratch) {
  // Trimming ASCII white space first is exact for both readings: those bytes
  // are white space in UTF-8 and in ISO-8859-1, and never part of a
  // multi-byte sequence.
  const std::string_view trimmed = TrimAsciiWhiteSpace(raw, sides);
  if (IsAscii(trimmed)) return trimmed;
  if (IsValidUtf8(trimmed)) {
    return sides == TrimmedSides::kBoth ? TrimUnicodeWhiteSpace(trimmed) : TrimTrailingUnicodeWhiteSpace(trimmed);
  }
  scratch.clear();
  AppendLatin1AsUtf8(trimmed, scratch);
  return scratch;
}

}  // namespace zelnora::dbf
