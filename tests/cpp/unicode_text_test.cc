#include "domain/transforms/unicode_text.h"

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

TEST(UnicodeTextTest, FullCaseMapping) {
  EXPECT_EQ(ToUpperUnicode("ação straße ﬁ"), "AÇÃO STRASSE FI");
  EXPECT_EQ(ToLowerUnicode("AÇÃO"), "ação");
  // Invalid bytes survive case mapping untouched.
  EXPECT_EQ(ToUpperUnicode("a\xE7\xE3o"), "A\xE7\xE3O");
}

}  // namespace
}  // namespace zelnora
