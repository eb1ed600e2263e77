#include "base/unicode_text.h"

#include <gtest/gtest.h>

namespace zelnora {
namespace {

TEST(UnicodeTextTest, TrimsTheWhiteSpaceSetOnly) {
  EXPECT_EQ(TrimUnicodeWhiteSpace(" \t\n\v\f\r355030\u0085\u00A0\u1680\u2000\u200A\u2028\u2029\u202F\u205F\u3000"),
            "355030");
  // Separators outside White_Space (zero-width space, information separators) stay.
  EXPECT_EQ(TrimUnicodeWhiteSpace("\u200B35\x1F"), "\u200B35\x1F");
  EXPECT_EQ(TrimUnicodeWhiteSpace(" a b "), "a b");
  EXPECT_EQ(TrimUnicodeWhiteSpace("   "), "");
}

TEST(UnicodeTextTest, TrimStopsAtInvalidBytes) {
  EXPECT_EQ(TrimUnicodeWhiteSpace(" \xC3 "), "\xC3");
  EXPECT_EQ(TrimUnicodeWhiteSpace("\xA0x"), "\xA0x");
}

TEST(UnicodeTextTest, Utf8Validation) {
  const struct {
    const char* bytes;
    bool valid;
  } cases[] = {
      {"", true},
      {"ORIENTAÇÃO", true},
      {"\xF4\x8F\xBF\xBF", true},   // U+10FFFF
      {"ORIENTA\xC7\xC3O", false},   // Latin-1 bytes
      {"\xC0\xAF", false},            // overlong '/'
      {"\xE0\x80\xAF", false},        // overlong, three bytes
      {"\xED\xA0\x80", false},        // surrogate U+D800
      {"\xF4\x90\x80\x80", false},    // above U+10FFFF
      {"\xE2\x82", false},            // truncated sequence
      {"\x80", false},                // stray continuation byte
  };
  for (const auto& test_case : cases) {
    EXPECT_EQ(IsValidUtf8(test_case.bytes), test_case.valid) << test_case.bytes;
  }
}

TEST(UnicodeTextTest, FullCaseMapping) {
  EXPECT_EQ(ToUpperUnicode("ação straße ﬁ"), "AÇÃO STRASSE FI");
  EXPECT_EQ(ToLowerUnicode("AÇÃO"), "ação");
  // Invalid bytes survive case mapping untouched.
  EXPECT_EQ(ToUpperUnicode("a\xE7\xE3o"), "A\xE7\xE3O");
}

TEST(UnicodeTextTest, LossyDecodingReplacesEachIllFormedSubpart) {
  EXPECT_EQ(DecodeUtf8Lossy("220 S\xC3\xA3o Paulo\r\n"), "220 São Paulo\r\n");
  // Latin-1 bytes, a truncated three-byte sequence and a lone trail byte.
  EXPECT_EQ(DecodeUtf8Lossy("a\xE7\xE3o"), "a\uFFFD\uFFFDo");
  EXPECT_EQ(DecodeUtf8Lossy("\xE2\x82x\x80"), "\uFFFDx\uFFFD");
  EXPECT_EQ(DecodeUtf8Lossy(""), "");
}

}  // namespace
}  // namespace zelnora
