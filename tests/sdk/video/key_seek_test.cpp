// Seeking in a local recording lands on the key frame showing the time asked for: the last one at
// or before it, never one after it and never the one before that. Checked on the key-frame
// search itself, on .264 files written by our writer, and on real streams in .264, MP4 and AVI
// files against the key pictures ffprobe finds.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "sdk/control/ZoFraming.h"
#include "sdk/data/ZoAnnexB.h"
#include "sdk/data/zo_rec_mp4old.h"
#include "sdk/video/zo_rec_264.h"
#include "sdk/video/zo_rec_avi.h"
#include "sdk/video/zo_rec_file.h"
#include "tests/sdk/data/media_test_util.h"

namespace {

using zo::test::run;
using zo::test::scratch;
using Bytes = std::vector<uint8_t>;

struct Entry {
  uint32_t ms;
};

// The search over index tables of every shape a file can give: key frames hit exactly, times
// between them, before the first and after the last, one entry, none, odd and even counts.
TEST(KeyFrameSearch, LastEntryAtOrBeforeTheTime) {
  struct Case {
    std::vector<uint32_t> keys;
    uint64_t t;
    int expected;
  } cases[] = {
      // Ten key frames a second apart.
      {{0, 1000, 2000, 3000, 4000, 5000, 6000, 7000, 8000, 9000}, 0, 0},
      {{0, 1000, 2000, 3000, 4000, 5000, 6000, 7000, 8000, 9000}, 1000, 1},
      {{0, 1000, 2000, 3000, 4000, 5000, 6000, 7000, 8000, 9000}, 4000, 4},
      {{0, 1000, 2000, 3000, 4000, 5000, 6000, 7000, 8000, 9000}, 8000, 8},
      {{0, 1000, 2000, 3000, 4000, 5000, 6000, 7000, 8000, 9000}, 1999, 1},
      {{0, 1000, 2000, 3000, 4000, 5000, 6000, 7000, 8000, 9000}, 8999, 8},
      {{0, 1000, 2000, 3000, 4000, 5000, 6000, 7000, 8000, 9000}, 9000, 9},
      {{0, 1000, 2000, 3000, 4000, 5000, 6000, 7000, 8000, 9000}, 60000, 9},
      // Seven, the first after the start of the file.
      {{200, 2200, 4200, 6200, 8200, 10200, 12200}, 0, 0},
      {{200, 2200, 4200, 6200, 8200, 10200, 12200}, 200, 0},
      {{200, 2200, 4200, 6200, 8200, 10200, 12200}, 2199, 0},
      {{200, 2200, 4200, 6200, 8200, 10200, 12200}, 2200, 1},
      {{200, 2200, 4200, 6200, 8200, 10200, 12200}, 7000, 3},
      {{200, 2200, 4200, 6200, 8200, 10200, 12200}, 12199, 5},
      {{200, 2200, 4200, 6200, 8200, 10200, 12200}, 12200, 6},
      // Two and one.
      {{0, 1000}, 999, 0},
      {{0, 1000}, 1000, 1},
      {{500}, 0, 0},
      {{500}, 500, 0},
      {{500}, 9000, 0},
      // None.
      {{}, 0, -1},
      {{}, 5000, -1},
  };
  for (const Case& c : cases) {
    std::vector<Entry> e;
    for (uint32_t ms : c.keys) e.push_back(Entry{ms});
    EXPECT_EQ(zo::rec::findKeyEntry(e, c.t), c.expected) << c.keys.size() << " key frames, time " << c.t;
  }
}

// Video frames 40 ms apart from time stamp 1000, key where `key` says; each frame's bytes name it.
struct Frames {
  int count;
  std::vector<int> keys;  // frame numbers
};

void writeVideo(const std::string& path, const Frames& fr) {
  H264Writer* w = nullptr;
  ASSERT_EQ(H264_CreateWriter(&w, path.c_str()), 0);
  Rec264Header h;
  h.magic = REC264_MAGIC_H264;
  h.width = 320;
  h.height = 240;
  ASSERT_EQ(H264_SetFileHeader(w, h), 0);
  ASSERT_EQ(H264_BeginWriting(w), 0);
  size_t next = 0;
  for (int i = 0; i < fr.count; ++i) {
    const bool key = next < fr.keys.size() && fr.keys[next] == i;
    if (key) ++next;
    Bytes d(200, uint8_t(i));
    d[0] = uint8_t(i >> 8);
    EXPECT_EQ(H264_WriteFrame(w, d.data(), uint32_t(d.size()), 1000 + uint32_t(i) * 40, kZoFrameMagicVideo,
                              key ? 1 : 0),
              0);
  }
  EXPECT_EQ(H264_WriteIndexHead(w), 0);
  EXPECT_EQ(H264_EndWriting(w), 0);
  EXPECT_EQ(H264_DestroyWriter(w), 0);
}

int frameNumber(const H264Frame& f) { return f.length >= 2 ? (f.data[0] << 8) | f.data[1] : -1; }

// Files from our writer: a seek to a whole second starts reading at the key frame showing it.
// Before each seek three frames are read, so a seek that must not move is seen to stay.
TEST(Rec264KeySeek, LandsOnTheKeyFrameAtOrBeforeTheSecond) {
  struct Seek {
    int second;
    int frame;  // the frame read next; -1: the one after the three read before the seek
  };
  struct Case {
    const char* name;
    Frames frames;
    std::vector<Seek> seeks;
  } cases[] = {
      {"a key frame every second, 10 s",
       {250, {0, 25, 50, 75, 100, 125, 150, 175, 200, 225}},
       {{1, 25}, {4, 100}, {8, 200}, {0, 0}, {9, 225}, {10, 225}, {100, 225}, {-5, 0}}},
      {"a key frame every 2 s from 0.2 s",
       {250, {5, 55, 105, 155, 205}},
       {{0, 5}, {2, 5}, {3, 55}, {5, 105}, {6, 105}, {7, 155}, {9, 205}, {20, 205}}},
      {"one key frame", {50, {0}}, {{0, 0}, {1, 0}, {5, 0}}},
      {"no key frame: an empty index", {50, {}}, {{0, -1}, {1, -1}, {30, -1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = scratch("keyseek.264");
    writeVideo(path, c.frames);
    H264Reader* r = nullptr;
    ASSERT_EQ(H264_CreateReader(&r, path.c_str(), 0), 0);
    for (const Seek& s : c.seeks) {
      H264Frame f;
      int before = -1;
      for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(H264_ReadFrame(r, &f, 0), 0);
        before = frameNumber(f);
      }
      ASSERT_EQ(H264_SeekFrame(r, s.second), 0);
      ASSERT_EQ(H264_ReadFrame(r, &f, 0), 0);
      const int expected = s.frame < 0 ? before + 1 : s.frame;
      EXPECT_EQ(frameNumber(f), expected) << "seek to " << s.second << " s";
      EXPECT_EQ(uint32_t(f.timestamp), 1000 + uint32_t(expected) * 40) << "seek to " << s.second << " s";
      if (s.frame >= 0) {
        EXPECT_EQ(f.keyFlag, 1u) << "seek to " << s.second << " s";
      }
    }
    H264_DestroyReader(r, 0);
  }
}

// Key pictures of an Annex-B stream by ffprobe, as picture numbers.
std::vector<int> ffprobeKeyPictures(const std::string& path, const std::string& input = "") {
  std::string out;
  EXPECT_EQ(run("ffprobe -v error " + input +
                    " -select_streams v:0 -show_entries packet=flags -of csv=p=0 '" + path + "'",
                &out),
            0);
  std::vector<int> keys;
  std::istringstream is(out);
  std::string line;
  for (int n = 0; std::getline(is, line); ++n)
    if (line.find('K') != std::string::npos) keys.push_back(n);
  return keys;
}

// The last key picture at or before `ms`, at 25 pictures a second; the first when none is.
int keyPictureAt(const std::vector<int>& keys, int64_t ms) {
  int chosen = keys.empty() ? -1 : keys.front();
  for (int k : keys)
    if (int64_t(k) * 40 <= ms) chosen = k;
  return chosen;
}

class RealStreamSeek : public ::testing::TestWithParam<int> {
 protected:
  // Ten seconds of test pattern at 25 pictures a second, a key picture every GetParam() pictures,
  // muxed by the command-line tool into `ext`.
  void make(const std::string& ext) {
    const int gop = GetParam();
    es_ = zo::test::makeVideo(
        "keyseek" + std::to_string(gop) + ".h264", 4, 160, 120, 250, 25,
        "-sc_threshold 0 -keyint_min " + std::to_string(gop) + " -g " + std::to_string(gop));
    ASSERT_FALSE(es_.empty());
    ASSERT_TRUE(ZoReadAccessUnits(es_.c_str(), 4, &aus_));
    ASSERT_EQ(aus_.size(), 250u);
    keys_ = ffprobeKeyPictures(es_, "-f h264");
    ASSERT_EQ(keys_.size(), size_t(250 / gop + (250 % gop ? 1 : 0)));
    out_ = scratch("keyseek" + std::to_string(gop) + "." + ext);
    ASSERT_EQ(run(zo::test::cliBin() + " mux --video '" + es_ + "' --fps 25 --out '" + out_ + "'"), 0);
  }
  std::string es_, out_;
  std::vector<Bytes> aus_;
  std::vector<int> keys_;
};

// Every whole second of the recording and beyond its end, as the playback slider asks.
TEST_P(RealStreamSeek, Rec264) {
  ASSERT_NO_FATAL_FAILURE(make("264"));
  H264Reader* r = nullptr;
  ASSERT_EQ(H264_CreateReader(&r, out_.c_str(), 0), 0);
  for (int second = 0; second <= 11; ++second) {
    ASSERT_EQ(H264_SeekFrame(r, second), 0);
    H264Frame f;
    ASSERT_EQ(H264_ReadFrame(r, &f, 0), 0);
    ASSERT_EQ(f.magic, kZoFrameMagicVideo);
    const int k = keyPictureAt(keys_, int64_t(second) * 1000);
    EXPECT_EQ(Bytes(f.data, f.data + f.length), aus_[size_t(k)])
        << "seek to " << second << " s, key picture " << k;
    EXPECT_EQ(uint32_t(f.timestamp), uint32_t(k) * 40) << "seek to " << second << " s";
  }
  H264_DestroyReader(r, 0);
}

// MP4: a sample's time stamp is the track's clock after it.
TEST_P(RealStreamSeek, Mp4) {
  ASSERT_NO_FATAL_FAILURE(make("mp4"));
  ASSERT_EQ(ffprobeKeyPictures(out_), keys_);
  Mp4Reader* r = nullptr;
  ASSERT_EQ(MP4_CreateReader(&r, out_.c_str()), 0);
  for (int second = 0; second <= 11; ++second) {
    ASSERT_EQ(MP4_SeekFrame(r, second), 0);
    Mp4Frame f;
    ASSERT_EQ(MP4_ReadFrame(r, &f), 0);
    ASSERT_EQ(f.keyFlag, 1u);
    const int k = keyPictureAt(keys_, int64_t(second) * 1000);
    EXPECT_EQ(f.timestamp, int64_t(k + 1) * 40) << "seek to " << second << " s, key picture " << k;
  }
  MP4_DestroyReader(r);
}

// The AVI file's own key pictures and times by ffprobe; targets on them, between and at the end.
TEST_P(RealStreamSeek, Avi) {
  ASSERT_NO_FATAL_FAILURE(make("avi"));
  ASSERT_EQ(ffprobeKeyPictures(out_), keys_);
  AviReader* r = nullptr;
  ASSERT_EQ(AVI_CreateReader_Ext(&r, out_.c_str(), 0), 0);
  AviStreamRecord rec;
  ASSERT_EQ(AVI_GetStreamRecord(r, &rec), 0);
  std::vector<int64_t> targets = {0, 40, rec.durationMs};
  for (int k : keys_)
    for (int64_t d : {-1, 0, 1, 520}) targets.push_back(int64_t(k) * 40 + d);
  for (int64_t t : targets) {
    if (t < 0 || t > rec.durationMs) continue;
    ASSERT_EQ(AVI_SeekFrame(r, t), 0) << t;
    AviFrame f;
    ASSERT_EQ(AVI_ReadFrame(r, &f, 0), 0);
    ASSERT_EQ(f.kind, 1);
    const int k = keyPictureAt(keys_, t);
    EXPECT_EQ(Bytes(f.data, f.data + f.size), aus_[size_t(k)]) << "seek to " << t << " ms, key picture " << k;
  }
  AVI_DestroyReader(r, 0);
}

INSTANTIATE_TEST_SUITE_P(KeyEvery, RealStreamSeek, ::testing::Values(25, 50),
                         [](const ::testing::TestParamInfo<int>& i) { return std::to_string(i.param); });

}  // namespace
