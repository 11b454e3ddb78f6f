/*
 * Makes short test recordings with FFmpeg, puts them through the MP4 writer frame by frame, and
 * checks the result from both sides: with the project's own reader and with ffprobe and ffmpeg.
 * The usual path is makeSource for the raw access units and PCM, writeMp4 for the interleaved
 * file, then probe or an MP4_ReadFrame loop against the source. Other tests drive the writer by
 * hand to reach refusals, clock jumps and full disks, or patch bytes of a finished file to imitate
 * other layouts. A writer must be created, begun, fed, ended and destroyed in that order. Files
 * live under scratch names, and some names are written again within a test.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "sdk/audio/g711.h"
#include "sdk/data/ZoAnnexB.h"
#include "sdk/data/zo_rec_mp4old.h"
#include "tests/sdk/data/media_test_util.h"

namespace {

using zo::test::run;
using zo::test::scratch;
using Bytes = std::vector<uint8_t>;

// Appends one NAL unit behind a four-byte start code. The resize fills the new bytes with zeros,
// so setting the fourth byte to 1 completes 00 00 00 01. The resize may also move the buffer, so p
// must not point into *out.
void appendUnit(Bytes* out, const uint8_t* p, size_t n) {
  const size_t at = out->size();
  out->resize(at + 4 + n);
  (*out)[at + 3] = 1;
  std::memcpy(out->data() + at + 4, p, n);
}

// What goes into one recording. An empty `aus` or `pcm` means that track gets no samples, which
// the one-track tests use.
struct Source {
  std::vector<Bytes> aus;    // access units
  std::vector<int16_t> pcm;  // 8000 Hz mono
  // 4 is H.264 and 5 is H.265, the same numbers the reader reports as videoCodec.
  int codec = 4;
  std::string esPath;
};

// A test-pattern stream and (optionally) A-law sound decoded to PCM, as the camera delivers them.
Source makeSource(const std::string& name, int codec, int frames, const std::string& extra,
                  double soundSeconds) {
  Source s;
  s.codec = codec;
  s.esPath = zo::test::makeVideo(name + (codec == 4 ? ".h264" : ".h265"), codec, 320, 240, frames, 25, extra);
  // Helpers that return a value can't use the ASSERT_ macros, which need a void function, so a
  // failure here is recorded and the helper goes on; tests check the frame count themselves where
  // they depend on it.
  EXPECT_FALSE(s.esPath.empty());
  EXPECT_TRUE(ZoReadAccessUnits(s.esPath.c_str(), codec, &s.aus));
  // With soundSeconds at 0 no sound is made and `pcm` stays empty.
  if (soundSeconds > 0) {
    const std::string alaw = scratch(name + ".alaw");
    EXPECT_EQ(run("ffmpeg -nostdin -v error -y -f lavfi -i sine=frequency=500:sample_rate=8000:duration=" +
                  std::to_string(soundSeconds) + " -ac 1 -c:a pcm_alaw -f alaw '" + alaw + "'"),
              0);
    Bytes codes = zo::test::readFile(alaw);
    // A-law holds one sample in each byte, so the byte count is the sample count: 2 s at 8000 Hz
    // give 16000 bytes and 16000 samples.
    s.pcm.resize(codes.size());
    g711_decode(s.pcm.data(), codes.data(), int(codes.size()), G711_ALAW);
  }
  return s;
}

struct WriteResult {
  int refused = 0;
  // Return codes of MP4_WriteFrame in call order, video and sound mixed: 1 for a video frame that
  // went in, 0 for one refused, negative for an error.
  std::vector<int> results;
};

// Writes the source in arrival order: one video frame every 40 ms, one 20-ms sound block every 20 ms,
// stamped from `base` ms on.
WriteResult writeMp4(const std::string& path, const Source& s, uint64_t maxSize = 0, uint32_t base = 1000) {
  WriteResult wr;
  Mp4Writer* w = nullptr;
  EXPECT_EQ(MP4_CreateWriter(&w, path.c_str(), 1), 0);
  if (!w) return wr;
  EXPECT_EQ(MP4_SetAudioStream(w, Mp4AudioStream{2, 8000}), 0);
  EXPECT_EQ(MP4_SetVideoStream(w, Mp4VideoStream{0, 25, 320, 240}), 0);
  // A maxSize of 0 leaves the writer's own limit as it is.
  if (maxSize) MP4_SetMaxFileSize(w, maxSize);
  EXPECT_EQ(MP4_BeginWriting(w), 0);
  // A 20-ms block is 160 samples at 8000 Hz; a remainder shorter than that is not written.
  const size_t blocks = s.pcm.size() / 160;
  size_t v = 0, a = 0;
  while (v < s.aus.size() || a < blocks) {
    const uint32_t tv = uint32_t(v * 40), ta = uint32_t(a * 20);
    int rc;
    // Takes whichever stream is due next, video first on a tie, and drains the other once one runs
    // out. The order starts video 0, sound 0, sound 20, video 40, sound 40, sound 60, video 80.
    if (v < s.aus.size() && (a >= blocks || tv <= ta)) {
      // The writer gets a copy, so the source stays as it was for later comparison whatever
      // happens to the buffer.
      Bytes frame = s.aus[v];
      const bool key = ZoIsKeyAccessUnit(frame.data(), frame.size(), s.codec);
      // The stamp is a 32-bit sum and wraps past 2^32 by itself, which the clock-wrap test relies
      // on.
      rc = MP4_WriteFrame(w, frame.data(), int(frame.size()), key ? MP4_FRAME_KEY : MP4_FRAME_VIDEO,
                          base + tv);
      ++v;
    } else {
      Bytes block(320);
      std::memcpy(block.data(), &s.pcm[a * 160], 320);
      rc = MP4_WriteFrame(w, block.data(), 320, MP4_FRAME_PCM, base + ta);
      ++a;
    }
    wr.results.push_back(rc);
  }
  // Ending must succeed even when earlier frames were turned away because the size limit was
  // reached.
  EXPECT_EQ(MP4_EndWriting(w), 0);
  EXPECT_EQ(MP4_DestroyWriter(w), 0);
  return wr;
}

// Gives one CSV line for each stream. -count_frames makes ffprobe decode the streams, without
// which nb_read_frames has no value. The path is put in single quotes, so it must not hold one
// itself.
std::string probe(const std::string& path, const std::string& entries) {
  std::string out;
  run("ffprobe -v error -count_frames -show_entries " + entries + " -of csv=p=0 '" + path + "'", &out);
  return out;
}

struct FileCase {
  const char* name;
  int codec;
  // Further ffmpeg options for the encoder; the slices case puts several NAL units into one
  // picture, each of which needs its own length in the file.
  const char* extra;
};

class Mp4Ffprobe : public ::testing::TestWithParam<FileCase> {};

// Other players read our recordings: FFmpeg finds both streams with the right frame count and
// duration, decodes them without a complaint, and every picture equals the source stream's.
TEST_P(Mp4Ffprobe, ValidForFfmpeg) {
  const FileCase& c = GetParam();
  Source s = makeSource(c.name, c.codec, 50, c.extra, 2.0);
  ASSERT_EQ(s.aus.size(), 50u);
  const std::string path = scratch(std::string(c.name) + ".mp4");
  writeMp4(path, s);
  Mp4Reader* r = nullptr;
  ASSERT_EQ(MP4_CreateReader(&r, path.c_str()), 0);
  Mp4ReaderInfo info;
  MP4_GetReaderInfo(r, &info);
  MP4_DestroyReader(r);
  // AAC packs 1024 samples into a frame, so 16000 samples make about 15 frames. The bound is loose
  // because the encoder's delay and padding shift the exact number, and the probe below is
  // compared with the reader's count instead.
  EXPECT_GT(info.audioSampleCount, 10);
  EXPECT_EQ(probe(path, "stream=codec_name,nb_read_frames"),
            std::string(c.codec == 4 ? "h264" : "hevc") + ",50\naac," +
                std::to_string(info.audioSampleCount) + "\n");
  std::string dur;
  run("ffprobe -v error -show_entries format=duration -of csv=p=0 '" + path + "'", &dur);
  // The tolerance is a little more than one AAC frame, which lasts 128 ms at 8000 Hz, as the sound
  // track need not end exactly with the pictures.
  EXPECT_NEAR(std::stod(dur), 2.0, 0.15);
  std::string errors;
  // The error output is folded into `errors`, so even a warning that leaves the exit code at 0
  // fails the next check.
  EXPECT_EQ(run("ffmpeg -nostdin -v error -i '" + path + "' -f null - 2>&1", &errors), 0);
  EXPECT_EQ(errors, "");
  EXPECT_EQ(zo::test::ffmpegFrameMd5(path), zo::test::ffmpegFrameMd5(s.esPath));
}

INSTANTIATE_TEST_SUITE_P(Streams, Mp4Ffprobe,
                         ::testing::Values(FileCase{"mp4_264", 4, ""},
                                           FileCase{"mp4_264_slices", 4, "-x264-params slices=4"},
                                           FileCase{"mp4_265", 5, ""}),
                         [](const auto& info) { return std::string(info.param.name); });

// The camera's 32-bit millisecond stamps pass 2^31 after 24.8 days and start again from 0 after
// 49.7: a recording across either point is as long, and as whole, as any other.
TEST(Mp4Writer, StampsAcrossTheCamerasClockWrap) {
  Source s = makeSource("wrap", 4, 50, "", 2.0);
  ASSERT_EQ(s.aus.size(), 50u);
  // Both bases start 1000 ms before the critical value, so video frame 25 (25 * 40 = 1000) lands
  // exactly on 2^31 in the first run and on 0 in the second.
  for (uint32_t base : {(1u << 31) - 1000u, 0u - 1000u}) {
    SCOPED_TRACE(base);
    const std::string path = scratch("wrap_" + std::to_string(base) + ".mp4");
    for (int rc : writeMp4(path, s, 0, base).results) EXPECT_GE(rc, 0);
    Mp4Reader* r = nullptr;
    ASSERT_EQ(MP4_CreateReader(&r, path.c_str()), 0);
    Mp4ReaderInfo info;
    MP4_GetReaderInfo(r, &info);
    MP4_DestroyReader(r);
    // 50 pictures of 40 ms; a wrap taken for a jump would lengthen or shorten this.
    EXPECT_EQ(info.durationMs, 2000u);
    EXPECT_EQ(probe(path, "stream=codec_name,nb_read_frames"),
              "h264,50\naac," + std::to_string(info.audioSampleCount) + "\n");
    std::string dur;
    run("ffprobe -v error -show_entries format=duration -of csv=p=0 '" + path + "'", &dur);
    EXPECT_NEAR(std::stod(dur), 2.0, 0.15);
  }
}

// Our reader gives back exactly what was written: video as Annex-B with the parameter sets in
// front of key frames, sound as ADTS frames, in file order, with running timestamps.
TEST(Mp4Reader, ReturnsWhatWasWritten) {
  for (int codec : {4, 5}) {
    Source s = makeSource(codec == 4 ? "rt_264" : "rt_265", codec, 30,
                          codec == 4 ? "-x264-params slices=2" : "", 1.0);
    const std::string path = scratch("rt.mp4");
    writeMp4(path, s);
    Mp4Reader* r = nullptr;
    ASSERT_EQ(MP4_CreateReader(&r, path.c_str()), 0);
    Mp4ReaderInfo info;
    ASSERT_EQ(MP4_GetReaderInfo(r, &info), 0);
    EXPECT_EQ(info.videoCodec, codec);
    EXPECT_EQ(info.width, 320);
    EXPECT_EQ(info.videoSampleCount, 30);
    EXPECT_EQ(info.durationMs, 30u * 40);
    EXPECT_EQ(info.audioSampleRate, 8000);
    EXPECT_EQ(info.audioChannels, 1);

    Bytes prefix;  // the parameter sets of the first key frame
    size_t v = 0;
    int audio = 0;
    int64_t lastAudio = 0;
    Mp4Frame f;
    int rc;
    while ((rc = MP4_ReadFrame(r, &f)) == 0) {
      // This magic marks a sound frame, which is checked on its own and does not advance the video
      // index.
      if (f.magic == 0x46415848) {
        EXPECT_EQ(f.keyFlag, 3u);
        ASSERT_GE(f.length, 7u);
        EXPECT_EQ(f.data[0], 0xFF);
        // The ADTS header keeps the frame length in 13 bits over three bytes: 2 bits in byte 3, 8
        // in byte 4 and 3 in byte 5. It counts the header too, hence the minimum of 7 bytes above.
        EXPECT_EQ(((f.data[3] & 3) << 11) | (f.data[4] << 3) | (f.data[5] >> 5), int(f.length));
        // A frame of 1024 samples at 8000 Hz lasts 128 ms. The stamp is the end of the frame, so
        // the first one reads 128 and not 0.
        EXPECT_EQ(f.timestamp, lastAudio + 128);
        lastAudio = f.timestamp;
        ++audio;
        continue;
      }
      ASSERT_LT(v, s.aus.size());
      const Bytes& au = s.aus[v];
      const auto nals = ZoSplitNalUnits(au.data(), au.size());
      Bytes expect;
      const bool key = ZoIsKeyAccessUnit(au.data(), au.size(), codec);
      EXPECT_EQ(f.keyFlag, key ? 1u : 0u) << v;
      // For a key frame the units ahead of the first key slice (type 5 in H.264, 16 to 21 in
      // H.265) are left out of `expect`, since the reader puts parameter sets there itself. Other
      // frames must come back with all their units.
      bool started = !key;
      for (const auto& n : nals) {
        const int t = ZoNalType(au.data() + n.start, n.size, codec);
        if (!started && (codec == 4 ? t == 5 : (t >= 16 && t <= 21))) started = true;
        if (!started) continue;
        // Rebuilding with four-byte start codes matches the reader's form even where the source
        // stream used three-byte ones.
        appendUnit(&expect, au.data() + n.start, n.size);
      }
      Bytes got(f.data, f.data + f.length);
      // `expect` is compared with the tail of the frame. This size check comes first because the
      // iterator below would otherwise point before the start of `got`.
      ASSERT_GE(got.size(), expect.size());
      EXPECT_TRUE(std::equal(expect.begin(), expect.end(), got.end() - long(expect.size()))) << "frame " << v;
      if (key) {
        Bytes head(got.begin(), got.end() - long(expect.size()));
        // Whatever stands before the slices is the parameter sets; the first key frame's become
        // the reference that later key frames must repeat exactly.
        if (v == 0) prefix = head;
        EXPECT_EQ(head, prefix);
        EXPECT_EQ(Bytes(head.begin(), head.begin() + 4), (Bytes{0, 0, 0, 1}));
      }
      // As with sound, the stamp is the end of the picture: frame 0 reads 40 and frame 29 reads
      // 1200, the duration of the file.
      EXPECT_EQ(f.timestamp, int64_t(v + 1) * 40) << v;
      ++v;
    }
    // The loop also stops on an error, so the code is checked to tell a proper end from a failed
    // read.
    EXPECT_EQ(rc, MP4_ERR_END);
    EXPECT_EQ(v, s.aus.size());
    EXPECT_GT(audio, 5);
    EXPECT_EQ(MP4_DestroyReader(r), 0);
  }
  EXPECT_EQ(MP4_DestroyReader(nullptr), MP4_ERR_HANDLE);
}

TEST(Mp4Reader, Seek) {
  Source s = makeSource("seek", 4, 100, "", 0);  // key frame every 25 frames (1 s)
  const std::string path = scratch("seek.mp4");
  writeMp4(path, s);
  Mp4Reader* r = nullptr;
  ASSERT_EQ(MP4_CreateReader(&r, path.c_str()), 0);
  struct Case {
    int second;
    int64_t firstTimestamp;
  } cases[] = {{0, 40}, {1, 1040}, {2, 2040}, {3, 3040}, {60, 3040}};
  for (const Case& c : cases) {
    ASSERT_EQ(MP4_SeekFrame(r, c.second), 0);
    Mp4Frame f;
    ASSERT_EQ(MP4_ReadFrame(r, &f), 0);
    EXPECT_EQ(f.keyFlag, 1u) << c.second;
    EXPECT_EQ(f.timestamp, c.firstTimestamp) << c.second;
  }
  MP4_DestroyReader(r);
}

TEST(Mp4Writer, OneTrackAndNoTrack) {
  Source s = makeSource("onetrack", 4, 10, "", 1.0);
  Source videoOnly = s;
  videoOnly.pcm.clear();
  Source soundOnly = s;
  soundOnly.aus.clear();
  Source none;
  struct Case {
    const char* name;
    Source* src;
    // The video count is exact, the sound count a minimum: 8000 samples fill about 7.8 AAC frames.
    int video, audio;
  } cases[] = {{"v.mp4", &videoOnly, 10, 0}, {"a.mp4", &soundOnly, 0, 6}, {"none.mp4", &none, 0, 0}};
  for (const Case& c : cases) {
    writeMp4(scratch(c.name), *c.src);
    Mp4Reader* r = nullptr;
    ASSERT_EQ(MP4_CreateReader(&r, scratch(c.name).c_str()), 0) << c.name;
    Mp4ReaderInfo info;
    MP4_GetReaderInfo(r, &info);
    EXPECT_EQ(info.videoSampleCount, c.video) << c.name;
    if (c.audio) {
      EXPECT_GE(info.audioSampleCount, c.audio) << c.name;
    } else {
      EXPECT_EQ(info.audioSampleCount, 0) << c.name;
    }
    MP4_DestroyReader(r);
    // A file without samples must still open in our reader, but gives ffmpeg nothing to decode.
    if (c.video || c.audio) {
      std::string errors;
      run("ffmpeg -nostdin -v error -i '" + scratch(c.name) + "' -f null - 2>&1", &errors);
      EXPECT_EQ(errors, "") << c.name;
    }
  }
}

TEST(Mp4Writer, RefusesAndCallOrder) {
  Source s = makeSource("refuse", 4, 3, "", 0);
  Mp4Writer* w = nullptr;
  const std::string path = scratch("refuse.mp4");
  ASSERT_EQ(MP4_CreateWriter(&w, path.c_str(), 1), 0);
  Bytes f0 = s.aus[0];
  EXPECT_EQ(MP4_WriteFrame(w, f0.data(), int(f0.size()), MP4_FRAME_KEY, 0), MP4_ERR_PARAM) << "before begin";
  ASSERT_EQ(MP4_BeginWriting(w), 0);
  // A key frame without parameter sets, and one without a start code, are refused.
  auto nals = ZoSplitNalUnits(f0.data(), f0.size());
  // The last unit of the first access unit is its picture slice, and `start` points past the start
  // code, so this takes the slice alone and appendUnit gives it a new start code.
  Bytes idrOnly;
  appendUnit(&idrOnly, f0.data() + nals.back().start, f0.size() - nals.back().start);
  EXPECT_EQ(MP4_WriteFrame(w, idrOnly.data(), int(idrOnly.size()), MP4_FRAME_KEY, 0), 0);
  Bytes junk(100, 0x55);
  EXPECT_EQ(MP4_WriteFrame(w, junk.data(), int(junk.size()), MP4_FRAME_KEY, 0), 0);
  // The reverse case: what stands before the slice, so parameter sets without a picture.
  Bytes paramsOnly(f0.begin(), f0.begin() + long(nals.back().start) - 4);
  EXPECT_EQ(MP4_WriteFrame(w, paramsOnly.data(), int(paramsOnly.size()), MP4_FRAME_KEY, 0), 0);
  // The refusals return 0 and leave the writer usable: the whole frame is accepted with the same
  // stamp right after them.
  EXPECT_EQ(MP4_WriteFrame(w, f0.data(), int(f0.size()), MP4_FRAME_KEY, 0), 1);
  EXPECT_EQ(MP4_WriteFrame(w, nullptr, 10, MP4_FRAME_VIDEO, 0), MP4_ERR_PARAM);
  EXPECT_EQ(MP4_EndWriting(w), 0);
  Bytes f1 = s.aus[1];
  EXPECT_EQ(MP4_WriteFrame(w, f1.data(), int(f1.size()), MP4_FRAME_VIDEO, 40), MP4_ERR_PARAM) << "after end";
  EXPECT_EQ(MP4_DestroyWriter(w), 0);
  EXPECT_EQ(MP4_DestroyWriter(nullptr), MP4_ERR_PARAM);
  // One frame in the file shows that the refused ones left nothing behind.
  EXPECT_EQ(probe(path, "stream=nb_read_frames"), "1\n");
}

// A camera clock that jumps back or far ahead does not make absurd sample durations.
TEST(Mp4Writer, ClockJumps) {
  Source s = makeSource("jumps", 4, 5, "", 0);
  // The steps are 40, -540, 899500 and 40 ms.
  const uint32_t ts[] = {1000, 1040, 500, 900000, 900040};
  Mp4Writer* w = nullptr;
  const std::string path = scratch("jumps.mp4");
  ASSERT_EQ(MP4_CreateWriter(&w, path.c_str(), 1), 0);
  ASSERT_EQ(MP4_BeginWriting(w), 0);
  for (size_t i = 0; i < 5; ++i) {
    Bytes f = s.aus[i];
    EXPECT_EQ(MP4_WriteFrame(w, f.data(), int(f.size()), i == 0 ? 0 : 1, ts[i]), 1);
  }
  // There is no MP4_EndWriting here: destroying the writer must by itself leave a file the reader
  // can open.
  MP4_DestroyWriter(w);
  Mp4Reader* r = nullptr;
  ASSERT_EQ(MP4_CreateReader(&r, path.c_str()), 0);
  Mp4ReaderInfo info;
  MP4_GetReaderInfo(r, &info);
  // Five pictures of 40 ms, so neither jump went into the duration.
  EXPECT_EQ(info.durationMs, 200u);
  MP4_DestroyReader(r);
}

// A failed write is an error, and the file stays valid up to the last sample that was written.
TEST(Mp4Writer, ShortWriteAndSizeLimit) {
  Source s = makeSource("short", 4, 50, "", 2.0);
  // Size limit: the writer says "full" before the limit, and the file ends cleanly.
  WriteResult full = writeMp4(scratch("full.mp4"), s, 60000);
  int ok = 0, fullCount = 0;
  for (int rc : full.results) {
    ok += rc == 1;
    fullCount += rc == MP4_ERR_FULL;
  }
  EXPECT_GT(ok, 0);  // frames went in before the writer said "full"
  EXPECT_GT(fullCount, 0);
  // The limit holds for the ended file with its index, so the writer has to stop while there is
  // still room for what ending adds.
  EXPECT_LE(zo::test::readFile(scratch("full.mp4")).size(), 60000u);
  std::string errors;
  run("ffmpeg -nostdin -v error -i '" + scratch("full.mp4") + "' -f null - 2>&1", &errors);
  EXPECT_EQ(errors, "");

  // The disk fills up (file size limit): writes fail with an error, nothing half-written stays.
  auto diskFull = std::make_unique<testfiles::FileSizeLimit>(70000);
  Mp4Writer* w = nullptr;
  const std::string path = scratch("short.mp4");
  std::remove(path.c_str());
  ASSERT_EQ(MP4_CreateWriter(&w, path.c_str(), 1), 0);
  ASSERT_EQ(MP4_BeginWriting(w), 0);
  int written = 0, failed = 0;
  for (size_t i = 0; i < s.aus.size(); ++i) {
    Bytes f = s.aus[i];
    int rc = MP4_WriteFrame(w, f.data(), int(f.size()), ZoIsKeyAccessUnit(f.data(), f.size(), 4) ? 0 : 1,
                            uint32_t(i * 40));
    if (rc == 1) ++written;
    // The loop goes on after a failure, because a failed write must not stop later calls from
    // being answered properly.
    if (rc == MP4_ERR_WRITE) ++failed;
  }
  // The limit is lifted before the end, since the index needs room of its own; with the disk still
  // full the end would fail too.
  diskFull.reset();
  EXPECT_GT(failed, 0);
  EXPECT_GT(written, 0);
  EXPECT_EQ(MP4_EndWriting(w), 0);
  MP4_DestroyWriter(w);
  // The frames in the file are exactly those reported as written, so a failed write leaves no
  // entry for its frame.
  EXPECT_EQ(probe(path, "stream=nb_read_frames"), std::to_string(written) + "\n");
  run("ffmpeg -nostdin -v error -i '" + path + "' -f null - 2>&1", &errors);
  EXPECT_EQ(errors, "");
}

TEST(Mp4Writer, UnitLengthFinders) {
  // A made-up H.264 frame: SPS of 4 bytes at offset 4, PPS of 2 at 12, SEI of 3 at 18 and a key
  // slice of 5 at 25, each after a four-byte start code.
  const Bytes f = {0, 0, 0, 1,    0x67, 1, 2, 3, 0, 0, 0,    1, 0x68, 9, 0,
                   0, 0, 1, 0x06, 7,    7, 0, 0, 0, 1, 0x65, 1, 2,    3, 4};
  EXPECT_EQ(ZO_Get_Sps_Length(f.data(), int(f.size()), 4), 4);
  EXPECT_EQ(ZO_Get_Pps_Length(f.data() + 8, int(f.size()) - 8, 4), 2);
  EXPECT_EQ(ZO_Get_Sei_Length(f.data() + 14, int(f.size()) - 14, 4), 3);
  // The finders look at the unit the pointer stands on and don't search ahead: from offset 0 that
  // is the SPS, so the PPS is not found although it follows. An absent SEI gives 0 and not -1, as
  // a stream may do without one.
  EXPECT_EQ(ZO_Get_Pps_Length(f.data(), int(f.size()), 4), -1);
  EXPECT_EQ(ZO_Get_Sei_Length(f.data(), int(f.size()), 4), 0);
  EXPECT_EQ(ZO_Get_Vps_Length(f.data(), int(f.size())), -1);
  EXPECT_EQ(ZO_Get_Sps_Length(nullptr, 10, 4), -1);
}

// Reads a big-endian 32-bit number, the byte order of MP4 boxes. The caller must make sure that
// four bytes are there. The casts come before the shifts so that a high top byte does not shift
// into the sign of an int.
uint32_t be32(const Bytes& b, size_t at) {
  return (uint32_t(b[at]) << 24) | (uint32_t(b[at + 1]) << 16) | (uint32_t(b[at + 2]) << 8) | b[at + 3];
}

// Collects the video frames and skips sound. A file that doesn't open is recorded as a failure and
// gives an empty list.
std::vector<Bytes> readVideo(const std::string& path) {
  std::vector<Bytes> out;
  Mp4Reader* r = nullptr;
  EXPECT_EQ(MP4_CreateReader(&r, path.c_str()), 0);
  if (!r) return out;
  Mp4Frame f;
  while (MP4_ReadFrame(r, &f) == 0)
    if (f.magic == 0x46565848) out.emplace_back(f.data, f.data + f.length);
  MP4_DestroyReader(r);
  return out;
}

// Files written before every NAL unit got its own length hold one length for the whole frame, with
// the frame's further start codes inside. The reader gives the same frames for both.
TEST(Mp4Reader, ReadsOlderSingleLengthFiles) {
  Source s = makeSource("old", 4, 10, "-x264-params slices=3", 0);
  const std::string path = scratch("new.mp4");
  writeMp4(path, s);
  Bytes file = zo::test::readFile(path);
  // The video track is the first: its stsz and stco give each sample's size and place.
  const auto find = [&](const char* type) {
    // A box starts with its 4-byte size and then its type, so the search begins at 4 and returns
    // the place of the size. 0 can mean "not found" because neither box wanted here is the first
    // in the file.
    for (size_t i = 4; i + 4 < file.size(); ++i)
      if (std::memcmp(&file[i], type, 4) == 0) return i - 4;
    return size_t(0);
  };
  const size_t stsz = find("stsz"), stco = find("stco");
  ASSERT_NE(stsz, 0u);
  ASSERT_NE(stco, 0u);
  // In stsz the count is at 16 and the sizes start at 20; in stco the places start at 16. stco
  // lists chunks, so using the sample number as its index relies on the writer giving each video
  // sample a chunk of its own.
  const uint32_t n = be32(file, stsz + 16);
  ASSERT_EQ(n, 10u);
  for (uint32_t i = 0; i < n; ++i) {
    const uint32_t size = be32(file, stsz + 20 + 4 * i), off = be32(file, stco + 16 + 4 * i);
    // Every inner length becomes a start code; the first length covers the whole sample.
    size_t pos = off;
    int units = 0;
    // A length and a start code both take four bytes, so the swap is made in place and no size or
    // offset in the index has to change. `len` is read before it is overwritten, as it leads to
    // the next unit.
    while (pos + 4 <= off + size) {
      const uint32_t len = be32(file, pos);
      if (units++ > 0) {
        file[pos] = file[pos + 1] = file[pos + 2] = 0;
        file[pos + 3] = 1;
      }
      pos += 4 + len;
    }
    EXPECT_EQ(units, 3) << "three slices per frame";
    // The outer length doesn't count itself: three units of 100 bytes make a sample of 312 and a
    // length of 308.
    const uint32_t whole = size - 4;
    file[off] = uint8_t(whole >> 24);
    file[off + 1] = uint8_t(whole >> 16);
    file[off + 2] = uint8_t(whole >> 8);
    file[off + 3] = uint8_t(whole);
  }
  const std::string old = scratch("old.mp4");
  zo::test::writeFile(old, file);
  EXPECT_EQ(readVideo(old), readVideo(path));
}

// Files from other writers count time in their own units. A rate that is not a whole number of
// milliseconds a picture keeps its pace, and a time table shorter than the track (cut off, or
// written short) still steps every picture by the table's last duration, instead of 0.
TEST(Mp4Reader, PicturesKeepTheFilesPace) {
  struct Case {
    const char* name;
    const char* rate;
    uint32_t unitsPerPicture;  // in the file's 1/timescale
    uint32_t timescale;
    uint32_t cutFromTable;  // pictures taken off the time table's one entry
  } cases[] = {
      {"ntsc", "30000/1001", 1001, 30000, 0},
      {"pal", "25", 512, 12800, 0},
      {"ntsc_short_table", "30000/1001", 1001, 30000, 40},
  };
  constexpr uint32_t kPictures = 300;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = scratch(std::string("pace_") + c.name + ".mp4");
    // -bf 0 turns off B-frames, so pictures are stored in the order they are shown.
    ASSERT_EQ(
        run(std::string("ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=160x120:rate=") + c.rate +
            " -frames:v " + std::to_string(kPictures) + " -c:v libx264 -bf 0 -g 30 '" + path + "'"),
        0);
    std::string probed;
    run("ffprobe -v error -select_streams v -show_entries stream=time_base,duration_ts -of csv=p=0 '" + path +
            "'",
        &probed);
    // Makes sure that ffmpeg chose the units the case assumes, for example 1/30000 with 300 * 1001
    // = 300300 in all; otherwise the stamps expected below would be wrong.
    ASSERT_EQ(probed, "1/" + std::to_string(c.timescale) + "," +
                          std::to_string(uint64_t(kPictures) * c.unitsPerPicture) + "\n");
    if (c.cutFromTable) {
      Bytes file = zo::test::readFile(path);
      size_t stts = 0;
      for (size_t i = 4; i + 4 < file.size() && !stts; ++i)
        if (std::memcmp(&file[i], "stts", 4) == 0) stts = i - 4;
      ASSERT_NE(stts, 0u);
      // In stts the number of entries is at 12 and the first entry's picture count at 16. With a
      // single entry, lowering that count is enough to make the table short.
      ASSERT_EQ(be32(file, stts + 12), 1u) << "one entry for a steady rate";
      ASSERT_EQ(be32(file, stts + 16), kPictures);
      // 300 - 40 leaves 260 pictures in the table, stored as 00 00 01 04; pictures 261 to 300 have
      // no entry and must keep the last step.
      const uint32_t shortCount = kPictures - c.cutFromTable;
      for (int k = 0; k < 4; ++k) file[stts + 16 + k] = uint8_t(shortCount >> (24 - 8 * k));
      ASSERT_TRUE(zo::test::writeFile(path, file));
    }
    Mp4Reader* r = nullptr;
    ASSERT_EQ(MP4_CreateReader(&r, path.c_str()), 0);
    Mp4Frame f;
    uint32_t pictures = 0;
    int64_t last = 0;
    int rc;
    while ((rc = MP4_ReadFrame(r, &f)) == 0) {
      ++pictures;
      // The stamp is rounded down from the running total, not summed from rounded steps: at
      // 30000/1001 the first three are 33, 66 and 100, where adding 33 each time would drift
      // behind.
      const int64_t expect = int64_t(uint64_t(pictures) * c.unitsPerPicture * 1000 / c.timescale);
      ASSERT_EQ(f.timestamp, expect) << "picture " << pictures;
      // The durations must add up to the stamps, so at that rate they vary between 33 and 34 ms.
      ASSERT_EQ(f.timestamp - last, int64_t(f.duration));
      last = f.timestamp;
    }
    EXPECT_EQ(rc, MP4_ERR_END);
    EXPECT_EQ(pictures, kPictures);
    MP4_DestroyReader(r);
  }
}

// The command-line muxer makes the same kind of file, and dump lists its frames.
TEST(Mp4Writer, CliMuxAndDump) {
  const std::string es = zo::test::makeVideo("cli.h264", 4, 320, 240, 25, 25);
  const std::string alaw = scratch("cli.alaw");
  ASSERT_EQ(run("ffmpeg -nostdin -v error -y -f lavfi -i sine=frequency=500:sample_rate=8000:duration=1 -c:a "
                "pcm_alaw -f alaw '" +
                alaw + "'"),
            0);
  const std::string out = scratch("cli.mp4");
  ASSERT_EQ(run(zo::test::cliBin() + " mux --video '" + es + "' --alaw '" + alaw + "' --fps 25 --out '" +
                out + "'"),
            0);
  std::string dump;
  ASSERT_EQ(run(zo::test::cliBin() + " dump '" + out + "'", &dump), 0);
  // Each dump line holds a type, a stamp and a size. K counts key frames, V other pictures, and
  // any other type is taken as sound.
  int k = 0, v = 0, a = 0;
  std::istringstream is(dump);
  std::string type;
  long long ts, size;
  while (is >> type >> ts >> size) (type == "K" ? k : type == "V" ? v : a)++;
  EXPECT_EQ(k, 1);
  EXPECT_EQ(v, 24);
  EXPECT_GT(a, 4);
  EXPECT_EQ(probe(out, "stream=codec_name"), "h264\naac\n");
}

TEST(Mp4Reader, RefusesBrokenFiles) {
  struct Case {
    const char* name;
    Bytes data;
    int rc;
  } cases[] = {
      {"empty", {}, MP4_ERR_FORMAT},
      {"big ftyp",
       [] {
         // One well-formed ftyp box that fills all 200 bytes, so the walk ends without an index.
         // The other cases are a box that claims 256 bytes in a file of 10, a size of 4 that is
         // less than the 8-byte box header, and media data alone.
         Bytes b(200, 0);
         b[3] = 200;
         std::memcpy(&b[4], "ftyp", 4);
         return b;
       }(),
       MP4_ERR_FORMAT},
      {"box past end", {0, 0, 1, 0, 'm', 'o', 'o', 'v', 0, 0}, MP4_ERR_FORMAT},
      {"tiny box", {0, 0, 0, 4, 'f', 'r', 'e', 'e'}, MP4_ERR_FORMAT},
      {"mdat only", {0, 0, 0, 12, 'm', 'd', 'a', 't', 1, 2, 3, 4}, MP4_ERR_FORMAT},
  };
  for (const Case& c : cases) {
    const std::string path = scratch("broken.mp4");
    zo::test::writeFile(path, c.data);
    // Starts as a bogus non-null pointer to prove that a failed create sets it to null, so a
    // caller can't go on with a stale handle.
    Mp4Reader* r = reinterpret_cast<Mp4Reader*>(1);
    EXPECT_EQ(MP4_CreateReader(&r, path.c_str()), c.rc) << c.name;
    EXPECT_EQ(r, nullptr) << c.name;
  }
  Mp4Reader* r = nullptr;
  // A path that can't be opened has its own code, apart from a file that opens but can't be
  // parsed.
  EXPECT_EQ(MP4_CreateReader(&r, "/nonexistent/x.mp4"), MP4_ERR_OPEN);
}

}  // namespace
