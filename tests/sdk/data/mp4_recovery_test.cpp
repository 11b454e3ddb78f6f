// A recording whose writer never ended (a crash, a kill, a power loss) is finished from the
// journal written beside it: what the file holds whole comes back, as the same bytes an ended
// writer would have left; damage to either file only shortens what comes back; and a file that is
// not such a recording is never touched.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "sdk/data/ZoAnnexB.h"
#include "sdk/data/zo_rec_mp4old.h"
#include "tests/sdk/data/media_test_util.h"

namespace {

namespace fs = std::filesystem;
using zo::test::readFile;
using zo::test::run;
using zo::test::scratch;
using zo::test::writeFile;
using Bytes = std::vector<uint8_t>;

constexpr int kFrames = 50;  // 2 s at 25 frames/s, with a 20-ms sound block every 20 ms

// What a killed recorder leaves: `part` and `journal` are copies taken while the writer still
// ran; `ended` is the same writer's file, ended right after the copies were taken.
// With `noRoomAtEnd` the disk is full as the writer ends: its end fails, and `ended` is what the
// failed end left.
struct Crash {
  std::string part, journal, ended;
  int samples = 0;  // video and sound samples in `ended`
};

Crash recordAndCrash(const std::string& name, int codec, bool noRoomAtEnd = false) {
  Crash c;
  std::vector<Bytes> aus;
  const std::string es = zo::test::makeVideo(name + ".es", codec, 320, 240, kFrames, 25);
  EXPECT_TRUE(ZoReadAccessUnits(es.c_str(), codec, &aus));
  EXPECT_EQ(aus.size(), size_t(kFrames));
  c.ended = scratch(name + ".mp4");
  const std::string journal = c.ended + MP4_JOURNAL_SUFFIX;
  Mp4Writer* w = nullptr;
  EXPECT_EQ(MP4_CreateWriter(&w, c.ended.c_str(), 1), MP4_OK);
  MP4_SetAudioStream(w, Mp4AudioStream{2, 8000});
  MP4_SetVideoStream(w, Mp4VideoStream{0, 25, 320, 240});
  EXPECT_EQ(MP4_SetJournal(w, journal.c_str()), MP4_OK);
  EXPECT_EQ(MP4_BeginWriting(w), MP4_OK);
  for (int v = 0, a = 0; v < kFrames;) {
    if (a * 20 < v * 40) {
      Bytes block(320);
      auto* pcm = reinterpret_cast<int16_t*>(block.data());
      for (int i = 0; i < 160; ++i) pcm[i] = int16_t(8000 * std::sin((a * 160 + i) * 0.39));
      MP4_WriteFrame(w, block.data(), 320, MP4_FRAME_PCM, uint32_t(1000 + a * 20));
      ++a;
    } else {
      Bytes f = aus[size_t(v)];
      const int type = ZoIsKeyAccessUnit(f.data(), f.size(), codec) ? MP4_FRAME_KEY : MP4_FRAME_VIDEO;
      EXPECT_EQ(MP4_WriteFrame(w, f.data(), int(f.size()), type, uint32_t(1000 + v * 40)), 1);
      ++v;
    }
  }
  c.part = scratch(name + ".crashed.mp4");
  c.journal = c.part + MP4_JOURNAL_SUFFIX;
  fs::copy_file(c.ended, c.part, fs::copy_options::overwrite_existing);
  fs::copy_file(journal, c.journal, fs::copy_options::overwrite_existing);
  if (noRoomAtEnd) {
    testfiles::FileSizeLimit full(fs::file_size(c.ended));
    EXPECT_EQ(MP4_EndWriting(w), MP4_ERR_WRITE);
    MP4_DestroyWriter(w);
    EXPECT_TRUE(fs::exists(journal)) << "the journal stays to finish the file later";
    return c;
  }
  EXPECT_EQ(MP4_EndWriting(w), MP4_OK);
  MP4_DestroyWriter(w);
  EXPECT_FALSE(fs::exists(journal)) << "an ended file keeps no journal";
  Mp4Reader* r = nullptr;
  Mp4ReaderInfo info;
  EXPECT_EQ(MP4_CreateReader(&r, c.ended.c_str()), MP4_OK);
  if (r) MP4_GetReaderInfo(r, &info), MP4_DestroyReader(r);
  c.samples = info.videoSampleCount + info.audioSampleCount;
  return c;
}

int samplesIn(const std::string& path) {
  Mp4Reader* r = nullptr;
  if (MP4_CreateReader(&r, path.c_str()) != MP4_OK) return -1;
  Mp4ReaderInfo info;
  MP4_GetReaderInfo(r, &info);
  MP4_DestroyReader(r);
  return info.videoSampleCount + info.audioSampleCount;
}

// FFmpeg's own reading of the file: its streams, and a decode of all of it without a complaint.
void expectPlayable(const std::string& path, int codec) {
  std::string streams, errors;
  run("ffprobe -v error -show_entries stream=codec_name -of csv=p=0 " + zo::test::shellWord(path), &streams);
  EXPECT_EQ(streams, std::string(codec == 4 ? "h264" : "hevc") + "\naac\n");
  EXPECT_EQ(run("ffmpeg -nostdin -v error -i " + zo::test::shellWord(path) + " -f null - 2>&1", &errors), 0);
  EXPECT_EQ(errors, "");
}

class Mp4Recovery : public ::testing::TestWithParam<int> {};

// The whole recording comes back: the finished file is byte for byte the one the writer would
// have ended at that point, and the journal goes.
TEST_P(Mp4Recovery, FinishesTheFileAsTheWriterWouldHaveEndedIt) {
  const int codec = GetParam();
  const Crash c = recordAndCrash("recover_whole_" + std::to_string(codec), codec);
  EXPECT_NE(samplesIn(c.part), c.samples) << "a crashed file has no index to read";
  uint32_t ms = 0;
  ASSERT_EQ(MP4_RecoverFile(c.part.c_str(), c.journal.c_str(), &ms), MP4_OK);
  EXPECT_EQ(ms, uint32_t(kFrames * 40));
  EXPECT_TRUE(readFile(c.part) == readFile(c.ended));
  EXPECT_FALSE(fs::exists(c.journal));
  expectPlayable(c.part, codec);
  std::string frames;
  run("ffprobe -v error -count_frames -select_streams v -show_entries stream=nb_read_frames -of csv=p=0 " +
          zo::test::shellWord(c.part),
      &frames);
  EXPECT_EQ(frames, std::to_string(kFrames) + "\n");
}

// The disk fills up as the index is written: the end fails and leaves the file as it was before
// the end, with its journal, and a recovery that finds no room does the same. Once there is room,
// the recovery finishes it: the same file from the writer's own leftovers as from a crash's.
TEST_P(Mp4Recovery, AFileWithoutRoomForItsIndexIsKeptToFinishLater) {
  const int codec = GetParam();
  const Crash c = recordAndCrash("recover_no_room_" + std::to_string(codec), codec, true);
  const Bytes unfinished = readFile(c.part);
  EXPECT_TRUE(readFile(c.ended) == unfinished);
  {
    testfiles::FileSizeLimit full(fs::file_size(c.part));
    EXPECT_EQ(MP4_RecoverFile(c.part.c_str(), c.journal.c_str(), nullptr), MP4_ERR_WRITE);
  }
  EXPECT_TRUE(readFile(c.part) == unfinished);
  EXPECT_TRUE(fs::exists(c.journal));
  uint32_t ms = 0;
  ASSERT_EQ(MP4_RecoverFile(c.part.c_str(), c.journal.c_str(), &ms), MP4_OK);
  EXPECT_EQ(ms, uint32_t(kFrames * 40));
  expectPlayable(c.part, codec);
  ASSERT_EQ(MP4_RecoverFile(c.ended.c_str(), (c.ended + MP4_JOURNAL_SUFFIX).c_str(), nullptr), MP4_OK);
  EXPECT_TRUE(readFile(c.ended) == readFile(c.part));
}

INSTANTIATE_TEST_SUITE_P(Codecs, Mp4Recovery, ::testing::Values(4, 5),
                         [](const auto& info) { return info.param == 4 ? "h264" : "h265"; });

struct Damage {
  const char* name;
  void (*apply)(const Crash&);
  int lost;  // samples fewer than the ended file; -1: some, not all
};

void resize(const std::string& path, long delta) {
  fs::resize_file(path, uintmax_t(long(fs::file_size(path)) + delta));
}

const Damage kDamage[] = {
    // The kill came while the journal's last record was being written.
    {"JournalCutInItsLastRecord", [](const Crash& c) { resize(c.journal, -3); }, 1},
    // The file's last sample was cut short (the journal is written after the sample: a power loss).
    {"FileCutInItsLastSample", [](const Crash& c) { resize(c.part, -10); }, 1},
    // Bytes after the last sample the journal names (a sample whose record never came) go.
    {"BytesAfterTheLastSample",
     [](const Crash& c) {
       Bytes b = readFile(c.part);
       b.insert(b.end(), 1000, 0xAB);
       writeFile(c.part, b);
     },
     0},
    // A record damaged in the middle: the samples before it come back, none after it.
    {"RecordDamagedMidway",
     [](const Crash& c) {
       Bytes j = readFile(c.journal);
       j[j.size() / 2] ^= 0x5A;
       writeFile(c.journal, j);
     },
     -1},
};

class Mp4RecoveryDamage : public ::testing::TestWithParam<Damage> {};

TEST_P(Mp4RecoveryDamage, KeepsWhatTheFileHoldsWhole) {
  const Damage& d = GetParam();
  const Crash c = recordAndCrash(std::string("recover_") + d.name, 4);
  d.apply(c);
  uint32_t ms = 0;
  ASSERT_EQ(MP4_RecoverFile(c.part.c_str(), c.journal.c_str(), &ms), MP4_OK);
  const int got = samplesIn(c.part);
  if (d.lost >= 0) {
    EXPECT_EQ(got, c.samples - d.lost);
  } else {
    EXPECT_GT(got, 0);
    EXPECT_LT(got, c.samples);
  }
  if (d.lost == 0) {
    EXPECT_TRUE(readFile(c.part) == readFile(c.ended));
  }
  EXPECT_GT(ms, 0u);
  EXPECT_LE(ms, uint32_t(kFrames * 40));
  expectPlayable(c.part, 4);
}

INSTANTIATE_TEST_SUITE_P(Cases, Mp4RecoveryDamage, ::testing::ValuesIn(kDamage),
                         [](const auto& info) { return std::string(info.param.name); });

// Files that are not a crashed recording with its journal are refused and left exactly as they are.
TEST(Mp4Recovery, RefusesWhatItCannotFinishAndTouchesNothing) {
  const Crash c = recordAndCrash("recover_refused", 4);
  const std::string headerOnly = scratch("recover_header_only.journal");
  {
    Bytes j = readFile(c.journal);
    j.resize(8);
    writeFile(headerOnly, j);
  }
  const std::string shortPart = scratch("recover_short.mp4");
  {
    Bytes p = readFile(c.part);
    p.resize(60);  // the header and part of the first picture
    writeFile(shortPart, p);
  }
  const std::string garbage = scratch("recover_garbage.journal");
  writeFile(garbage, Bytes(200, 0x33));
  struct Case {
    std::string file, journal;
    int rc;
  } cases[] = {
      {c.part, scratch("recover_no_such.journal"), MP4_ERR_OPEN},
      {c.part, garbage, MP4_ERR_FORMAT},
      {c.part, headerOnly, MP4_ERR_END},     // no picture was written yet
      {c.ended, c.journal, MP4_ERR_FORMAT},  // an ended file is never written over
      {shortPart, c.journal, MP4_ERR_END},
      {garbage, c.journal, MP4_ERR_FORMAT},  // not an MP4 this writer began
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.file + " with " + k.journal);
    const Bytes before = readFile(k.file);
    EXPECT_EQ(MP4_RecoverFile(k.file.c_str(), k.journal.c_str(), nullptr), k.rc);
    EXPECT_TRUE(readFile(k.file) == before);
  }
  EXPECT_TRUE(fs::exists(c.journal)) << "a journal is removed only with its file finished";
}

}  // namespace
