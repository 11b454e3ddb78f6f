/*
 * Checks the shell's helper functions for text length, day bounds and file sizes, and then the
 * volume levels that the playing pages store. The file checks build a small real tree under a
 * fresh path, and the volume checks use a settings file of their own. No test depends on what
 * another leaves behind.
 */
#include "app/shell/core/Utilities.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "shell_fixture.h"

namespace zo::shell::util {
namespace {

// The expected values fit a weight of one for a printable ASCII byte and two for any other byte:
// "中" is three UTF-8 bytes, so 6, and the tab and newline around "ab" give 2 + 1 + 1 + 2 = 6. The
// second argument does not cap the result, since 1 still gives 6.
TEST(Utilities, WeightedLength) {
  EXPECT_EQ(weightedUtf8Length("abc", 63), 3);
  EXPECT_EQ(weightedUtf8Length("中", 1), 6);
  EXPECT_EQ(weightedUtf8Length("\tab\n"), 6);
  EXPECT_EQ(weightedUtf8Length(std::string("\x7f", 1)), 2);
  EXPECT_EQ(utf8ByteLength("中"), 3);
  EXPECT_TRUE(containString("MacBookPro", "Book"));
  // An empty search text counts as not contained, unlike std::string::find, which finds it at
  // position 0.
  EXPECT_FALSE(containString("abc", ""));
}

// The zone is fixed because a day's bounds depend on it. Noon less 43200 seconds is 1704067200,
// and the last second is inclusive, hence 86399 and not 86400.
TEST(Utilities, TodayBounds) {
  setenv("TZ", "UTC", 1);
  tzset();
  int64_t noon = 1'704'110'400;  // 2024-01-01 12:00:00 UTC
  EXPECT_EQ(todayFirstSecond(noon), 1'704'067'200);
  EXPECT_EQ(todayLastSecond(noon) - todayFirstSecond(noon), 86399);
}

TEST(Utilities, FilesAndFolders) {
  namespace fs = std::filesystem;
  std::string root = zo::shell::testing::freshPath("utilities");
  EXPECT_FALSE(fileIsExistOfPath(root));
  EXPECT_TRUE(creatDirectoryWithPath(root + "/a/b"));
  EXPECT_TRUE(creatDirectoryWithPath(root + "/a/b"));  // already there
  std::ofstream(root + "/a/file", std::ios::binary) << std::string(1'500'000, 'x');
  EXPECT_EQ(getFileSizeAtPath(root + "/a/file"), 1'500'000);
  // Kilobytes here are 1000 bytes, while the folder size below is in units of 1048576 bytes.
  EXPECT_DOUBLE_EQ(folderGetKBSizeAtPath(root + "/a/file"), 1500.0);
  EXPECT_EQ(getFileSizeAtPath(root + "/missing"), 0);
  // So a true result does not prove that a directory can be used at that path.
  EXPECT_TRUE(creatDirectoryWithPath(root + "/a/file"));  // a file occupies the path: YES
  double mib = folderSizeAtPath(root);
  EXPECT_GT(mib, 1'500'000 / 1048576.0);  // the file plus the folders' own entries
  EXPECT_EQ(folderSizeAtPath(root + "/missing"), 0);
}

}  // namespace
}  // namespace zo::shell::util

#include "app/shell/core/VoiceLevels.h"

namespace {

// Each playing page starts its slider at its own stored level, full when none is stored, and never
// at the desktop's volume saved at launch.
TEST(VoiceLevels, PagesKeepTheirOwnLevels) {
  zo::UserDefaults defaults(zo::shell::testing::freshPath("voice_levels.json"));
  // A value no page should pick up: falling back to it would give 0.3 in the loop below instead of
  // full volume.
  defaults.set("SystemVoiceNumber", 0.3);
  using namespace zo::shell;
  for (const char* key : {kLiveShowVoiceNumber, kLocalPlayVoiceNumber, kOnlinePlayVoiceNumber})
    EXPECT_FLOAT_EQ(storedVoiceLevel(defaults, key), 1.0f) << key;
  storeVoiceLevel(defaults, kLocalPlayVoiceNumber, 0.4f);
  EXPECT_FLOAT_EQ(storedVoiceLevel(defaults, kLocalPlayVoiceNumber), 0.4f);
  EXPECT_FLOAT_EQ(storedVoiceLevel(defaults, kLiveShowVoiceNumber), 1.0f);
  const struct {
    zo::DefaultsValue stored;
    // Numbers outside 0 to 1 are clamped, a stored integer 0 means silent and not missing, and a
    // value that is no number falls back to full.
    float level;
  } cases[] = {{1.7, 1.0f}, {-0.2, 0.0f}, {int64_t(0), 0.0f}, {"loud", 1.0f}, {0.25, 0.25f}};
  for (const auto& c : cases) {
    defaults.set(kOnlinePlayVoiceNumber, c.stored);
    EXPECT_FLOAT_EQ(storedVoiceLevel(defaults, kOnlinePlayVoiceNumber), c.level);
  }
  EXPECT_DOUBLE_EQ(std::get<double>(defaults.object("SystemVoiceNumber")->value), 0.3);
}

}  // namespace
