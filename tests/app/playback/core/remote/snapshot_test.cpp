// Where the remote page's snapshots go: the day folder of the search bar's day under the device's
// folder, the name of the snapshot's own time, and "_1", "_2" … so that snapshots taken in one
// second never overwrite each other.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/playback/core/remote/RemoteSnapshot.h"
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

}  // namespace
}  // namespace zo::remote
