// The simulated SD card: which files count as recordings, their times, sizes, codecs and picture
// sizes, the list selection, and the frames it cuts from them (checked against ffprobe).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "sdk/video/zo_rec_avi.h"
#include "tests/sdk/camera/file_util.h"
#include "tools/sim/ZoSimSdCard.h"

namespace {

std::string home() {
  const char* h = std::getenv("ZO_HOME");
  return h ? h : "/tmp";
}

ZoTimeDay day(int y, int mo, int d, int h, int mi, int s) {
  ZoTimeDay t;
  t.year = uint16_t(y);
  t.month = uint8_t(mo);
  t.day = uint8_t(d);
  t.hour = uint8_t(h);
  t.minute = uint8_t(mi);
  t.second = uint8_t(s);
  return t;
}

class SdCardTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = home() + "/sdcard";
    ASSERT_EQ(0, std::system(("mkdir -p " + testfiles::shellWord(dir_)).c_str()));
    // 328 x 184 is not a whole number of macroblocks: the size comes from the cropping fields.
    ASSERT_EQ(0, std::system(("ffmpeg -v error -y -f lavfi -i testsrc=size=328x184:rate=25 -t 2 -c:v libx264 "
                              "-g 10 -bf 0 -f h264 " +
                              testfiles::shellWord(dir_ + "/20240310081500.h264"))
                                 .c_str()));
    ASSERT_EQ(0, std::system(("ffmpeg -v error -y -f lavfi -i testsrc=size=352x288:rate=25 -t 1 -c:v libx265 "
                              "-x265-params log-level=error:keyint=10 -f hevc " +
                              testfiles::shellWord(dir_ + "/20240310090000.h265"))
                                 .c_str()));
    // Not recordings: other names, a date that does not exist, a folder.
    std::ofstream(dir_ + "/notes.txt") << "x";
    std::ofstream(dir_ + "/2024031008150.h264") << "x";
    std::ofstream(dir_ + "/20240231120000.h264") << "x";
    std::ofstream(dir_ + "/20240310081500.h264.bak") << "x";
    mkdir((dir_ + "/20240310100000.avi").c_str(), 0755);
    // An AVI recording of the H.264 stream's frames, written by the media SDK's writer.
    ZoSimRecording src;
    src.path = dir_ + "/20240310081500.h264";
    std::vector<ZoSimFrame> frames;
    ASSERT_TRUE(ZoSimReadFrames(src, &frames));
    AviWriter* w = nullptr;
    ASSERT_EQ(AVI_OK, AVI_CreateWriter(&w, (dir_ + "/20240311120000.avi").c_str()));
    AviVideoStream vs;
    vs.codec = 0;
    vs.frameRate = 25;
    vs.width = 328;
    vs.height = 184;
    AVI_SetVideoStream(w, vs);
    AviAudioStream as;
    as.codec = 0;
    as.avgBytesPerSec = 8000;
    as.bitsPerSample = 8;
    AVI_SetAudioStream(w, as);
    ASSERT_EQ(AVI_OK, AVI_BeginWriting(w));
    std::vector<uint8_t> sound(160, 0xD5);
    for (const ZoSimFrame& f : frames) {
      AVI_WriteFrame(w, f.data.data(), uint32_t(f.data.size()), f.key ? AVI_FRAME_KEY : AVI_FRAME_VIDEO,
                     f.timeMs);
      AVI_WriteFrame(w, sound.data(), uint32_t(sound.size()), AVI_FRAME_AUDIO, f.timeMs);
    }
    ASSERT_EQ(AVI_OK, AVI_EndWriting(w));
    AVI_DestroyWriter(w);
  }
  static std::string dir_;
};
std::string SdCardTest::dir_;

TEST_F(SdCardTest, CataloguesOnlyRecordingsWithTheirTimesSizesAndCodecs) {
  ZoSimSdCard card;
  ASSERT_TRUE(card.load(dir_));
  ASSERT_EQ(card.all().size(), 3u);
  struct Want {
    ZoTimeDay start, end;
    int codec;
    bool avi;
    int width, height;
  } wants[] = {
      {day(2024, 3, 10, 8, 15, 0), day(2024, 3, 10, 8, 15, 2), 4, false, 328, 184},
      {day(2024, 3, 10, 9, 0, 0), day(2024, 3, 10, 9, 0, 1), 5, false, 352, 288},
      {day(2024, 3, 11, 12, 0, 0), day(2024, 3, 11, 12, 0, 2), 4, true, 328, 184},
  };
  for (size_t i = 0; i < 3; ++i) {
    const ZoSimRecording& r = card.all()[i];
    SCOPED_TRACE(r.path);
    EXPECT_EQ(ZoSimCompareTime(r.start, wants[i].start), 0);
    EXPECT_EQ(ZoSimCompareTime(r.end, wants[i].end), 0);
    EXPECT_EQ(r.codec, wants[i].codec);
    EXPECT_EQ(r.avi, wants[i].avi);
    EXPECT_EQ(r.width, wants[i].width);
    EXPECT_EQ(r.height, wants[i].height);
    struct stat st;
    ASSERT_EQ(stat(r.path.c_str(), &st), 0);
    EXPECT_EQ(r.size, uint32_t(st.st_size));
    EXPECT_GE(r.start.wday, 1);  // the weekday is filled in (1 Sunday ... 7 Saturday)
  }
  // 10 March 2024 is a Sunday.
  EXPECT_EQ(card.all()[0].start.wday, 1);
}

TEST_F(SdCardTest, SelectsByStartTimeAndFindsExactStarts) {
  ZoSimSdCard card;
  ASSERT_TRUE(card.load(dir_));
  struct Case {
    ZoTimeDay from, to;
    size_t count;
  } cases[] = {
      {day(2024, 3, 10, 0, 0, 0), day(2024, 3, 10, 23, 59, 59), 2},
      {day(2024, 3, 10, 8, 15, 0), day(2024, 3, 10, 8, 15, 0), 1},   // bounds included
      {day(2024, 3, 10, 8, 15, 1), day(2024, 3, 10, 8, 59, 59), 0},  // starts only, not overlaps
      {day(2024, 3, 1, 0, 0, 0), day(2024, 3, 31, 0, 0, 0), 3},
      {day(2024, 3, 12, 0, 0, 0), day(2024, 3, 11, 0, 0, 0), 0},  // an empty window
  };
  for (const Case& c : cases) {
    auto list = card.between(c.from, c.to);
    EXPECT_EQ(list.size(), c.count);
    for (size_t i = 1; i < list.size(); ++i) EXPECT_LT(ZoSimCompareTime(list[i - 1].start, list[i].start), 0);
  }
  ZoTimeDay t = day(2024, 3, 10, 9, 0, 0);
  t.wday = 5;  // a wrong weekday does not matter
  ASSERT_NE(card.find(t), nullptr);
  EXPECT_EQ(card.find(t)->codec, 5);
  EXPECT_EQ(card.find(day(2024, 3, 10, 9, 0, 1)), nullptr);
  EXPECT_FALSE(card.load(dir_ + "/missing"));
  EXPECT_TRUE(card.all().empty());
}

// The frames cut from each recording: as many pictures as ffprobe counts, each starting with a
// start code, key frames where the stream has them, and times 40 ms apart.
TEST_F(SdCardTest, FramesMatchTheCountFfprobeReads) {
  ZoSimSdCard card;
  ASSERT_TRUE(card.load(dir_));
  for (const ZoSimRecording& r : card.all()) {
    SCOPED_TRACE(r.path);
    std::vector<ZoSimFrame> frames;
    ASSERT_TRUE(ZoSimReadFrames(r, &frames));
    int pictures =
        std::atoi(testfiles::shell("ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                                   "stream=nb_read_frames -of csv=p=0 " +
                                   testfiles::shellWord(r.path))
                      .c_str());
    int video = 0, keys = 0, audio = 0;
    uint32_t lastTime = 0;
    for (const ZoSimFrame& f : frames) {
      if (f.audio) {
        ++audio;
        continue;
      }
      ASSERT_GE(f.data.size(), 5u);
      EXPECT_EQ(f.data[0] | f.data[1] | f.data[2], 0);
      EXPECT_EQ(f.data[3], 1);
      if (video > 0) {
        EXPECT_EQ(f.timeMs - lastTime, 40u);
      }
      lastTime = f.timeMs;
      keys += f.key;
      ++video;
    }
    EXPECT_EQ(video, pictures);
    EXPECT_TRUE(frames.front().key);
    EXPECT_GE(keys, 2);  // a key frame every 10 pictures
    EXPECT_EQ(audio, r.avi ? pictures : 0);
  }
}

// Parameter sets that are cut short or lie give no size (and no read past their end).
TEST(SdCardPictureSize, RefusesBrokenParameterSets) {
  const uint8_t none[] = {0, 0, 0, 1, 0x65, 0x88, 0x84};
  const uint8_t cut[] = {0, 0, 0, 1, 0x67, 0x64, 0x00};
  const uint8_t zeros[] = {0, 0, 0, 1, 0x67, 0x42, 0, 0x1E, 0, 0, 0, 0, 0, 0, 0, 0};
  const uint8_t hevcCut[] = {0, 0, 0, 1, 0x42, 0x01, 0x01};
  int w = -1, h = -1;
  EXPECT_FALSE(ZoSimPictureSize(none, sizeof none, 4, &w, &h));
  EXPECT_FALSE(ZoSimPictureSize(cut, sizeof cut, 4, &w, &h));
  EXPECT_FALSE(ZoSimPictureSize(zeros, sizeof zeros, 4, &w, &h));
  EXPECT_FALSE(ZoSimPictureSize(hevcCut, sizeof hevcCut, 5, &w, &h));
  EXPECT_EQ(w, -1);
  EXPECT_EQ(h, -1);
}

}  // namespace
