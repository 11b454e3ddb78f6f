/*
 * Checks the two UTF-16 helpers against one table. Each row gives a text, a unit limit, the
 * expected cut and the length of the uncut text, so cutting and counting are tested on the same
 * input.
 */
#include <gtest/gtest.h>

#include <string>

#include "app/model/TextCut.h"

using namespace zo::model;

namespace {

// "😀" is U+1F600 (2 UTF-16 units, 4 UTF-8 bytes); "区" is U+533A (1 unit, 3 bytes).
TEST(TextCut, CutsAtUnitsAndNeverSplitsACharacter) {
  struct Case {
    const char* name;
    std::string text;
    size_t max;
    std::string cut;
    size_t length;  // of the whole text
  };
  const std::string fourteen = "abcdefghijklmn";
  // In the alternating row each 区😀 takes 3 units: six of them make 18, the next 区 makes 19, and
  // another pair would reach 21, so the cut stops one short of 20.
  const Case cases[] = {
      {"short text stays", "camera", 15, "camera", 6},
      {"exactly the limit", fourteen + "o", 15, fourteen + "o", 15},
      {"ASCII cut at 15", fourteen + "opq", 15, fourteen + "o", 17},
      {"pair at units 15-16 left out whole", fourteen + "😀z", 15, fourteen, 17},
      {"pair ending at unit 15 kept", std::string("abcdefghijklm") + "😀z", 15, "abcdefghijklm😀", 16},
      {"Chinese counts one unit each", "一二三四五六七八九十一二三四五六七", 15,
       "一二三四五六七八九十一二三四五", 17},
      {"20-unit cut with pairs", "😀😀😀😀😀😀😀😀😀😀😀", 20, "😀😀😀😀😀😀😀😀😀😀", 22},
      {"20-unit cut, pair at units 20-21", "区😀区😀区😀区😀区😀区😀区😀", 20, "区😀区😀区😀区😀区😀区😀区", 21},
      {"empty", "", 15, "", 0},
      {"zero units", "abc", 0, "", 3},
      {"a stray byte counts one",
       std::string("ab\xff"
                   "cd"),
       3, std::string("ab\xff"), 5},
      {"a truncated sequence is no character", std::string("ab\xe5\x8c"), 3, std::string("ab\xe5"), 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(cutToUtf16Units(c.text, c.max), c.cut);
    EXPECT_EQ(utf16Length(c.text), c.length);
    // Holds for every row apart from its expected string: a cut may fall short of the limit but
    // must not pass it.
    EXPECT_LE(utf16Length(cutToUtf16Units(c.text, c.max)), c.max);
  }
}

}  // namespace
