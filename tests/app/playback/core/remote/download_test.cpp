// The download's decisions against a scripted camera and real folders: the part file, the one
// rename, the row written once, 64-bit progress, and failures, drops and cancels that leave no
// part file and no row.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/playback/core/remote/DownloadController.h"
#include "platform/manual_scheduler.h"
#include "tests/app/playback/core/remote/remote_fakes.h"
#include "tests/app/playback/core/remote/remote_test_util.h"

namespace zo::remote {
namespace {

namespace fs = std::filesystem;
using namespace zo::remote::test;
using Stage = zo::app::CameraEvents::Stage;

constexpr const char* kA = "SIMR-000001-AAAAA";

class RecordingDownloadView : public DownloadView {
 public:
  void setState(const std::string& s) override { state = s; }
  void setProgress(double p) override { progress = p; }
  void setFormat(const std::string& f) override { format = f; }
  void setStartEnabled(bool on) override { startEnabled = on; }
  void close() override { ++closes; }
  std::string state, format;
  double progress = -2;
  bool startEnabled = false;
  int closes = 0;
};

class DownloadTest : public ::testing::Test {
 protected:
  DownloadTest() {
    root = fs::path(::testing::TempDir()) / ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(root);
    camera = std::make_shared<ScriptedCamera>(kA, &log);
  }
  std::unique_ptr<DownloadController> make(int8_t type = 1) {
    DownloadController::Deps deps;
    deps.scheduler = &queue;
    deps.events = &hub;
    deps.root = root.string();
    deps.storeRowIfAbsent = [this](const LocalVideoItem& row) {
      if (refuseRows) return false;
      for (const auto& r : rows)
        if (r.columns() == row.columns()) return true;
      rows.push_back(row);
      return true;
    };
    RecordListReply reply;
    Bytes b =
        listPacket(true, true, {{timeDay(2026, 5, 3, 10, 0, 0), timeDay(2026, 5, 3, 10, 1, 30), 100u, type}});
    readRecordListReply(b.data(), int(b.size()), 0, &reply);
    auto d = std::make_unique<DownloadController>(deps, view, camera, *itemForEntry(reply.entries[0]));
    EXPECT_TRUE(d->open());
    return d;
  }
  fs::path day() const { return root / kDownloadFolderName / kA / "20260503"; }
  // The camera opens its file and writes `bytes` into it.
  std::string cameraWrites(const std::string& bytes, const std::string& ext = "h264") {
    std::string path = (day() / (".20260503_100000." + ext)).string();
    std::ofstream(path, std::ios::binary) << bytes;
    report(ZO_DOWNLOAD_STARTED, 0, 0, path);
    return path;
  }
  void report(ZoDownloadState state, int total = 0, int current = 0, const std::string& path = {},
              const std::string& uid = kA) {
    hub.publish(zo::app::DownloadStateEvent{uid, total, current, state, path}, Stage::AfterCamera);
  }
  std::vector<std::string> filesInDay() const {
    std::vector<std::string> out;
    if (fs::exists(day()))
      for (const auto& e : fs::directory_iterator(day())) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }

  ScopedTz tz{"UTC0"};
  fs::path root;
  zo::ManualScheduler queue;
  zo::app::CameraEvents hub;
  std::vector<std::string> log;
  std::shared_ptr<ScriptedCamera> camera;
  RecordingDownloadView view;
  std::vector<LocalVideoItem> rows;
  bool refuseRows = false;  // the index cannot be written (a full disk)
};

TEST_F(DownloadTest, APartFileBecomesTheDownloadInOneRenameAndOneRow) {
  for (int8_t type : {int8_t(2), int8_t(1)}) {
    SCOPED_TRACE(int(type));
    auto d = make(type);
    d->start();
    EXPECT_EQ(camera->downloadFolder, day().string() + "/");
    EXPECT_EQ(camera->downloadName, ".20260503_100000");
    EXPECT_FALSE(view.startEnabled);
    std::string part = cameraWrites("raw stream " + std::to_string(type), "h265");
    EXPECT_EQ(view.format, "h265");
    report(ZO_DOWNLOAD_PROGRESS, 1000, 500);
    EXPECT_DOUBLE_EQ(view.progress, 0.5);
    report(ZO_DOWNLOAD_PROGRESS, 1000, 1000);
    EXPECT_DOUBLE_EQ(view.progress, 0.999);  // only the end fills the bar
    EXPECT_TRUE(fs::exists(part));
    report(ZO_DOWNLOAD_FINISHED);
    EXPECT_EQ(view.state, text::kDownloaded);
    EXPECT_EQ(filesInDay(), std::vector<std::string>{"20260503_100000.h265"});
    std::ifstream in(day() / "20260503_100000.h265");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "raw stream " + std::to_string(type));
    EXPECT_EQ(view.closes, 0);
    queue.advance(DownloadController::kCloseAfterDoneMs);
    EXPECT_EQ(view.closes, 1);
    d->closed();
    view.closes = 0;
    EXPECT_EQ(filesInDay(), std::vector<std::string>{"20260503_100000.h265"});
  }
  // The second download replaced the first in place; the rows tell the two kinds apart.
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].vidRecType, 1);  // alarm
  EXPECT_EQ(rows[1].vidRecType, 2);
  EXPECT_EQ(rows[0].typeStr, "h265");
  EXPECT_TRUE(rows[0].isDownLoad);
  EXPECT_EQ(rows[0].uidStr, kA);
  EXPECT_EQ(rows[0].dateAndStartTimeStr, "20260503100000");
  EXPECT_EQ(rows[0].endTimeStr(), "100130");
  // The same recording once more adds no row.
  auto d = make(1);
  d->start();
  cameraWrites("again");
  report(ZO_DOWNLOAD_FINISHED);
  EXPECT_EQ(rows.size(), 3u);  // h264 this time: a different row
  auto again = make(1);
  again->start();
  cameraWrites("again");
  report(ZO_DOWNLOAD_FINISHED);
  EXPECT_EQ(rows.size(), 3u);
  EXPECT_EQ(log.end()[-1], "SIMR-000001-AAAAA: startDownload");
}

// The download is whole but its row cannot be written: the file stays in place and the dialog says
// that local playback cannot list it, and stays open instead of reporting plain success.
TEST_F(DownloadTest, ADownloadWhoseRowCannotBeWrittenSaysSoAndKeepsTheFile) {
  refuseRows = true;
  auto d = make();
  d->start();
  cameraWrites("whole stream");
  report(ZO_DOWNLOAD_FINISHED);
  EXPECT_EQ(view.state, text::kDownloadedNotListed);
  EXPECT_DOUBLE_EQ(view.progress, 1.0);
  EXPECT_TRUE(rows.empty());
  queue.advance(DownloadController::kCloseAfterDoneMs * 2);
  EXPECT_EQ(view.closes, 0);
  d->closed();
  EXPECT_EQ(filesInDay(), std::vector<std::string>{"20260503_100000.h264"});
}

// A part file of the same recording that a killed client left goes at the start, so the camera's
// writer (which never overwrites) can write the new download; other files stay.
TEST_F(DownloadTest, APartFileLeftByAKilledClientGoesAtTheStart) {
  fs::create_directories(day());
  for (const char* name :
       {".20260503_100000.h264", ".20260503_100000.avi", "20260503_100000.h264", ".20260503_100001.h264"})
    std::ofstream(day() / name) << "left";
  auto d = make();
  d->start();
  EXPECT_EQ(filesInDay(), (std::vector<std::string>{".20260503_100001.h264", "20260503_100000.h264"}));
}

TEST_F(DownloadTest, FailuresDropsAndCancelsLeaveNoPartFileAndNoRow) {
  struct Case {
    const char* name;
    std::function<void(DownloadController&)> interrupt;
    std::string state;
    bool reconnects;
  };
  std::vector<Case> cases = {
      {"the camera fails (3)", [&](auto&) { report(ZO_DOWNLOAD_FAILED); }, text::kDownloadFailed, false},
      {"reading fails (4)", [&](auto&) { report(ZO_DOWNLOAD_FAILED_DATA); }, text::kDownloadFailed, false},
      {"a later failure code (5)", [&](auto&) { report(ZoDownloadState(5)); }, text::kDownloadFailed, false},
      {"the connection drops",
       [&](auto&) {
         camera->state = 0;
         hub.publish(zo::app::ConnectStateEvent{kA, ZO_CONNECT_DISCONNECTED}, Stage::AfterCamera);
         report(ZO_DOWNLOAD_FINISHED);  // late: nothing is stored
       },
       text::kDownloadDropped, true},
      {"the dialog is closed", [&](auto& d) { d.closed(); }, text::kDownloading, false},
      {"the final name is taken by a folder",
       [&](auto&) {
         fs::create_directories(day() / "20260503_100000.h264" / "x");
         report(ZO_DOWNLOAD_FINISHED);
         fs::remove_all(day() / "20260503_100000.h264");
       },
       text::kDownloadFailed, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    camera->state = 4;
    log.clear();
    auto d = make();
    d->start();
    cameraWrites("partial");
    report(ZO_DOWNLOAD_PROGRESS, 100, 10);
    c.interrupt(*d);
    EXPECT_EQ(view.state, c.state);
    d->closed();
    EXPECT_TRUE(filesInDay().empty()) << filesInDay().front();
    EXPECT_TRUE(rows.empty());
    queue.advance(DownloadController::kReconnectDelayMs);
    EXPECT_EQ(std::count(log.begin(), log.end(), "SIMR-000001-AAAAA: connect"), c.reconnects ? 1 : 0);
  }
}

// The camera's answer to the start: a refusal (the recording left the card since the list) or
// none at all ends the download with its failure instead of an empty dialog waiting for ever; a
// whole answer followed by the camera's file goes on past the wait.
TEST_F(DownloadTest, AStartRefusedOrUnansweredFails) {
  struct {
    const char* what;
    int size, status;
    Bytes payload;
    bool answered;
    bool fileOpened;
    std::string state;
  } cases[] = {
      {"refused", -1000, -1, {}, true, false, text::kDownloadFailed},
      {"an empty success", 0, 0, {}, true, false, text::kDownloadFailed},
      {"a short reply", 8, 0, Bytes(8, 0), true, false, text::kDownloadFailed},
      {"no answer", 0, 0, {}, false, false, text::kDownloadFailed},
      {"answered, no file", 16, 0, Bytes(16, 0), true, false, text::kDownloadFailed},
      {"answered, file opened", 16, 0, Bytes(16, 0), true, true, text::kDownloading},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    view.state.clear();
    auto d = make();
    d->start();
    // Another camera's refusal and another command's are not this download's.
    hub.publish(
        zo::app::ReplyEvent{"SIMR-000002-BBBBB", DownloadController::kStartCommand, -1000, -1, {}, {}},
        Stage::AfterCamera);
    hub.publish(zo::app::ReplyEvent{kA, 0x4123, -1000, -1, {}, {}}, Stage::AfterCamera);
    EXPECT_EQ(view.state, "");
    if (c.answered)
      hub.publish(zo::app::ReplyEvent{kA, DownloadController::kStartCommand, c.size, c.status, c.payload, {}},
                  Stage::AfterCamera);
    if (c.fileOpened) {
      cameraWrites("partial");
      report(ZO_DOWNLOAD_PROGRESS, 100, 10);
    }
    queue.advance(DownloadController::kStartWaitMs);
    EXPECT_EQ(view.state, c.state);
    EXPECT_EQ(d->failed(), c.state == text::kDownloadFailed);
    if (d->failed()) {
      // A late end of a failed download is not taken.
      report(ZO_DOWNLOAD_FINISHED);
      EXPECT_EQ(view.state, c.state);
    }
    d->closed();
    EXPECT_TRUE(filesInDay().empty());
    EXPECT_TRUE(rows.empty());
  }
}

TEST_F(DownloadTest, ProgressIsReadIn64BitsAndOtherCamerasAreIgnored) {
  auto d = make();
  d->start();
  cameraWrites("x");
  report(ZO_DOWNLOAD_PROGRESS, 2147483647, 2147483000);
  EXPECT_NEAR(view.progress, 2147483000.0 / 2147483647.0, 1e-12);
  report(ZO_DOWNLOAD_PROGRESS, -2147483648, 5);  // a size past 2 GiB came through as negative
  EXPECT_DOUBLE_EQ(view.progress, -1);
  report(ZO_DOWNLOAD_PROGRESS, 0, 0);
  EXPECT_DOUBLE_EQ(view.progress, -1);
  report(ZO_DOWNLOAD_FINISHED, 0, 0, {}, "SIMR-000002-BBBBB");
  report(ZO_DOWNLOAD_FAILED, 0, 0, {}, "SIMR-000002-BBBBB");
  EXPECT_EQ(view.state, text::kDownloading);
  // A path the download did not name is never taken as its file.
  report(ZO_DOWNLOAD_STARTED, 0, 0, (root / "elsewhere.h264").string());
  report(ZO_DOWNLOAD_FINISHED);
  EXPECT_EQ(view.state, text::kDownloaded);
  EXPECT_EQ(filesInDay(), std::vector<std::string>{"20260503_100000.h264"});
}

TEST_F(DownloadTest, StartWhileOfflineIsRefusedAndClosingReconnects) {
  camera->state = 0;
  auto d = make();
  d->start();
  EXPECT_EQ(view.state, text::kDownloadDropped);
  EXPECT_TRUE(view.startEnabled);
  EXPECT_EQ(std::count(log.begin(), log.end(), "SIMR-000001-AAAAA: startDownload"), 0);
  d->closed();
  queue.advance(DownloadController::kReconnectDelayMs - 1);
  EXPECT_EQ(std::count(log.begin(), log.end(), "SIMR-000001-AAAAA: connect"), 0);
  queue.advance(1);
  EXPECT_EQ(std::count(log.begin(), log.end(), "SIMR-000001-AAAAA: connect"), 1);
}

}  // namespace
}  // namespace zo::remote
