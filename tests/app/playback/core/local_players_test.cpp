// The local playback controller with real players on files made by ffmpeg: a file plays to its
// end; a file replaced in its pane ends (final report) before the new one opens, and a late report
// of it changes nothing; a broken file fails with its notice and the next one plays; leaving the
// page while four files play ends every player thread; one file in two panes, cut short on disk.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/dispatch.h"
#include "platform/main_queue_scheduler.h"
#include "tests/app/playback/core/real_panes.h"
#include "tests/sdk/camera/file_util.h"
#include "tests/sdk/player/player_fixtures.h"

namespace zo::playback {
namespace {

namespace fs = std::filesystem;

struct View : LocalPlaybackView {
  void showTimedNotice(const std::string& text, double, bool) override { notices.push_back(text); }
  std::vector<std::string> notices;
};

// A solid-colour clip with a tone, `seconds` long.
std::string makeClip(const std::string& name, const char* colour, int seconds) {
  const std::string path = (fs::path(::testing::TempDir()) / name).string();
  const std::string cmd = "ffmpeg -v error -y -f lavfi -i color=c=" + std::string(colour) +
                          ":s=320x240:r=25 -f lavfi -i sine=frequency=440:sample_rate=8000 -t " +
                          std::to_string(seconds) + " -c:v libx264 -pix_fmt yuv420p -c:a aac -shortest " +
                          testfiles::shellWord(path) + " 2>/dev/null";
  return std::system(cmd.c_str()) == 0 ? path : "";
}

// The names of this process's threads, from /proc.
std::vector<std::string> threadNames() {
  std::vector<std::string> names;
  for (const auto& task : fs::directory_iterator("/proc/self/task")) {
    std::string name;
    std::getline(std::ifstream(task.path() / "comm"), name);
    names.push_back(name);
  }
  return names;
}

std::string joined(const std::vector<std::string>& names) {
  std::string all;
  for (const std::string& n : names) all += n + " ";
  return all;
}

class RealPlayers : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("ALSOFT_DRIVERS", "null", 1);
    zo::dispatch::setMainThread();
    prefsPath_ = (fs::path(::testing::TempDir()) / "real-players-defaults.json").string();
    fs::remove(prefsPath_);
    prefs_ = std::make_unique<zo::UserDefaults>(prefsPath_);
    bar_ = std::make_unique<ControlBarModel>(scheduler_, ControlBarKind::local());
    rig_ = std::make_unique<RealPanes>(
        scheduler_, *prefs_, *bar_, view_,
        [this](int k, const PlayerReport& r) {
          reports_.push_back({k, r.run, r.state});
          if (r.state == 2) progress_.push_back(bar_->progress());
        },
        [this](const ZoPixelBufferRef&) { ++pictures_; });
    controller_ = &rig_->controller();
  }
  void TearDown() override { rig_.reset(); }

  bool runUntil(const std::function<bool()>& done, int seconds = 20) {
    return zo::dispatch::runMainUntil(done, std::chrono::seconds(seconds));
  }
  std::shared_ptr<LocalVideoItem> item(const char* start, const char* end) {
    return std::make_shared<LocalVideoItem>("SIMR-000001-ABCDE", "20240315", start, end, 0, "mp4", false);
  }
  bool saw(int pane, int run, int state) const {
    for (const Seen& s : reports_)
      if (s.pane == pane && s.run == run && s.state == state) return true;
    return false;
  }

  struct Seen {
    int pane, run, state;
  };
  zo::MainQueueScheduler scheduler_;
  std::string prefsPath_;
  std::unique_ptr<zo::UserDefaults> prefs_;
  std::unique_ptr<ControlBarModel> bar_;
  View view_;
  std::vector<Seen> reports_;
  std::vector<double> progress_;  // the bar after each picture's report
  std::atomic<int> pictures_{0};
  std::unique_ptr<RealPanes> rig_;
  LocalPlaybackController* controller_ = nullptr;
};

TEST_F(RealPlayers, PlaysToTheEndAndReplacesAFileInItsPane) {
  const std::string red = makeClip("red.mp4", "red", 1), blue = makeClip("blue.mp4", "blue", 6);
  if (red.empty() || blue.empty()) GTEST_SKIP() << "ffmpeg with libx264 is needed";

  controller_->doubleClickFile(item("100000", "100001"), red, true);
  ASSERT_TRUE(runUntil([&] { return saw(0, 1, 3); })) << "the file never reached its end";
  EXPECT_TRUE(saw(0, 1, 1));
  EXPECT_GT(pictures_.load(), 0);
  ASSERT_TRUE(runUntil([&] { return !controller_->isGateClosed() && !controller_->pane(0).isPlaying; }));

  // A long file, then another in the same pane while it plays: every report of the first comes
  // before the second's open report, and the second plays on.
  controller_->doubleClickFile(item("100000", "100006"), blue, true);
  ASSERT_TRUE(runUntil([&] { return controller_->pane(0).isPlaying; }));
  controller_->doubleClickFile(item("100000", "100001"), red, true);
  ASSERT_TRUE(runUntil([&] { return controller_->pane(0).isPlaying && controller_->pane(0).path == red; }));
  size_t firstOfNew = reports_.size(), lastOfOld = 0;
  for (size_t i = 0; i < reports_.size(); ++i) {
    if (reports_[i].run == 3 && firstOfNew == reports_.size()) firstOfNew = i;
    if (reports_[i].run == 2) lastOfOld = i;
  }
  EXPECT_LT(lastOfOld, firstOfNew);
  EXPECT_TRUE(saw(0, 2, 4));  // the replaced file's final report
  EXPECT_EQ(reports_[firstOfNew].state, 0);
  ASSERT_TRUE(runUntil([&] { return saw(0, 3, 3); }));
  EXPECT_TRUE(view_.notices.empty());
}

// A camera's file stamped with its 32-bit millisecond clock, which starts again from 0 two seconds
// in: the bar keeps moving on to the end of the file instead of falling back to 0.
TEST_F(RealPlayers, TheBarMovesOnWhenTheFilesStampsWrap) {
  const zo::test::Clip& c = zo::test::clip(160, 120, 4);
  if (c.units.empty()) GTEST_SKIP() << "ffmpeg with libx264 is needed";
  const std::string path = zo::test::make264(c, "wrap.264", true, 0u - 2000u);
  ASSERT_FALSE(path.empty());
  controller_->doubleClickFile(item("100000", "100004"), path, true);
  ASSERT_TRUE(runUntil([&] { return saw(0, 1, 3); })) << "the file never reached its end";
  ASSERT_GT(progress_.size(), 50u);
  for (size_t i = 1; i < progress_.size(); ++i)
    ASSERT_GE(progress_[i], progress_[i - 1]) << "picture " << i << " of " << progress_.size();
  EXPECT_GE(progress_.back(), 75.0);
}

TEST_F(RealPlayers, ABrokenFileFailsAndTheNextPlays) {
  const std::string good = makeClip("green.mp4", "green", 1);
  if (good.empty()) GTEST_SKIP() << "ffmpeg with libx264 is needed";
  const std::string broken = (fs::path(::testing::TempDir()) / "broken.mp4").string();
  fs::copy_file(good, broken, fs::copy_options::overwrite_existing);
  fs::resize_file(broken, fs::file_size(broken) / 3);

  controller_->doubleClickFile(item("100000", "100001"), broken, true);
  ASSERT_TRUE(runUntil([&] { return !view_.notices.empty(); }));
  EXPECT_EQ(view_.notices.front(), kBrokenFileNotice);
  EXPECT_FALSE(controller_->pane(0).isPlaying);
  ASSERT_TRUE(runUntil([&] { return !controller_->isGateClosed(); }));
  controller_->doubleClickFile(item("100000", "100001"), good, true);
  ASSERT_TRUE(runUntil([&] { return saw(0, 2, 3); }));
}

// One file in two panes plays in both; cut short on disk while they play it (a copy ended early
// over it, a cleaning tool), each pane breaks off with the broken-file notice instead of ending
// quietly as if the recording were over.
TEST_F(RealPlayers, AFileCutShortWhileTwoPanesPlayItShowsTheBrokenFileNotice) {
  const std::string path = makeClip("cut.mp4", "purple", 6);
  if (path.empty()) GTEST_SKIP() << "ffmpeg with libx264 is needed";
  for (int k : {0, 1}) {
    controller_->clickPane(k);
    controller_->doubleClickFile(item("100000", "100006"), path, true);
    ASSERT_TRUE(runUntil([&] { return controller_->pane(k).isPlaying; }));
  }
  fs::resize_file(path, fs::file_size(path) / 2);
  ASSERT_TRUE(runUntil([&] { return !controller_->pane(0).isPlaying && !controller_->pane(1).isPlaying; }));
  EXPECT_TRUE(saw(0, 1, -1));
  EXPECT_TRUE(saw(1, 2, -1));
  ASSERT_FALSE(view_.notices.empty());
  EXPECT_EQ(view_.notices.back(), kBrokenFileNotice);
}

TEST_F(RealPlayers, LeavingThePageEndsEveryPlayerThread) {
  const char* colours[kPaneCount] = {"red", "lime", "blue", "yellow"};
  std::string clips[kPaneCount];
  for (int k = 0; k < kPaneCount; ++k) {
    clips[k] = makeClip(std::string(colours[k]) + "-long.mp4", colours[k], 30);
    if (clips[k].empty()) GTEST_SKIP() << "ffmpeg with libx264 is needed";
  }
  auto playFour = [&](const std::string* files, const char* end) {
    for (int k = 0; k < kPaneCount; ++k) {
      controller_->clickPane(k);
      controller_->doubleClickFile(item("100000", end), files[k], true);
      ASSERT_TRUE(runUntil([&] { return controller_->pane(k).isPlaying && !controller_->isGateClosed(); }))
          << "pane " << k;
    }
  };
  // A first round played to its end: the threads the process keeps for good (the panes' workers,
  // the shared dispatch pool and timer) are there from now on.
  const std::string shortClip = makeClip("short.mp4", "gray", 1);
  const std::string shorts[kPaneCount] = {shortClip, shortClip, shortClip, shortClip};
  playFour(shorts, "100001");
  ASSERT_TRUE(runUntil([&] {
    for (int k = 0; k < kPaneCount; ++k)
      if (controller_->pane(k).isPlaying) return false;
    return true;
  }));
  for (int k = 0; k < kPaneCount; ++k) rig_->pane(k).worker().sync([] {});
  const std::vector<std::string> before = threadNames();

  playFour(clips, "100030");
  const std::vector<std::string> playing = threadNames();
  ASSERT_GT(playing.size(), before.size()) << joined(playing);

  controller_->aboutToHide();
  EXPECT_TRUE(runUntil([&] { return threadNames().size() <= before.size(); }))
      << "before: " << joined(before) << "\nafter leaving: " << joined(threadNames());
  for (int k = 0; k < kPaneCount; ++k) EXPECT_FALSE(controller_->pane(k).isPlaying) << k;
}

}  // namespace
}  // namespace zo::playback
