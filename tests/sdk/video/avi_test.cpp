/*
 * Checks the AVI writer and reader against FFmpeg and against each other. The parameterised test
 * muxes an encoded stream and a sound file with the command-line tool, then compares FFmpeg's and
 * the reader's results with those sources. The other tests build small files of filler bytes with
 * writeSynthetic, and two of them patch header fields in place before reading. Reader times are in
 * 100-ns units and give the end of a chunk, so the first picture at 25 frames/s reads 400000, not
 * 0. Scratch files have fixed names and are overwritten from case to case.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "sdk/data/ZoAnnexB.h"
#include "sdk/video/zo_rec_avi.h"
#include "tests/sdk/data/media_test_util.h"

namespace {

using zo::test::run;
using zo::test::scratch;
using Bytes = std::vector<uint8_t>;

// One sound format to mux. The option goes on the command line and also selects the block size the
// test expects back, so a new format needs its block size added there too.
struct SoundCase {
  const char* name;
  const char* option;     // mux option
  const char* ffCodec;    // FFmpeg's name of the sound codec in the file
  const char* makeSound;  // ffmpeg output options for the device's sound
};

class AviWithFfmpeg : public ::testing::TestWithParam<SoundCase> {};

// FFmpeg reads our AVI: H.264 video with G.711 A-law or G.726 sound, pictures identical to the
// source, no complaint while decoding; our reader returns every chunk exactly as written.
TEST_P(AviWithFfmpeg, ReadsOurFile) {
  const SoundCase& c = GetParam();
  // 50 pictures at 25 a second last two seconds, the same as the sound made below.
  const std::string es = zo::test::makeVideo("avi.h264", 4, 320, 240, 50, 25);
  ASSERT_FALSE(es.empty());
  const std::string snd = scratch(std::string(c.name) + ".snd");
  ASSERT_EQ(run("ffmpeg -nostdin -v error -y -f lavfi -i sine=frequency=500:sample_rate=8000:duration=2 " +
                std::string(c.makeSound) + " '" + snd + "'"),
            0);
  const std::string out = scratch(std::string(c.name) + ".avi");
  ASSERT_EQ(run(zo::test::cliBin() + " mux --video '" + es + "' " + c.option + " '" + snd +
                "' --fps 25 --out '" + out + "'"),
            0);
  std::string streams;
  run("ffprobe -v error -show_entries stream=codec_name -of csv=p=0 '" + out + "'", &streams);
  EXPECT_EQ(streams, std::string("h264\n") + c.ffCodec + "\n");
  // Standard error is folded into the captured output, so an empty string means FFmpeg reported
  // nothing at its error level.
  std::string errors;
  EXPECT_EQ(run("ffmpeg -nostdin -v error -i '" + out + "' -f null - 2>&1", &errors), 0);
  EXPECT_EQ(errors, "");
  EXPECT_EQ(zo::test::ffmpegFrameMd5(out), zo::test::ffmpegFrameMd5(es));

  std::vector<Bytes> aus;
  ASSERT_TRUE(ZoReadAccessUnits(es.c_str(), 4, &aus));
  const Bytes sound = zo::test::readFile(snd);
  // Bytes in one 20 ms sound chunk: A-law at 8000 bytes/s gives 160, G.726 at 16 kbit/s gives 320
  // bits, or 40 bytes.
  const size_t block = std::string(c.option) == "--g726" ? 40 : 160;
  AviReader* r = nullptr;
  ASSERT_EQ(AVI_CreateReader_Ext(&r, out.c_str(), 0), 0);
  AviFrame f;
  size_t v = 0, a = 0;
  int rc;
  while ((rc = AVI_ReadFrame(r, &f, 0)) == 0) {
    if (f.kind == 1) {
      ASSERT_LT(v, aus.size());
      EXPECT_EQ(Bytes(f.data, f.data + f.size), aus[v]) << v;
      EXPECT_EQ(f.keyFlag, v % 25 == 0 ? 1u : 0u);
      ++v;
    } else {
      EXPECT_EQ(Bytes(f.data, f.data + f.size),
                Bytes(sound.begin() + long(a * block), sound.begin() + long(a * block + block)));
      ++a;
    }
  }
  // The loop stops on any nonzero code, so this tells reaching the end from a read error partway.
  EXPECT_EQ(rc, AVI_ERR_END);
  EXPECT_EQ(v, 50u);
  EXPECT_EQ(a, sound.size() / block);
  AviStreamRecord rec;
  ASSERT_EQ(AVI_GetStreamRecord(r, &rec), 0);
  EXPECT_EQ(rec.width, 320);
  EXPECT_EQ(rec.frameRate, 25);
  AVI_DestroyReader(r, 0);
}

// The bit rate of 16k is what makes the 40-byte G.726 block right. The case name becomes part of
// the test name, where gtest accepts only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Sound, AviWithFfmpeg,
                         ::testing::Values(SoundCase{"alaw", "--alaw", "pcm_alaw", "-c:a pcm_alaw -f alaw"},
                                           SoundCase{"g726", "--g726", "adpcm_g726",
                                                     "-c:a g726 -b:a 16k -f g726"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Writes `n` synthetic video chunks of the given sizes (key every 25th) and `sound` sound chunks.
std::string writeSynthetic(const std::string& name, int n, size_t videoSize, int sound, size_t keySize = 0) {
  // The checks here are EXPECT, since gtest's ASSERT macros cannot be used in a function that
  // returns a value. At most one sound chunk follows each video chunk, so `sound` above `n` adds
  // nothing.
  const std::string path = scratch(name);
  AviWriter* w = nullptr;
  EXPECT_EQ(AVI_CreateWriter(&w, path.c_str()), 0);
  EXPECT_EQ(AVI_SetVideoStream(w, AviVideoStream{0, 25, 640, 480}), 0);
  EXPECT_EQ(AVI_BeginWriting(w), 0);
  EXPECT_EQ(AVI_SetVideoStream(w, AviVideoStream{}), AVI_ERR_PARAM) << "fixed once begun";
  for (int i = 0; i < n; ++i) {
    const bool key = i % 25 == 0;
    // Sizes alternate between videoSize and one more, giving both odd and even chunks. A nonzero
    // keySize replaces this for key chunks, which then all have exactly that size.
    Bytes d(key && keySize ? keySize : videoSize + size_t(i % 2), 0x11);
    // The writer's frame type is 0 for a key picture, 1 for any other picture and 2 for sound; the
    // reader reports both picture types as kind 1.
    EXPECT_EQ(AVI_WriteFrame(w, d.data(), uint32_t(d.size()), key ? 0 : 1, uint32_t(i * 40)), 0);
    if (i < sound) {
      Bytes s(160, 0xD5);
      EXPECT_EQ(AVI_WriteFrame(w, s.data(), 160, 2, uint32_t(i * 40)), 0);
    }
  }
  EXPECT_EQ(AVI_EndWriting(w), 0);
  EXPECT_EQ(AVI_EndWriting(w), AVI_ERR_PARAM);
  AVI_DestroyWriter(w);
  return path;
}

// Clocks: at 25 frames/s a video chunk advances 40 ms (the header's interval), a sound chunk
// 20 ms; times are in 100-ns units.
TEST(AviReader, Clocks) {
  const std::string path = writeSynthetic("clocks.avi", 100, 500, 50);
  AviReader* r = nullptr;
  ASSERT_EQ(AVI_CreateReader_Ext(&r, path.c_str(), 0), 0);
  AviFrame f;
  int64_t lastVideo = 0, lastAudio = 0;
  int videos = 0;
  while (AVI_ReadFrame(r, &f, 0) == 0) {
    if (f.kind == 1) {
      EXPECT_EQ(f.time - lastVideo, 400000);
      lastVideo = f.time;
      ++videos;
    } else {
      lastAudio = f.time;
    }
  }
  EXPECT_EQ(videos, 100);
  EXPECT_EQ(lastVideo, 4000 * 10000);
  // 50 chunks of 20 ms end at 1000 ms, although they were written with stamps 40 ms apart: the
  // reader's sound clock counts chunks.
  EXPECT_EQ(lastAudio, 1000 * 10000);
  AVI_DestroyReader(r, 0);
}

TEST(AviReader, KeyTableAndSeek) {
  struct Case {
    size_t keySize;
    int keys;
  } cases[] = {{120, 0}, {121, 4}};
  // With 120-byte key chunks only the length and the range limit are checked; with 121 bytes the
  // seeks must find the key frames.
  for (const Case& c : cases) {
    const std::string path = writeSynthetic("keys.avi", 100, 300, 0, c.keySize);
    AviReader* r = nullptr;
    ASSERT_EQ(AVI_CreateReader_Ext(&r, path.c_str(), 0), 0);
    AviStreamRecord rec;
    AVI_GetStreamRecord(r, &rec);
    EXPECT_EQ(rec.durationMs, 100 * 40);
    if (c.keys) {
      // Key frames at 0, 1000, 2000 and 3000 ms; a seek lands on the last one at or before the time.
      struct Seek {
        int64_t ms, keyMs;
      } seeks[] = {{0, 0}, {980, 0}, {1000, 1000}, {2050, 2000}, {3900, 3000}, {4000, 3000}};
      for (const Seek& s : seeks) {
        ASSERT_EQ(AVI_SeekFrame(r, s.ms), 0);
        AviFrame f;
        ASSERT_EQ(AVI_ReadFrame(r, &f, 0), 0);
        EXPECT_EQ(f.size, c.keySize);
        // A seek to 2050 lands on the key picture starting at 2000, whose time is its end, 2040
        // ms.
        EXPECT_EQ(f.time, (s.keyMs + 40) * 10000) << s.ms;
      }
    }
    // The limit is inclusive: 4000, the full length, is accepted above and 4001 is refused.
    EXPECT_EQ(AVI_SeekFrame(r, 100 * 40 + 1), AVI_ERR_RANGE);
    AVI_DestroyReader(r, 0);
  }
}

// Headers of one frame a second or slower still step forward: by the header's interval up to a
// second, and a second beyond that.
TEST(AviReader, SlowFrameRatesKeepAPositiveInterval) {
  const std::string path = writeSynthetic("slow.avi", 4, 300, 0);
  const Bytes file = zo::test::readFile(path);
  struct Case {
    uint32_t usPerFrame;
    int64_t stepUs;
  } cases[] = {
      {333333, 333333}, {500000, 500000}, {1000000, 1000000}, {3000000, 1000000}, {0xFFFFFFFFu, 1000000}};
  for (const Case& c : cases) {
    Bytes b = file;
    // Bytes 32 to 35 hold the header's microseconds per frame, low byte first: 500000 is stored as
    // 20 A1 07 00.
    for (int i = 0; i < 4; ++i) b[size_t(32 + i)] = uint8_t(c.usPerFrame >> (8 * i));
    zo::test::writeFile(scratch("slow-edit.avi"), b);
    AviReader* r = nullptr;
    ASSERT_EQ(AVI_CreateReader_Ext(&r, scratch("slow-edit.avi").c_str(), 0), 0) << c.usPerFrame;
    AviFrame f;
    int64_t last = 0;
    while (AVI_ReadFrame(r, &f, 0) == 0) {
      EXPECT_EQ(f.time - last, c.stepUs * 10) << c.usPerFrame;
      last = f.time;
    }
    AviStreamRecord rec;
    AVI_GetStreamRecord(r, &rec);
    // Multiplying before dividing keeps the fraction: 4 * 333333 / 1000 is 1333, while four
    // rounded intervals would give 1332.
    EXPECT_EQ(rec.durationMs, 4 * c.stepUs / 1000) << c.usPerFrame;
    AVI_DestroyReader(r, 0);
  }
}

TEST(AviReader, RefusesOtherHeaders) {
  const std::string path = writeSynthetic("hdr.avi", 5, 300, 0);
  Bytes file = zo::test::readFile(path);
  struct Case {
    const char* name;
    size_t at;
    const char* bytes;
    int rc;
  } cases[] = {
      {"h264 handler", 112, "h264", AVI_ERR_PARAM},
      {"pcm handler", 236, "pcmA", AVI_ERR_PARAM},
      {"zero frame time", 32, "\0\0\0\0", AVI_ERR_FORMAT},
      {"stream header size", 104, "\x39\0\0\0", AVI_ERR_FORMAT},
      {"not RIFF", 0, "RIFX", AVI_ERR_FORMAT},
  };
  for (const Case& c : cases) {
    Bytes b = file;
    // Exactly four bytes are copied, because some patches contain zeros that would end a string
    // copy early.
    std::memcpy(&b[c.at], c.bytes, 4);
    zo::test::writeFile(scratch("bad.avi"), b);
    AviReader* r = nullptr;
    EXPECT_EQ(AVI_CreateReader_Ext(&r, scratch("bad.avi").c_str(), 0), c.rc) << c.name;
    // A refused file leaves no reader behind, so there is nothing to destroy.
    EXPECT_EQ(r, nullptr);
  }
  zo::test::writeFile(scratch("tiny.avi"), Bytes(100, 0));
  AviReader* r = nullptr;
  EXPECT_EQ(AVI_CreateReader_Ext(&r, scratch("tiny.avi").c_str(), 0), AVI_ERR_FORMAT);
}

// An odd-sized chunk is followed by a pad byte; the reader stays in step. (FFmpeg reading real
// streams with odd-sized chunks is covered above.)
TEST(AviReader, OddChunks) {
  const std::string path = writeSynthetic("odd.avi", 10, 301, 10);
  AviReader* r = nullptr;
  ASSERT_EQ(AVI_CreateReader_Ext(&r, path.c_str(), 0), 0);
  AviFrame f;
  int n = 0;
  while (AVI_ReadFrame(r, &f, 0) == 0) ++n;
  // Ten video and ten sound chunks. The five video chunks of 301 bytes are the ones that need
  // padding.
  EXPECT_EQ(n, 20);
  AVI_DestroyReader(r, 0);
}

}  // namespace
