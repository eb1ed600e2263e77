/*
 * Implements UTF-8 helpers on ICU's macros and case mapper. Each walk uses U8_NEXT or U8_PREV,
 * which yield a negative code point for an ill-formed sequence and step past it. Trimming decodes
 * one character at a time from each edge and stops at the first that is not White_Space. Case
 * mapping splits the text into well-formed runs, maps each run with a per-thread ICU case map, and
 * copies the ill-formed bytes between runs unchanged.
 */
#include "base/unicode_text.h"

#include <unicode/uchar.h>
#include <unicode/ucasemap.h>
#include <unicode/utf8.h>

#include <cstdint>
#include <memory>

#include "base/ascii.h"

namespace zelnora {
namespace {

bool IsWhiteSpaceAt(std::string_view text, std::size_t offset, std::size_t* length) {
  // ASCII settles itself: its White_Space characters are the ASCII ones.
  if (static_cast<unsigned char>(text[offset]) < 0x80) {
    *length = 1;
    return IsAsciiWhiteSpace(text[offset]);
  }
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto size = static_cast<std::int32_t>(text.size());
  auto index = static_cast<std::int32_t>(offset);
  UChar32 c;
  // The length is the number of bytes U8_NEXT consumed, so the caller steps over a whole
  // multi-byte character; an ill-formed sequence is not white space and ends the trim.
  U8_NEXT(bytes, index, size, c);
  *length = static_cast<std::size_t>(index) - offset;
  return c >= 0 && u_isUWhiteSpace(c);
}

// Reads the character that ends just before `end`, walking backwards.
bool IsWhiteSpaceBefore(std::string_view text, std::size_t end, std::size_t* length) {
  if (static_cast<unsigned char>(text[end - 1]) < 0x80) {
    *length = 1;
    return IsAsciiWhiteSpace(text[end - 1]);
  }
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  auto index = static_cast<std::int32_t>(end);
  UChar32 c;
  // U8_PREV walks back from end to the first byte of the preceding character, going no lower than
  // offset 0.
  U8_PREV(bytes, 0, index, c);
  *length = end - static_cast<std::size_t>(index);
  return c >= 0 && u_isUWhiteSpace(c);
}

struct CaseMapCloser {
  void operator()(UCaseMap* map) const noexcept { ucasemap_close(map); }
};

using CaseMapFunction = std::int32_t (*)(const UCaseMap*, char*, std::int32_t, const char*, std::int32_t,
                                         UErrorCode*);

// Case mapping of well-formed UTF-8 runs; ICU would replace invalid bytes,
// which would silently alter data, so those are copied through unchanged.
std::string MapCase(std::string_view text, CaseMapFunction map_function) {
  UErrorCode status = U_ZERO_ERROR;
  // There is one case map per thread, opened on first use; if opening fails, the pointer stays
  // null and every run is copied unchanged.
  thread_local std::unique_ptr<UCaseMap, CaseMapCloser> case_map(ucasemap_open("", U_FOLD_CASE_DEFAULT, &status));
  std::string result;
  result.reserve(text.size());
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto size = static_cast<std::int32_t>(text.size());
  std::int32_t run_start = 0;
  auto flush_run = [&](std::int32_t run_end) {
    if (run_end == run_start) return;
    const char* source = text.data() + run_start;
    const std::int32_t source_length = run_end - run_start;
    // Three output bytes per input byte plus four is a first guess. On overflow ICU returns the
    // size it needs, and the loop resizes to exactly that and maps again.
    std::int32_t capacity = source_length * 3 + 4;
    const std::size_t base = result.size();
    for (;;) {
      result.resize(base + static_cast<std::size_t>(capacity));
      UErrorCode error = U_ZERO_ERROR;
      const std::int32_t written = case_map ? map_function(case_map.get(), result.data() + base, capacity, source,
                                                           source_length, &error)
                                            : -1;
      if (error == U_BUFFER_OVERFLOW_ERROR) {
        capacity = written;
        continue;
      }
      if (written < 0 || U_FAILURE(error)) {
        // Case mapping is unavailable: keep the text as it is rather than lose it.
        result.resize(base);
        result.append(source, static_cast<std::size_t>(source_length));
      } else {
        result.resize(base + static_cast<std::size_t>(written));
      }
      break;
    }
  };
  std::int32_t index = 0;
  while (index < size) {
    const std::int32_t start = index;
    UChar32 c;
    U8_NEXT(bytes, index, size, c);
    // An ill-formed sequence closes the current run: the run before it is mapped, its own bytes
    // are appended raw, and a new run starts right after it.
    if (c < 0) {
      flush_run(start);
      result.append(text.data() + start, static_cast<std::size_t>(index - start));
      run_start = index;
    }
  }
  // Maps the final run, which is the whole text when no ill-formed sequence was met.
  flush_run(size);
  return result;
}

}  // namespace

bool IsValidUtf8(std::string_view bytes) noexcept {
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
  const auto size = static_cast<std::int32_t>(bytes.size());
  std::int32_t index = 0;
  while (index < size) {
    UChar32 c;
    U8_NEXT(data, index, size, c);
    if (c < 0) return false;
  }
  return true;
}

std::string_view TrimUnicodeWhiteSpace(std::string_view text) noexcept {
  std::size_t begin = 0;
  std::size_t length = 0;
  while (begin < text.size() && IsWhiteSpaceAt(text, begin, &length)) begin += length;
  // Trailing White_Space is removed from what remains after the leading run, so input made only of
  // White_Space yields an empty view.
  return TrimTrailingUnicodeWhiteSpace(text.substr(begin));
}

std::string_view TrimTrailingUnicodeWhiteSpace(std::string_view text) noexcept {
  std::size_t length = 0;
  std::size_t end = text.size();
  while (end > 0 && IsWhiteSpaceBefore(text, end, &length)) end -= length;
  return text.substr(0, end);
}

std::string ToUpperUnicode(std::string_view text) { return MapCase(text, &ucasemap_utf8ToUpper); }

std::string ToLowerUnicode(std::string_view text) { return MapCase(text, &ucasemap_utf8ToLower); }

std::string DecodeUtf8Lossy(std::string_view bytes) {
  // U8_NEXT skips one maximal ill-formed subpart per step, so each such subpart gets exactly one
  // replacement character.
  static constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
  const auto size = static_cast<std::int32_t>(bytes.size());
  std::string text;
  text.reserve(bytes.size());
  std::int32_t index = 0;
  while (index < size) {
    const std::int32_t start = index;
    UChar32 c;
    U8_NEXT(data, index, size, c);
    if (c < 0) {
      text.append(kReplacement);
    } else {
      text.append(bytes.data() + start, static_cast<std::size_t>(index - start));
    }
  }
  return text;
}

}  // namespace zelnora
