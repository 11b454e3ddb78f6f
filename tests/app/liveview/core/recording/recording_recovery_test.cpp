// Recordings a crash cut short: at the next start each part file left behind is finished from its
// journal, put in place under its own name and indexed; what cannot be finished is logged and left
// as it is.
#include <filesystem>
#include <string>
#include <vector>

#include "sdk/data/zo_rec_mp4old.h"
#include "tests/app/liveview/core/recording/recording_fixture.h"

namespace zo::liveview::testing {
namespace {

namespace fs = std::filesystem;

// What a killed client leaves: the part file its recorder wrote, `frames` pictures 40 ms apart,
// and the journal beside it; the file was never ended. The pictures are stand-in NAL units: the
// writer and the recovery look only at their types and lengths.
// With `ended`, the crash came after the recorder ended the file, before it was renamed into place.
void leaveCrashedRecording(const std::string& scratchDir, const std::string& part, int frames,
                           bool ended = false) {
  const std::string writing = scratchDir + "/writing.mp4";
  Mp4Writer* w = nullptr;
  ASSERT_EQ(MP4_CreateWriter(&w, writing.c_str(), 1), MP4_OK);
  MP4_SetVideoStream(w, Mp4VideoStream{0, 25, 320, 240});
  MP4_SetJournal(w, (writing + MP4_JOURNAL_SUFFIX).c_str());
  ASSERT_EQ(MP4_BeginWriting(w), MP4_OK);
  for (int i = 0; i < frames; ++i) {
    std::vector<uint8_t> key = {0,    0,    0,    1,    0x67, 0x42, 0x00, 0x1E, 0xAB, 0,    0,    0,    1,
                                0x68, 0xCE, 0x3C, 0x80, 0,    0,    0,    1,    0x65, 0x88, 0x84, 0x21, 0x10};
    std::vector<uint8_t> other = {0, 0, 0, 1, 0x41, 0x9A, 0x02, 0x03, 0x04};
    auto& f = i % 25 == 0 ? key : other;
    ASSERT_EQ(MP4_WriteFrame(w, f.data(), int(f.size()), i % 25 == 0 ? MP4_FRAME_KEY : MP4_FRAME_VIDEO,
                             uint32_t(i * 40)),
              1);
  }
  if (ended) MP4_EndWriting(w);
  fs::copy_file(writing, part);
  if (!ended) fs::copy_file(writing + MP4_JOURNAL_SUFFIX, part + MP4_JOURNAL_SUFFIX);
  MP4_DestroyWriter(w);
  fs::remove(writing);
}

std::string rowText(const zo::app::RecordingRow& r) { return r.uid + " " + r.dayAndStart + "-" + r.endTime; }

TEST_F(RecordingTest, PartFilesOfACrashAreFinishedAndIndexed) {
  const std::string root = dir + "/Movies/Mirvane/Folder_RecordVideo_LiveShow/";
  const std::string day = root + kUid + "/20260301/";
  fs::create_directories(day);
  // 50 pictures: 2 s.
  leaveCrashedRecording(dir, day + ".20260301_090000.mp4.part", 50);
  // The day ends before the recording's length does: the row ends with the day.
  leaveCrashedRecording(dir, day + ".20260301_235959.mp4.part", 50);
  // Ended already, and 100 pictures: 4 s.
  leaveCrashedRecording(dir, day + ".20260301_120000.mp4.part", 100, true);
  // No journal (a recording of an older client), no picture yet, and not a recording's name.
  std::fclose(std::fopen((day + ".20260301_091500.mp4.part").c_str(), "wb"));
  leaveCrashedRecording(dir, day + ".20260301_093000.mp4.part", 0);
  std::fclose(std::fopen((day + ".notes.part").c_str(), "wb"));

  make();

  std::vector<std::string> rows;
  for (const auto& r : index.rows) rows.push_back(rowText(r));
  EXPECT_EQ(rows, (std::vector<std::string>{std::string(kUid) + " 20260301090000-090002",
                                            std::string(kUid) + " 20260301120000-120004",
                                            std::string(kUid) + " 20260301235959-235959"}));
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
       {"finished and indexed: " /* 090000 */, "not indexed (no journal): ",
        "not indexed (no whole picture in it): ", "not indexed (not a recording's name): "})
    EXPECT_NE(log.find(said), std::string::npos) << said << "\n" << log;
  EXPECT_TRUE(notices.shown.empty());
}

}  // namespace
}  // namespace zo::liveview::testing
