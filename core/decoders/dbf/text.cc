/*
 * Turns the raw bytes of a DBF text field into UTF-8 with its padding removed. DecodeDbfText trims
 * ASCII white space and then takes the cheapest reading that fits. Pure ASCII and valid UTF-8 come
 * back as views into the input, with valid UTF-8 also trimmed of Unicode white space. Any other
 * bytes are read as ISO-8859-1 and converted into the caller's scratch string. The result
 * therefore points into raw or into scratch and is valid only as long as that buffer is.
 */
#include "decoders/dbf/text.h"

#include <cstdint>
#include <cstring>

#include "domain/transforms/ascii.h"
#include "domain/transforms/unicode_text.h"

namespace zelnora::dbf {

std::string_view TrimAsciiWhiteSpace(std::string_view text, TrimmedSides sides) noexcept {
  std::size_t end = text.size();
  // Fixed-width text is padded with spaces: skip them eight at a time.
  constexpr std::uint64_t kEightSpaces = 0x2020202020202020ULL;
  // Steps back in 8-byte words while they are all spaces. A 20-byte field of "AB" plus 18 spaces
  // drops end from 20 to 12 to 4, and the byte loop below then removes the last two spaces.
  for (std::uint64_t word; end >= 8; end -= 8) {
    std::memcpy(&word, text.data() + end - 8, 8);
    if (word != kEightSpaces) break;
  }
  while (end > 0 && IsAsciiWhiteSpace(text[end - 1])) --end;
  std::size_t begin = 0;
  // Trailing white space is always cut, leading white space only when asked.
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
  // ORs every byte together, eight at a time, so a single test of the high bits at the end tells
  // whether any byte was 0x80 or above.
  for (; size >= 8; data += 8, size -= 8) {
    std::uint64_t word;
    std::memcpy(&word, data, 8);
    any |= word;
  }
  for (; size > 0; ++data, --size) any |= static_cast<std::uint8_t>(*data);
  return (any & kHighBits) == 0;
}

bool IsValidUtf8(std::string_view bytes) noexcept {
  const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data());
  const auto* end = p + bytes.size();
  while (p < end) {
    const std::uint8_t lead = *p;
    if (lead < 0x80) {
      ++p;
      continue;
    }
    std::size_t trail_count;
    // The first continuation byte's range excludes overlong forms, surrogates
    // and code points above U+10FFFF; later continuation bytes are 80..BF.
    std::uint8_t low = 0x80;
    std::uint8_t high = 0xBF;
    // C0 and C1 could only start overlong forms, and 80..BF and F5..FF never lead a sequence, so
    // all of these fail in the else branch.
    if (lead >= 0xC2 && lead <= 0xDF) {
      trail_count = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      trail_count = 2;
      if (lead == 0xE0) low = 0xA0;
      if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      trail_count = 3;
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;
    } else {
      return false;
    }
    // The lead needs trail_count bytes after it; fewer left means the sequence is truncated.
    if (static_cast<std::size_t>(end - p) <= trail_count) return false;
    if (p[1] < low || p[1] > high) return false;
    for (std::size_t i = 2; i <= trail_count; ++i) {
      if (p[i] < 0x80 || p[i] > 0xBF) return false;
    }
    p += trail_count + 1;
  }
  return true;
}

void AppendLatin1AsUtf8(std::string_view bytes, std::string& out) {
  // The worst case is two output bytes for each input byte.
  out.reserve(out.size() + bytes.size() * 2);
  for (const char c : bytes) {
    const auto byte = static_cast<std::uint8_t>(c);
    if (byte < 0x80) {
      out.push_back(c);
    } else {
      // Bytes 80..FF are the code points U+0080..U+00FF, each of which takes two UTF-8 bytes; E9
      // becomes C3 A9.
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
  // Cleared so that a reused scratch buffer holds none of an earlier field's text.
  scratch.clear();
  AppendLatin1AsUtf8(trimmed, scratch);
  return scratch;
}

}  // namespace zelnora::dbf
