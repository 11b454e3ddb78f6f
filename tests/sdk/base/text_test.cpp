// The texts of a camera's fixed-size fields: where they end, what a cut inside a character leaves,
// and what bytes that are not UTF-8 give. Each field sits in a larger buffer whose bytes past the
// field would change the answer if they were read.
#include <gtest/gtest.h>

#include <string>

#include "sdk/tools/ZoText.h"

namespace {

TEST(ZoFieldText, EndsAtTheFirstNulOrTheWidthAndLeavesOutACutCharacter) {
  // 前 E5 89 8D, 门 E9 97 A8, 😀 F0 9F 98 80.
  const struct {
    const char* name;
    std::string buffer;  // the field, then bytes past it
    size_t width;
    std::string text;
  } cases[] = {
      {"plain ASCII", std::string("cam-01\0\0\0\0", 10) + "XY", 10, "cam-01"},
      {"full, no NUL", "abcdefgh" + std::string("XY"), 8, "abcdefgh"},
      {"stops at the first NUL", std::string("ab\0cd", 5), 5, "ab"},
      {"empty field", std::string("\0ab", 3), 3, ""},
      {"zero width", "abc", 0, ""},
      {"whole Chinese", "前门" + std::string("X"), 6, "前门"},
      {"Chinese cut after 1 of 3 bytes, full", "前门X", 4, "前"},
      {"Chinese cut after 2 of 3 bytes, full", "前门X", 5, "前"},
      {"Chinese cut after 2 of 3 bytes, then NUL", std::string("前\xE9\x97\0X", 7), 7, "前"},
      {"a lone cut lead byte", "\xE9\x97\xA8", 1, ""},
      {"whole emoji", "ok\xF0\x9F\x98\x80X", 6, "ok\xF0\x9F\x98\x80"},
      {"emoji cut after 1 of 4 bytes", "ok\xF0\x9F\x98\x80X", 3, "ok"},
      {"emoji cut after 3 of 4 bytes", "ok\xF0\x9F\x98\x80X", 5, "ok"},
      // Bytes that are not UTF-8, other than one cut character at the end: the field reads as "".
      {"invalid byte in the middle",
       "a\xFF"
       "b",
       3, ""},
      {"lead byte before ASCII", "\xC3(", 2, ""},
      {"cut character in the middle",
       "\xE9\x97"
       "ab",
       4, ""},
      {"continuation byte at the end", "ab\x80", 3, ""},
      {"ending that no character begins with (overlong)", "ab\xE0\x80", 4, ""},
      {"ending of a surrogate", "ab\xED\xA0", 4, ""},
      {"ending past U+10FFFF", "ab\xF4\x90", 4, ""},
      {"byte that begins no character at the end", "ab\xF5", 3, ""},
      {"GBK text", "\xC7\xB0\xC3\xC5", 4, ""},
  };
  for (const auto& c : cases) {
    ASSERT_LE(c.width, c.buffer.size()) << c.name;
    EXPECT_EQ(zoFieldText(c.buffer.data(), c.width), c.text) << c.name;
  }
}

TEST(ZoFieldText, BytesAreTheFieldUndecoded) {
  EXPECT_EQ(zoFieldBytes("ab\xFF"
                         "cdXY",
                         5),
            "ab\xFF"
            "cd");
  EXPECT_EQ(zoFieldBytes("前门X", 4), "前\xE9");
  EXPECT_EQ(zoFieldBytes(nullptr, 4), "");
}

}  // namespace
