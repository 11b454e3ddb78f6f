// Where the remote page's snapshots go: the day folder of the search bar's day under the device's
// folder, the name of the snapshot's own time, and "_1", "_2" … so that snapshots taken in one
// second never overwrite each other; a snapshot that cannot be saved says so.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/playback/core/remote/RemoteSnapshot.h"
#include "sdk/control/ZoCamera.h"
#include "tests/app/scoped_tz.h"

namespace zo::remote {
namespace {

namespace fs = std::filesystem;

TEST(RemoteSnapshot, TheDayFolderIsTheSearchBarsDayUnderTheDevice) {
  EXPECT_EQ(snapshotDayFolder("/p/App", "SIMR-000001-AAAAA", "20260501"),
            "/p/App/Folder_TakePhoto_OnlineVideo/SIMR-000001-AAAAA/20260501");
  // A UID from the network never leaves the snapshot folder.
  const fs::path hostile = snapshotDayFolder("/p/App", "../../etc", "20260501");
  EXPECT_EQ(hostile.parent_path().parent_path(), fs::path("/p/App/Folder_TakePhoto_OnlineVideo"));
}

TEST(RemoteSnapshot, SnapshotsInOneSecondGetNumberedNames) {
  zo::test::ScopedTz tz("UTC0");
  const fs::path folder = fs::path(::testing::TempDir()) / "remote_snapshots";
  fs::remove_all(folder);
  fs::create_directories(folder);
  const int64_t at = 1777802400;  // 2026-05-03 10:00:00 UTC
  std::vector<std::string> names;
  for (int i = 0; i < 3; ++i) {
    const std::string path = freeSnapshotName(folder.string(), at);
    ASSERT_FALSE(path.empty());
    std::ofstream(path) << "x";
    names.push_back(fs::path(path).filename().string());
  }
  EXPECT_EQ(names, (std::vector<std::string>{"PIC_20260503_100000.png", "PIC_20260503_100000_1.png",
                                             "PIC_20260503_100000_2.png"}));
  // A dangling link also takes a name; every name taken: none.
  fs::create_symlink(folder / "gone", folder / "PIC_20260503_100001.png");
  EXPECT_EQ(fs::path(freeSnapshotName(folder.string(), at + 1)).filename(), "PIC_20260503_100001_1.png");
  EXPECT_EQ(freeSnapshotName(folder.string(), at, 3), "");
}

// A snapshot goes to the search bar's day folder, made as needed; where there is no whole picture,
// the folder cannot be made or the file cannot be written (a full disk), no path comes back, for
// the page to say the snapshot failed.
TEST(RemoteSnapshot, SavingSaysWhenItFailed) {
  zo::test::ScopedTz tz("UTC0");
  const fs::path root = fs::path(::testing::TempDir()) / "remote_snapshot_save";
  fs::remove_all(root);
  const std::string uid = "SIMR-000001-AAAAA";
  const int64_t at = 1777802400;  // 2026-05-03 10:00:00 UTC
  ZoRgbImage whole;
  whole.width = 4, whole.height = 2, whole.rgb.assign(24, 7);
  ZoRgbImage cut = whole;
  cut.rgb.resize(23);
  std::vector<std::string> written;
  auto writes = [&](const ZoRgbImage&, const std::string& path) {
    written.push_back(path);
    return std::ofstream(path) << "jpeg", true;
  };
  auto fails = [](const ZoRgbImage&, const std::string&) { return false; };
  // A file where the day folder of 20260502 goes.
  fs::create_directories(root / kSnapshotFolderName / uid);
  std::ofstream(root / kSnapshotFolderName / uid / "20260502") << "x";
  struct Case {
    const char* name;
    const ZoRgbImage* picture;
    const char* day;
    bool writeWorks;
    bool saved;
  } cases[] = {{"saved", &whole, "20260503", true, true},
               {"nothing decoded yet", nullptr, "20260503", true, false},
               {"a picture cut short", &cut, "20260503", true, false},
               {"the folder cannot be made", &whole, "20260502", true, false},
               {"the write fails", &whole, "20260503", false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    written.clear();
    const std::string path = c.writeWorks ? saveSnapshot(c.picture, root.string(), uid, c.day, at, writes)
                                          : saveSnapshot(c.picture, root.string(), uid, c.day, at, fails);
    EXPECT_EQ(!path.empty(), c.saved);
    if (c.saved) {
      EXPECT_EQ(path, (root / kSnapshotFolderName / uid / "20260503" / "PIC_20260503_100000.png").string());
      EXPECT_EQ(written, std::vector<std::string>{path});
    }
  }
}

}  // namespace
}  // namespace zo::remote
