// Recordings a crash or a full disk cut short: each part file left behind is finished from its
// journal, put in place under its own name and indexed, after a failure where there is room, else
// at the next start; what cannot be finished is logged and left as it is.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "sdk/data/zo_rec_mp4old.h"
#include "tests/app/liveview/core/recording/crashed_recording.h"
#include "tests/app/liveview/core/recording/recording_fixture.h"
#include "tests/sdk/camera/file_util.h"

namespace zo::liveview::testing {
namespace {

namespace fs = std::filesystem;

std::string rowText(const zo::app::RecordingRow& r) { return r.uid + " " + r.dayAndStart + "-" + r.endTime; }

TEST_F(RecordingTest, PartFilesOfACrashAreFinishedAndIndexed) {
  const std::string root = dir + "/Movies/Mirvane/Folder_RecordVideo_LiveShow/";
  const std::string day = root + kUid + "/20260301/";
  fs::create_directories(day);
  // 50 pictures: 2 s.
  leaveCrashedRecording(dir, day + ".20260301_090000.mp4.part", 50);
  // The day ends before the recording's length does: the row ends in the next day's time of day,
  // not at its own start (local playback measures 23:59:59 to 00:00:01 as 2 s, across midnight).
  leaveCrashedRecording(dir, day + ".20260301_235959.mp4.part", 50);
  // Ended already, and 100 pictures: 4 s.
  leaveCrashedRecording(dir, day + ".20260301_120000.mp4.part", 100, true);
  // No journal (a recording of an older client), no picture yet, and not a recording's name.
  std::fclose(std::fopen((day + ".20260301_091500.mp4.part").c_str(), "wb"));
  leaveCrashedRecording(dir, day + ".20260301_093000.mp4.part", 0);
  std::fclose(std::fopen((day + ".notes.part").c_str(), "wb"));
  // A journal whose part file was deleted by hand goes.
  std::fclose(std::fopen((day + ".20260301_080000.mp4.part.journal").c_str(), "wb"));

  make();

  std::vector<std::string> rows;
  for (const auto& r : index.rows) rows.push_back(rowText(r));
  EXPECT_EQ(rows, (std::vector<std::string>{std::string(kUid) + " 20260301090000-090002",
                                            std::string(kUid) + " 20260301120000-120004",
                                            std::string(kUid) + " 20260301235959-000001"}));
  const std::string d = std::string(kUid) + "/20260301/";
  EXPECT_EQ(files(), (std::vector<std::string>{
                         d + ".20260301_091500.mp4.part", d + ".20260301_093000.mp4.part",
                         d + ".20260301_093000.mp4.part.journal", d + ".notes.part",
                         d + "20260301_090000.mp4", d + "20260301_120000.mp4", d + "20260301_235959.mp4"}));
  // The finished files read as the recordings they were.
  for (const char* name : {"20260301_090000.mp4", "20260301_235959.mp4", "20260301_120000.mp4"}) {
    Mp4Reader* r = nullptr;
    ASSERT_EQ(MP4_CreateReader(&r, (day + name).c_str()), MP4_OK) << name;
    Mp4ReaderInfo info;
    MP4_GetReaderInfo(r, &info);
    MP4_DestroyReader(r);
    const bool longer = std::string(name) == "20260301_120000.mp4";
    EXPECT_EQ(info.videoSampleCount, longer ? 100 : 50);
    EXPECT_EQ(info.durationMs, longer ? 4000u : 2000u);
  }
  std::string log;
  for (const auto& line : logged) log += line + "\n";
  for (const char* said :
       {"finished and indexed: " /* 090000 */,
        "not indexed (no journal): ", "a journal whose part file is gone was removed: ",
        "not indexed (no whole picture in it): ", "not indexed (not a recording's name): "})
    EXPECT_NE(log.find(said), std::string::npos) << said << "\n" << log;
  EXPECT_TRUE(notices.shown.empty());
}

// Around a daylight-saving change in Berlin, a finished part file's row ends its length after its
// start, as the start's day counts: the skipped hour of spring and the repeated one of autumn do not
// make a two-second recording an hour long or end it before it began.
TEST_F(RecordingTest, APartFileAcrossAClockChangeKeepsItsLength) {
  useZone("Europe/Berlin");
  const std::string root = dir + "/Movies/Mirvane/Folder_RecordVideo_LiveShow/" + kUid;
  for (const char* part : {"/20260329/.20260329_015959.mp4.part", "/20261025/.20261025_025959.mp4.part"}) {
    fs::create_directories(fs::path(root + part).parent_path());
    leaveCrashedRecording(dir, root + part, 50);  // 2 s
  }
  make();
  std::vector<std::string> rows;
  for (const auto& r : index.rows) rows.push_back(rowText(r));
  EXPECT_EQ(rows, (std::vector<std::string>{std::string(kUid) + " 20260329015959-020001",
                                            std::string(kUid) + " 20261025025959-030001"}));
}

// A recorder that failed as the disk filled up, reported while it records or as its stop fails to
// end the file: what it wrote whole is finished and indexed at once where the index still finds
// room. Where it finds none, the file stays unfinished with its journal, and the next start
// finishes and indexes it. Either way the operator is told and the recording stops.
TEST_F(RecordingTest, WhatAFailedRecorderWroteIsKept) {
  struct Case {
    const char* name;
    bool atStop;  // else reported while recording
    bool room;    // for the index, at the failure
  } cases[] = {{"while recording", false, true},
               {"at the stop", true, true},
               {"while recording, no room", false, false},
               {"at the stop, no room", true, false}};
  int hour = 10;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dir + "/Movies");
    index.rows.clear();
    logged.clear();
    notices.shown.clear();
    make();
    const std::string h = std::to_string(hour);
    at(localMs(2026, 3, 1, hour++, 0, 0));
    manager->recordVideoForLiveShowView(kUid);
    run(3'000);
    // What the recorder wrote before it failed: 2 s, never ended.
    const std::string day = std::string(kUid) + "/20260301/";
    ASSERT_EQ(files(), std::vector<std::string>{day + ".20260301_" + h + "0000.mp4.part"});
    const std::string part = dir + "/Movies/Mirvane/Folder_RecordVideo_LiveShow/" + files()[0];
    fs::remove(part);
    leaveCrashedRecording(dir, part, 50);
    devices.bytes[kUid] = int64_t(fs::file_size(part));
    {
      std::optional<testfiles::FileSizeLimit> full;
      if (!c.room) full.emplace(fs::file_size(part));
      if (c.atStop) {
        devices.failAtStop.insert(kUid);
        manager->recordVideoForLiveShowView(kUid);
        devices.failAtStop.clear();
      } else {
        events.publish(zo::app::PlayStateEvent{kUid, ZO_PLAY_LOCAL_RECORD_FAILED, 0, 0},
                       zo::app::CameraEvents::Stage::AfterCamera);
      }
      scheduler.runDue();
    }
    EXPECT_FALSE(manager->isRecording(kUid));
    ASSERT_FALSE(notices.shown.empty());
    EXPECT_EQ(notices.shown.back(), std::string("录像失败：") + kUid);
    std::string log;
    for (const auto& line : logged) log += line + "\n";
    if (!c.room) {
      EXPECT_TRUE(index.rows.empty());
      EXPECT_EQ(files(), (std::vector<std::string>{day + ".20260301_" + h + "0000.mp4.part",
                                                   day + ".20260301_" + h + "0000.mp4.part.journal"}));
      EXPECT_NE(log.find("kept to be finished at the next start"), std::string::npos) << log;
      make();  // the next start, with room
    } else {
      EXPECT_NE(log.find("what the failed recording wrote was finished and indexed"), std::string::npos)
          << log;
    }
    ASSERT_EQ(index.rows.size(), 1u);
    EXPECT_EQ(rowText(index.rows[0]), std::string(kUid) + " 20260301" + h + "0000-" + h + "0002");
    EXPECT_EQ(files(), std::vector<std::string>{day + "20260301_" + h + "0000.mp4"});
    Mp4Reader* r = nullptr;
    ASSERT_EQ(
        MP4_CreateReader(&r, (dir + "/Movies/Mirvane/Folder_RecordVideo_LiveShow/" + files()[0]).c_str()),
        MP4_OK);
    Mp4ReaderInfo info;
    MP4_GetReaderInfo(r, &info);
    MP4_DestroyReader(r);
    EXPECT_EQ(info.videoSampleCount, 50);
  }
}

}  // namespace
}  // namespace zo::liveview::testing
