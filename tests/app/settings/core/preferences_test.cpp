// The preferences: what the page shows for each stored grid mode, and what a save writes to the
// defaults file (read back through a second store on the same file), lowers and announces.
#include "app/settings/core/Preferences.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "platform/folders.h"
#include "tests/sdk/camera/file_util.h"

namespace zo::settings {
namespace {

// Gives each test a defaults path named after the running test, with any file left there deleted
// first. A test that calls it once per loop round therefore starts each round from an empty store.
// The path is returned rather than a store, so that a test can open a second store on the same
// file.
std::string freshDefaults() {
  std::filesystem::path p =
      std::filesystem::path(::testing::TempDir()) /
      (std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + ".defaults.json");
  std::filesystem::remove(p);
  return p.string();
}

// The expected index is the stored mode minus 4 for modes 5, 6 and 7; any other value, or none,
// selects index 0.
TEST(Preferences, StoredGridModeSelectsItsChoice) {
  struct Case {
    std::optional<zo::DefaultsValue> stored;
    int index;
  };
  // Only the low 32 bits of a stored integer count: (1LL << 32) + 6 selects index 2, just as 6
  // does. The text "7" is read as the number 7 and gives index 3.
  for (const Case& c : {Case{std::nullopt, 0}, Case{int64_t(1), 0}, Case{int64_t(3), 0}, Case{int64_t(4), 0},
                        Case{int64_t(5), 1}, Case{int64_t(6), 2}, Case{int64_t(7), 3}, Case{int64_t(8), 0},
                        Case{int64_t(-5), 0}, Case{int64_t((1LL << 32) + 6), 2}, Case{std::string("7"), 3}}) {
    zo::UserDefaults defaults(freshDefaults());
    // With no stored value the key stays absent, which is a different start from storing a mode
    // outside the list.
    if (c.stored) defaults.set(kTotalPictureNumberMode, *c.stored);
    Preferences prefs(defaults, {});
    SCOPED_TRACE(c.index);
    EXPECT_EQ(prefs.load().gridIndex, c.index);
    EXPECT_FALSE(prefs.load().autoConnect);
  }
}

// A save writes choice + 4 as the total mode. A remembered local mode is lowered to that value
// only when it is greater, and the change notice follows the stored total, not the index the page
// showed.
TEST(Preferences, SaveWritesTheKeysLowersTheRememberedGridAndAnnouncesARestart) {
  struct Case {
    const char* what;
    std::optional<int64_t> total, local;
    int choice;
    bool autoConnect;
    int64_t totalAfter;
    // Empty means the key must still be absent afterwards: a save never creates a remembered grid
    // where there was none.
    std::optional<int64_t> localAfter;
    bool lowered, notice;
  };
  // Two rows start from an index of 0 and save choice 0, yet expect a notice, because nothing or 2
  // was stored and 4 is written. For the lowering, 7 to 4 with 6 remembered brings the remembered
  // mode down to 4, while 7 to 5 with 5 remembered leaves it alone, since equal is not greater.
  const Case cases[] = {
      {"nothing stored", {}, {}, 0, false, 4, {}, false, true},
      {"a mode this page never writes", 2, {}, 0, true, 4, {}, false, true},
      {"only the switch", 5, 5, 1, true, 5, 5, false, false},
      {"36 down to 9 below a remembered 25", 7, 6, 0, false, 4, 4, true, true},
      {"9 up to 36", 4, 4, 3, false, 7, 4, false, true},
      {"to the remembered grid", 7, 5, 1, false, 5, 5, false, true},
      {"nothing remembered", 7, {}, 0, true, 4, {}, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string path = freshDefaults();
    zo::UserDefaults defaults(path);
    if (c.total) defaults.set(kTotalPictureNumberMode, *c.total);
    if (c.local) defaults.set(kSavedLocalPictureNumberMode, *c.local);
    int lowered = 0;
    Preferences prefs(defaults, [&] { ++lowered; });
    Preferences::Saved saved = prefs.save(c.choice, c.autoConnect);
    EXPECT_TRUE(saved.stored);
    EXPECT_EQ(saved.gridChanged, c.notice);
    EXPECT_EQ(saved.loweredLocal, c.lowered);
    // The callback has to run exactly once when the remembered grid is lowered and not at all
    // otherwise, in step with saved.loweredLocal.
    EXPECT_EQ(lowered, c.lowered ? 1 : 0);

    zo::UserDefaults file(path);  // what the defaults file holds now
    EXPECT_EQ(file.integer(kTotalPictureNumberMode), c.totalAfter);
    EXPECT_EQ(file.contains(kSavedLocalPictureNumberMode), c.localAfter.has_value());
    if (c.localAfter) {
      EXPECT_EQ(file.integer(kSavedLocalPictureNumberMode), *c.localAfter);
    }
    // The key must exist even when the switch is saved as off, so that off is a written choice and
    // not just a missing key.
    ASSERT_TRUE(file.contains(kAutoConnectAtLaunch));
    EXPECT_EQ(file.boolean(kAutoConnectAtLaunch), c.autoConnect);
    EXPECT_FALSE(file.contains("Saved_Picture_Number_Mode"));
    EXPECT_EQ(Preferences(file, {}).load().autoConnect, c.autoConnect);
  }
}

// A save the disk has no room for changes nothing: the page is told, nothing is lowered, and this
// run and the next launch see the settings that were stored before.
TEST(Preferences, SaveWithoutRoomKeepsTheStoredSettingsAndSaysSo) {
  std::string path = freshDefaults();
  zo::UserDefaults defaults(path);
  // Starting from 7, 6 and off, the save below would change all three values, so a partly kept
  // save shows up in at least one of the checks.
  defaults.set(kTotalPictureNumberMode, int64_t(7));
  defaults.set(kSavedLocalPictureNumberMode, int64_t(6));
  defaults.set(kAutoConnectAtLaunch, false);
  int lowered = 0;
  Preferences prefs(defaults, [&] { ++lowered; });
  Preferences::Saved saved;
  {
    // The limit lasts only for this block; the later reads and the second save run after it has
    // ended.
    testfiles::FileSizeLimit full(16);
    saved = prefs.save(0, true);  // 九画面 below the remembered grid, auto-connect on
  }
  EXPECT_FALSE(saved.stored);
  EXPECT_FALSE(saved.gridChanged) << "no restart is announced for settings that were not kept";
  EXPECT_EQ(lowered, 0);
  zo::UserDefaults stored(path);  // what the next launch reads
  // Both stores are checked because a failed save must leave the values in memory as they were,
  // not just the file.
  for (zo::UserDefaults* store : {&defaults, &stored}) {
    EXPECT_EQ(store->integer(kTotalPictureNumberMode), 7);
    EXPECT_EQ(store->integer(kSavedLocalPictureNumberMode), 6);
    EXPECT_FALSE(store->boolean(kAutoConnectAtLaunch));
  }

  saved = prefs.save(0, true);  // with room again the same save is kept
  EXPECT_TRUE(saved.stored);
  // The retry still counts as a grid change because 7 is still the stored mode; had the refused
  // save left 4 in memory, no change would be reported here.
  EXPECT_TRUE(saved.gridChanged);
  EXPECT_EQ(lowered, 1);
  zo::UserDefaults file(path);
  EXPECT_EQ(file.integer(kTotalPictureNumberMode), 4);
  EXPECT_EQ(file.integer(kSavedLocalPictureNumberMode), 4);
  EXPECT_TRUE(file.boolean(kAutoConnectAtLaunch));
}

TEST(Preferences, StorageRowsAreTheFoldersThePagesWriteInto) {
  std::vector<StorageRow> rows = Preferences::storageRows();
  // Stops the test before the fixed indexes below could read past the end of a shorter list.
  ASSERT_EQ(rows.size(), 5u);
  const std::string app = "/" + zo::folders::appName() + "/";
  EXPECT_EQ(rows[0].path, zo::folders::movies() + app + "Folder_RecordVideo_LiveShow");
  EXPECT_EQ(rows[1].path, zo::folders::pictures() + app + "Folder_TakePhoto_LiveShow");
  EXPECT_EQ(rows[2].path, zo::folders::pictures() + app + "Folder_TakePhoto_LocalVideo");
  EXPECT_EQ(rows[3].path, zo::folders::movies() + app + "Folder_Download_OnlineVideo");
  EXPECT_EQ(rows[4].path, zo::folders::pictures() + app + "Folder_TakePhoto_OnlineVideo");
}

}  // namespace
}  // namespace zo::settings
