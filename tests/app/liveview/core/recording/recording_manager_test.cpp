// The recording's rules, each a table on the fake clock: what a segment keeps, where it goes and
// what row it gets; cuts at 300 s and at midnight; clock changes; taken names; failures; the
// guarded starts; resumes; the one save routine reached through the camera.
#include <utility>

#include "tests/app/liveview/core/recording/recording_database.h"
#include "tests/app/liveview/core/recording/recording_fixture.h"
#include "tests/app/model/test_util.h"

namespace zo::liveview::testing {
namespace {

const char* kDay = "SIMR-000001-ABCDE/20260301/";

std::string rowText(const zo::app::RecordingRow& r) { return r.dayAndStart + "-" + r.endTime; }

// 999 against 1000 bytes; a stop in the same second, in the next second and two seconds on.
TEST_F(RecordingTest, WhatASegmentKeeps) {
  struct Case {
    int64_t startMs;  // after 10:00:00.000
    int64_t lastsMs;
    int64_t bytes;
    bool kept;
  } cases[] = {
      {0, 60'000, 999, false},   {0, 2'000, 1000, true},   {500, 400, 5000, false},
      {500, 1'000, 5000, false}, {500, 1'500, 5000, true}, {0, 1'999, 5000, false},
  };
  make();
  int64_t base = localMs(2026, 3, 1, 10, 0, 0);
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.startMs) + "+" + std::to_string(c.lastsMs) + " " + std::to_string(c.bytes));
    index.rows.clear();
    std::filesystem::remove_all(dir + "/Movies");
    at(base + c.startMs);
    devices.bytes[kUid] = c.bytes;
    manager->recordVideoForLiveShowView(kUid);
    ASSERT_TRUE(manager->isRecording(kUid));
    run(c.lastsMs);
    manager->recordVideoForLiveShowView(kUid);
    scheduler.runDue();
    EXPECT_FALSE(manager->isRecording(kUid));
    const int64_t endS = (base + c.startMs + c.lastsMs) / 1000 % 60;
    char end[8];
    std::snprintf(end, sizeof end, "1000%02d", int(endS));
    if (c.kept) {
      EXPECT_EQ(files(), std::vector<std::string>{std::string(kDay) + "20260301_100000.mp4"});
      ASSERT_EQ(index.rows.size(), 1u);
      EXPECT_EQ(rowText(index.rows[0]), std::string("20260301100000-") + end);
      EXPECT_EQ(index.rows[0].fileType, "mp4");
      EXPECT_EQ(index.rows[0].recordType, 0);
    } else {
      EXPECT_TRUE(files().empty()) << files().front();  // no file, no part file
      EXPECT_TRUE(index.rows.empty());
    }
    EXPECT_EQ(manager->savesRunning(), 0);
  }
}

// Segments are cut every 300 s (a setting) at a one-second tick; each file is named after its own
// start and has its own row; the recorder is stopped before the next one starts.
TEST_F(RecordingTest, SegmentsAreCutAndEachGetsItsRow) {
  for (int64_t seconds : {300, 10}) {
    SCOPED_TRACE(seconds);
    std::filesystem::remove_all(dir + "/Movies");
    index.rows.clear();
    devices.calls.clear();
    make(seconds);
    at(localMs(2026, 3, 1, 10, 0, 0));
    manager->recordVideoForLiveShowView(kUid);
    run(seconds * 2000 + 3000);
    manager->recordVideoForLiveShowView(kUid);
    scheduler.runDue();
    ASSERT_EQ(index.rows.size(), 3u);
    auto name = [&](int k) {
      const int64_t t = localMs(2026, 3, 1, 10, 0, 0) / 1000 + k * seconds;
      return recfiles::timeText(t);
    };
    EXPECT_EQ(rowText(index.rows[0]), "20260301" + name(0) + "-" + name(1));
    EXPECT_EQ(rowText(index.rows[1]), "20260301" + name(1) + "-" + name(2));
    EXPECT_EQ(files().size(), 3u);
    EXPECT_EQ(devices.calls[0].substr(0, 6), "start ");
    EXPECT_EQ(devices.calls[1], std::string("stop ") + kUid);
    EXPECT_EQ(devices.calls[2].substr(0, 6), "start ");
    manager.reset();
  }
}

// A recording from 23:58:30: the segment ends at the first tick at midnight, saved with the end
// "235959" in the old day's folder; the next starts in the new day's folder with its own row.
TEST_F(RecordingTest, MidnightEndsTheDaysSegment) {
  make();
  at(localMs(2026, 3, 1, 23, 58, 30));
  manager->recordVideoForLiveShowView(kUid);
  run(89'000);
  EXPECT_TRUE(index.rows.empty());
  run(1'000);  // 00:00:00
  ASSERT_EQ(index.rows.size(), 1u);
  EXPECT_EQ(rowText(index.rows[0]), "20260301235830-235959");
  run(5'000);
  manager->recordVideoForLiveShowView(kUid);
  scheduler.runDue();
  ASSERT_EQ(index.rows.size(), 2u);
  EXPECT_EQ(rowText(index.rows[1]), "20260302000000-000005");
  EXPECT_EQ(files(), (std::vector<std::string>{std::string(kDay) + "20260301_235830.mp4",
                                               "SIMR-000001-ABCDE/20260302/20260302_000000.mp4"}));
}

// Clock changes never delete a recording, nor give its row a wrong length: the length is measured on
// the monotonic clock and the end is the start's time of day plus that length. The autumn change in
// Berlin repeats 02:00-03:00, so the segment that starts at the second 02:58:00 finds the first
// one's name taken and moves on a second. A clock set back keeps the segment's day; one set a day
// forward cuts the segment at the next tick, in its own day, and the next starts in the new day.
TEST_F(RecordingTest, ClockChangesKeepRecordings) {
  useZone("Europe/Berlin");
  make();
  at(localMs(2026, 10, 25, 2, 58, 0, 1));  // 02:58:00 summer time
  manager->recordVideoForLiveShowView(kUid);
  run(13 * 300'000 + 3000);
  manager->recordVideoForLiveShowView(kUid);
  scheduler.runDue();
  ASSERT_EQ(index.rows.size(), 14u);
  EXPECT_EQ(rowText(index.rows[0]), "20261025025800-030300");   // the wall clock said 02:03:00
  EXPECT_EQ(rowText(index.rows[12]), "20261025025801-030300");  // 02:58:00 winter time, name taken
  EXPECT_EQ(files().size(), 14u);

  struct Case {
    const char* what;
    int64_t stepMs;  // the wall clock is set by this after 5 s
    std::vector<std::string> rows, files;
  } cases[] = {
      {"set back an hour", -3600'000, {"20260301100000-100010"}, {std::string(kDay) + "20260301_100000.mp4"}},
      {"set a day forward",
       86'400'000,
       {"20260301100000-100006", "20260302100006-100010"},
       {std::string(kDay) + "20260301_100000.mp4", "SIMR-000001-ABCDE/20260302/20260302_100006.mp4"}},
  };
  useZone("UTC");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    index.rows.clear();
    std::filesystem::remove_all(dir + "/Movies");
    at(localMs(2026, 3, 1, 10, 0, 0));
    manager->recordVideoForLiveShowView(kUid);
    run(5'000);
    clock.setWallMs(clock.wallMs() + c.stepMs);
    run(5'000);
    manager->recordVideoForLiveShowView(kUid);
    scheduler.runDue();
    std::vector<std::string> rows;
    for (const auto& r : index.rows) rows.push_back(rowText(r));
    EXPECT_EQ(rows, c.rows);
    EXPECT_EQ(files(), c.files);
  }
}

// A taken name (file or part file) moves the stamp, name and row alike, to the next free second;
// the earlier file is never touched.
TEST_F(RecordingTest, ATakenNameMovesToTheNextFreeSecond) {
  make();
  const std::string day = dir + "/Movies/Mirvane/Folder_RecordVideo_LiveShow/" + kDay;
  std::filesystem::create_directories(day);
  for (const char* taken : {"20260301_100000.mp4", ".20260301_100001.mp4.part"}) {
    std::FILE* f = std::fopen((day + taken).c_str(), "wb");
    std::fputs("earlier", f);
    std::fclose(f);
  }
  at(localMs(2026, 3, 1, 10, 0, 0));
  manager->recordVideoForLiveShowView(kUid);
  run(3'000);
  manager->recordVideoForLiveShowView(kUid);
  scheduler.runDue();
  ASSERT_EQ(index.rows.size(), 1u);
  EXPECT_EQ(rowText(index.rows[0]), "20260301100002-100003");
  EXPECT_EQ(recfiles::fileSize(day + "20260301_100000.mp4"), 7);
  EXPECT_EQ(recfiles::fileSize(day + "20260301_100002.mp4"), 5000);
}

// A whole segment that cannot be put in place (here every free name up to midnight is taken while
// it records, and a file stands where the next day's folder goes) is kept as it is, for the next
// start to put in place; the notice says the recording failed. Before, the file was deleted.
TEST_F(RecordingTest, ASegmentThatCannotBePutInPlaceIsKept) {
  make();
  devices.cams[kUid]->devNameTitle.set("Door");
  const std::string root = dir + "/Movies/Mirvane/Folder_RecordVideo_LiveShow/";
  const std::string day = root + kDay;
  at(localMs(2026, 3, 1, 23, 59, 56));
  manager->recordVideoForLiveShowView(kUid);
  for (const char* taken : {"20260301_235956.mp4", "20260301_235957.mp4", "20260301_235958.mp4",
                            "20260301_235959.mp4", "../20260302"}) {
    std::FILE* f = std::fopen((day + taken).c_str(), "wb");
    ASSERT_TRUE(f) << taken;
    std::fclose(f);
  }
  run(3'000);
  manager->recordVideoForLiveShowView(kUid);
  scheduler.runDue();
  EXPECT_TRUE(index.rows.empty());
  EXPECT_EQ(recfiles::fileSize(day + ".20260301_235956.mp4.part"), 5000) << "the recording was deleted";
  ASSERT_FALSE(notices.shown.empty());
  EXPECT_EQ(notices.shown.back(), "录像失败：Door");
  EXPECT_FALSE(manager->isRecording(kUid));
}

// The camera's recordings folder removed while a segment is written (by hand, or by a cleaning
// tool): that segment cannot be kept, and a notice naming the camera says so instead of nothing;
// the recording goes on, and the next segment is written into the folder made again, and listed.
// Removed while no segment runs, the next start makes it again without a word.
TEST_F(RecordingTest, ARecordingWhoseFolderIsRemovedSaysSoAndGoesOn) {
  make(60);
  devices.cams[kUid]->devNameTitle.set("Door");
  const std::string camFolder = dir + "/Movies/Mirvane/Folder_RecordVideo_LiveShow/" + kUid;
  at(localMs(2026, 3, 1, 10, 0, 0));
  manager->recordVideoForLiveShowView(kUid);
  notices.shown.clear();  // the first use's own notice
  run(3'000);
  std::filesystem::remove_all(camFolder);
  run(60'000);  // the cut
  EXPECT_TRUE(index.rows.empty());
  EXPECT_EQ(notices.shown, std::vector<std::string>{"录像失败：Door"});
  ASSERT_TRUE(manager->isRecording(kUid));
  run(60'000);
  ASSERT_EQ(index.rows.size(), 1u);
  EXPECT_EQ(rowText(index.rows[0]), "20260301100100-100200");
  const std::vector<std::string> expected{std::string(kDay) + ".20260301_100200.mp4.part",
                                          std::string(kDay) + "20260301_100100.mp4"};
  EXPECT_EQ(files(), expected);
  manager->recordVideoForLiveShowView(kUid);
  scheduler.runDue();

  std::filesystem::remove_all(camFolder);
  notices.shown.clear();
  index.rows.clear();
  manager->recordVideoForLiveShowView(kUid);
  run(5'000);
  manager->recordVideoForLiveShowView(kUid);
  scheduler.runDue();
  EXPECT_TRUE(notices.shown.empty());
  EXPECT_EQ(index.rows.size(), 1u);
}

// A recorder failure (play state 5) and a start that cannot make its folder: a timed notice naming
// the camera, the recording off, no row and no part file (the fake recorder's file holds nothing
// whole; what a real one wrote is kept, see recording_recovery_test.cpp).
TEST_F(RecordingTest, FailuresAreShownAndLeaveNothing) {
  make();
  devices.cams[kUid]->devNameTitle.set("Door");
  at(localMs(2026, 3, 1, 10, 0, 0));
  manager->recordVideoForLiveShowView(kUid);
  run(3'000);
  ASSERT_EQ(files().size(), 1u);
  events.publish(zo::app::PlayStateEvent{kUid, ZO_PLAY_LOCAL_RECORD_FAILED, 0, 0},
                 zo::app::CameraEvents::Stage::AfterCamera);
  scheduler.runDue();
  EXPECT_FALSE(manager->isRecording(kUid));
  EXPECT_FALSE(devices.cams[kUid]->isRecording);
  EXPECT_TRUE(files().empty());
  EXPECT_TRUE(index.rows.empty());
  ASSERT_FALSE(notices.shown.empty());
  EXPECT_EQ(notices.shown.back(), "录像失败：Door");
  run(400'000);  // no tick cuts a recording that is gone
  EXPECT_TRUE(index.rows.empty());

  // The recordings' folder cannot be made: a file stands where the camera's folder goes.
  const std::string camFolder = dir + "/Movies/Mirvane/Folder_RecordVideo_LiveShow/" + kUid;
  std::filesystem::remove_all(camFolder);
  std::FILE* f = std::fopen(camFolder.c_str(), "wb");
  ASSERT_TRUE(f);
  std::fclose(f);
  notices.shown.clear();
  manager->recordVideoForLiveShowView(kUid);
  EXPECT_FALSE(manager->isRecording(kUid));
  EXPECT_EQ(notices.shown, std::vector<std::string>{"录像失败：Door"});
}

// A kept segment whose row the application database does not take (refused here by a trigger, as
// a busy, full or read-only database refuses it) stays on disk, and a notice naming the camera says
// it is not in the playback list; once the database takes rows again, the next segment is listed
// without a notice. The table is read with the sqlite3 shell.
TEST_F(RecordingTest, ASegmentWhoseRowTheDatabaseRefusesIsKeptAndShown) {
  RecordingDatabase base(dir);
  ASSERT_TRUE(base.index);
  databaseIndex = base.index.get();
  const std::string& path = base.path;
  make();
  devices.cams[kUid]->devNameTitle.set("Door");
  auto recordFor3s = [&](int minute) {
    at(localMs(2026, 3, 1, 10, minute, 0));
    manager->recordVideoForLiveShowView(kUid);
    notices.shown.clear();  // the first recording's notice of where recordings go
    run(3'000);
    manager->recordVideoForLiveShowView(kUid);
    scheduler.runDue();
  };
  const std::string listed = "SELECT dev_uid, dateAndStartTime, endTime FROM tab_LocalVideos;";

  testutil::sqliteShell(path,
                        "CREATE TRIGGER refuse BEFORE INSERT ON tab_LocalVideos "
                        "BEGIN SELECT RAISE(ABORT, 'refused by the test'); END;");
  recordFor3s(0);
  EXPECT_EQ(files(), std::vector<std::string>{std::string(kDay) + "20260301_100000.mp4"});
  EXPECT_EQ(notices.shown, std::vector<std::string>{"录像未加入回放列表：Door"});
  EXPECT_EQ(testutil::sqliteShell(path, listed), "");

  testutil::sqliteShell(path, "DROP TRIGGER refuse;");
  recordFor3s(1);
  EXPECT_TRUE(notices.shown.empty());
  EXPECT_EQ(testutil::sqliteShell(path, listed), std::string(kUid) + "|20260301100100|100103\n");
  EXPECT_EQ(files().size(), 2u);
  manager.reset();  // before the database it writes to
}

// A recorder that could not end its file (the disk filled up as it wrote the index), a file with
// nothing whole in it, keeps nothing: no file, no row, the notice, and the recording stops, also
// at a segment cut. Its failure report,
// arriving while that save runs, never ends a segment the operator started again meanwhile.
TEST_F(RecordingTest, AFileTheRecorderCouldNotEndIsNeverKept) {
  make(10);
  std::vector<std::function<void()>> held;
  struct Case {
    const char* what;
    int64_t runMs;        // before the operator's stop (none past the cut)
    bool restart;         // the operator starts again before the save ran
    bool recordingAfter;  // a recording runs once all is done
  } cases[] = {{"operator's stop", 3'000, false, false},
               {"segment cut", 10'500, false, false},
               {"started again meanwhile", 3'000, true, true}};
  int hour = 10;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(dir + "/Movies");
    notices.shown.clear();
    devices.failAtStop.clear();
    devices.queue = nullptr;
    at(localMs(2026, 3, 1, hour++, 0, 0));
    manager->recordVideoForLiveShowView(kUid);
    devices.failAtStop.insert(kUid);
    devices.queue = [&](MyDefCamera&, std::function<void()> work) { held.push_back(std::move(work)); };
    run(c.runMs);
    if (c.runMs < 10'000) manager->recordVideoForLiveShowView(kUid);
    devices.queue = nullptr;
    devices.failAtStop.clear();
    if (c.restart) manager->recordVideoForLiveShowView(kUid);
    // What the recorder reports as it fails to end the file, before its stop returns.
    events.publish(zo::app::PlayStateEvent{kUid, ZO_PLAY_LOCAL_RECORD_FAILED, 0, 0},
                   zo::app::CameraEvents::Stage::AfterCamera);
    devices.failAtStop.insert(kUid);
    for (auto& work : std::exchange(held, {})) work();
    devices.failAtStop.clear();
    scheduler.runDue();
    EXPECT_EQ(manager->isRecording(kUid), c.recordingAfter);
    EXPECT_TRUE(index.rows.empty());
    EXPECT_EQ(notices.shown.back(), std::string("录像失败：") + kUid);
    EXPECT_EQ(files().size(), c.restart ? 1u : 0u);  // only the running segment's part file
    if (c.recordingAfter) manager->recordVideoForLiveShowView(kUid);
    scheduler.runDue();
    EXPECT_EQ(index.rows.size(), 0u);  // the restarted one lasted less than a second
    EXPECT_EQ(manager->savesRunning(), 0);
  }
}

// The page and its recording may go while a save still waits on a camera's queue: the save still
// stops the recorder and leaves no part file, over devices it keeps alive itself.
TEST_F(RecordingTest, ASaveOutlivesTheRecordingThatQueuedIt) {
  std::vector<std::function<void()>> held;
  auto own = std::make_shared<FakeDevices>();
  own->cams = devices.cams;
  own->queue = [&](MyDefCamera&, std::function<void()> work) { held.push_back(std::move(work)); };
  RecordingSetup s;
  s.scheduler = &scheduler;
  s.clock = &clock;
  s.devices = own;
  s.index = &index;
  s.recordingsRoot = dir + "/Movies/Mirvane/Folder_RecordVideo_LiveShow";
  s.log = [](const std::string&) {};
  s.background = [this](std::function<void()> work) { background.push_back(std::move(work)); };
  auto m = RecordingManager::create(std::move(s));
  std::weak_ptr<FakeDevices> weakDevices = own;
  own.reset();
  at(localMs(2026, 3, 1, 10, 0, 0));
  m->recordVideoForLiveShowView(kUid);
  for (auto& work : std::exchange(held, {})) work();  // the recorder starts
  run(3'000);
  m->recordVideoForLiveShowView(kUid);
  m.reset();
  ASSERT_EQ(held.size(), 1u);
  EXPECT_FALSE(weakDevices.expired());
  std::exchange(held, {}).front()();
  EXPECT_TRUE(weakDevices.expired());
  scheduler.runDue();
  for (const auto& f : files()) EXPECT_EQ(f.find(".part"), std::string::npos) << f;
  EXPECT_TRUE(index.rows.empty());  // nobody is left to index it
}

// The device-list menu starts only a device with an assignment row, a connect-list camera, live
// video, a logged-in session and no recording yet; the stop needs the same but a recording.
TEST_F(RecordingTest, GuardedStartsAndStops) {
  struct Case {
    const char* what;
    bool assigned, listed, live;
    int state;
    bool started;
  } cases[] = {
      {"all there", true, true, true, 4, true},
      {"no assignment row", false, true, true, 4, false},
      {"not on the connect list", true, false, true, 4, false},
      {"not live", true, true, false, 4, false},
      {"not logged in", true, true, true, 2, false},
  };
  make();
  at(localMs(2026, 3, 1, 10, 0, 0));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string uid = std::string("SIMR-00000") + char('2' + (&c - cases)) + "-ABCDE";
    if (c.listed) addCamera(uid)->isLiveShow = c.live;
    if (c.assigned) host.assigned.insert(uid);
    devices.states[uid] = c.state;
    if (c.listed)
      manager->startManualRecording({devices.cams[uid]});  // the tree menu's own call
    else
      manager->startAllRecordTheVideo({uid});
    EXPECT_EQ(manager->isRecording(uid), c.started);
    manager->startRecordVideoWithTheDeviceItemUID(uid);  // a recording device is not started again
    if (c.listed) devices.cams[uid]->isLiveShow = true;
    devices.states[uid] = 4;
    run(3'000);
    manager->stopRecordVideoWithTheDeviceItemUID(uid);
    scheduler.runDue();
    EXPECT_FALSE(manager->isRecording(uid));
  }
  ASSERT_EQ(index.rows.size(), 1u);  // one start, one stop, one row
  // A device that records but is not logged in any more is left to the connection handlers.
  manager->startRecordVideoWithTheDeviceItemUID(kUid);
  devices.states[kUid] = 2;
  manager->stopRecordVideoWithTheDeviceItemUID(kUid);
  EXPECT_TRUE(manager->isRecording(kUid));
  // The first-use notice came once, before the first start, and names the recordings' folder.
  ASSERT_FALSE(notices.shown.empty());
  EXPECT_EQ(notices.shown[0], "直播界面录制路径:" + dir + "/Movies/Mirvane/Folder_RecordVideo_LiveShow");
  EXPECT_EQ(std::count_if(notices.shown.begin(), notices.shown.end(),
                          [](const std::string& s) { return s.rfind("直播界面录制路径:", 0) == 0; }),
            1);
}

// A stop with a resume mark saves the segment; the first picture after that starts one recording,
// once; an operator's stop forgets the mark. The save that the camera's stop-live reply asks for
// goes through the same routine.
TEST_F(RecordingTest, ResumeMarksAndTheCamerasOwnStop) {
  make();
  at(localMs(2026, 3, 1, 10, 0, 0));
  manager->stopWithResumeMark(kUid, RecordingEnd::ConnectionLost);
  EXPECT_FALSE(manager->willResume(kUid));  // nothing recorded: nothing to resume
  manager->recordVideoForLiveShowView(kUid);
  run(3'000);
  manager->stopWithResumeMark(kUid, RecordingEnd::ConnectionLost);
  scheduler.runDue();
  EXPECT_FALSE(manager->isRecording(kUid));
  EXPECT_TRUE(manager->willResume(kUid));
  EXPECT_TRUE(devices.cams[kUid]->isNeedToKeepCameraToRecordVideo);
  EXPECT_EQ(index.rows.size(), 1u);
  run(2'000);
  manager->resumeAtFirstPicture(kUid);
  manager->resumeAtFirstPicture(kUid);
  EXPECT_TRUE(manager->isRecording(kUid));
  EXPECT_FALSE(manager->willResume(kUid));
  EXPECT_EQ(std::count_if(devices.calls.begin(), devices.calls.end(),
                          [](const std::string& c) { return c.rfind("start ", 0) == 0; }),
            2);
  run(3'000);

  // The camera's stop-live reply: the camera hands its recording to the finisher.
  auto cam = devices.cams[kUid];
  cam->manualCloseLiveShow = true;
  cam->callbackIOCtrl(0x1002, nullptr, 0, 0);
  bool saved = false;
  manager->whenSaved([&] { saved = true; });
  scheduler.runDue();
  EXPECT_TRUE(saved);
  EXPECT_FALSE(manager->isRecording(kUid));
  ASSERT_EQ(index.rows.size(), 2u);
  EXPECT_EQ(rowText(index.rows[1]), "20260301100005-100008");
  manager->resumeAtFirstPicture(kUid);
  EXPECT_FALSE(manager->isRecording(kUid));
  EXPECT_TRUE(files().size() == 2u);
}

// Snapshots: JPEG data under the ".png" name in the camera's day folder; a second one in the same
// second gets "_1", then "_2"; no picture or a failed write shows a notice; no live camera: nothing.
// The picture is taken and written on the camera's queue, never on the main thread.
TEST_F(RecordingTest, Snapshots) {
  make();
  auto snap = [this](const std::string& uid) {
    manager->takePhoto(uid);
    scheduler.runDue();  // the camera queue's answer
  };
  at(localMs(2026, 3, 1, 23, 59, 59));
  const std::string root = dir + "/Pictures/Mirvane/Folder_TakePhoto_LiveShow/";
  snap(kUid);  // no picture decoded yet
  EXPECT_EQ(notices.shown.back(), std::string("抓拍失败：") + kUid);
  devices.picture = std::make_shared<ZoRgbImage>(ZoRgbImage{4, 2, std::vector<uint8_t>(24, 7)});
  for (int k = 0; k < 3; ++k) snap(kUid);
  run(1'000);
  snap(kUid);
  for (const char* name : {"20260301/SnapAt_20260301_235959.png", "20260301/SnapAt_20260301_235959_1.png",
                           "20260301/SnapAt_20260301_235959_2.png", "20260302/SnapAt_20260302_000000.png"})
    EXPECT_EQ(recfiles::fileSize(root + kUid + "/" + name), 24) << name;
  EXPECT_EQ(notices.shown.front(), "直播界面抓拍路径:" + dir + "/Pictures/Mirvane/Folder_TakePhoto_LiveShow");
  const size_t shown = notices.shown.size();
  devices.picture->rgb.resize(10);  // shorter than its size says: refused, never read past
  snap(kUid);
  failSnapshotWrite = true;
  devices.picture->rgb.resize(24);
  snap(kUid);
  EXPECT_EQ(notices.shown.size(), shown + 2);
  // The last one written, not the failed ones.
  EXPECT_EQ(manager->lastSnapshot(), root + kUid + "/20260302/SnapAt_20260302_000000.png");
  devices.cams[kUid]->isLiveShow = false;
  snap(kUid);
  snap("");
  EXPECT_EQ(notices.shown.size(), shown + 2);

  // With the camera's queue busy, the window's thread neither takes nor writes the picture.
  devices.cams[kUid]->isLiveShow = true;
  failSnapshotWrite = false;
  std::vector<std::function<void()>> held;
  devices.queue = [&held](MyDefCamera&, std::function<void()> work) { held.push_back(std::move(work)); };
  devices.calls.clear();
  manager->takePhoto(kUid);
  scheduler.runDue();
  EXPECT_TRUE(devices.calls.empty());
  ASSERT_EQ(held.size(), 1u);
  held[0]();
  scheduler.runDue();
  EXPECT_EQ(devices.calls, std::vector<std::string>{"snapshot"});
  EXPECT_EQ(manager->lastSnapshot(), root + kUid + "/20260302/SnapAt_20260302_000000_1.png");
  devices.queue = nullptr;
}

// Quitting ends every recording through the save routine and waits for the saves, but no longer
// than its limit: a recorder that never returns cannot hold the quit up; `done` runs once.
TEST_F(RecordingTest, QuitWaitsForTheSavesWithinItsLimit) {
  struct Case {
    const char* name;
    bool recorderHangs;
    int64_t doneAfterMs;  // from the quit, on the main queue
  } cases[] = {{"saved", false, 0}, {"recorder never returns", true, 10'000}};
  addCamera("SIMR-000002-ABCDE");
  make();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::function<void()>> held;
    devices.queue = nullptr;
    at(localMs(2026, 3, 1, 10, c.recorderHangs ? 10 : 0, 0));
    manager->recordVideoForLiveShowView(kUid);
    manager->recordVideoForLiveShowView("SIMR-000002-ABCDE");
    run(3'000);
    index.rows.clear();
    if (c.recorderHangs)
      devices.queue = [&](MyDefCamera&, std::function<void()> work) { held.push_back(std::move(work)); };
    int done = 0;
    const int64_t quitAt = clock.monotonicMs();
    int64_t doneAt = -1;
    manager->finishAll(RecordingEnd::Quit, 10'000, [&] { ++done, doneAt = clock.monotonicMs(); });
    EXPECT_FALSE(manager->isRecording(kUid));
    run(20'000);
    EXPECT_EQ(done, 1);
    EXPECT_EQ(doneAt - quitAt, c.doneAfterMs);
    EXPECT_EQ(index.rows.size(), c.recorderHangs ? 0u : 2u);
    for (auto& work : held) work();  // the late saves still keep their files
    run(1'000);
    EXPECT_EQ(done, 1);
    EXPECT_EQ(index.rows.size(), 2u);
    EXPECT_EQ(manager->savesRunning(), 0);
  }
}

}  // namespace
}  // namespace zo::liveview::testing
