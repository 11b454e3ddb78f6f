// The download writer on its own: channel-5 packets built here go in, the local file comes out.
// AVI and raw files keep every payload byte (the last part's too); the MP4 conversion gathers key
// frames from their units, decodes sound, and bounds what it gathers; foreign data fails cleanly.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "sdk/control/ZoCameraDownload.h"
#include "sdk/control/ZoFraming.h"
#include "sdk/data/ZoAnnexB.h"
#include "tests/sdk/camera/file_util.h"

namespace {

using testfiles::readFile;
using testfiles::shell;
using testfiles::shellWord;

std::string freshDir(const std::string& name) {
  std::string dir = ::testing::TempDir() + "/" + name;
  std::system(("rm -rf '" + dir + "' && mkdir -p '" + dir + "'").c_str());
  return dir;
}

ZoDownloadResp resp(uint8_t kind, uint8_t codec = 4, uint8_t sound = 0, uint32_t mib = 1) {
  uint8_t b[16] = {};
  zoStore32(b, mib);
  b[8] = sound;
  b[12] = kind;
  b[13] = codec;
  return ZoDownloadResp::decode(b);
}

std::vector<uint8_t> packet(uint8_t part, const std::vector<uint8_t>& payload,
                            uint32_t magic = kZoDownloadMagic) {
  std::vector<uint8_t> p(kZoDownloadHeaderSize);
  ZoDownloadHeader h;
  h.magic = magic;
  h.length = uint32_t(payload.size());
  h.partType = part;
  h.encode(p.data());
  p.insert(p.end(), payload.begin(), payload.end());
  return p;
}

// The 16 stream-information bytes of a description packet: codec, width, height, frame rate.
std::vector<uint8_t> info(uint32_t w = 640, uint32_t h = 360) {
  std::vector<uint8_t> i(16);
  zoStore32(i.data(), 4);
  zoStore32(i.data() + 4, w);
  zoStore32(i.data() + 8, h);
  zoStore32(i.data() + 12, 25);
  return i;
}

std::vector<uint8_t> frame(uint32_t magic, uint32_t ts, uint32_t key, const std::vector<uint8_t>& payload) {
  std::vector<uint8_t> f(kZoFrameHeaderSize);
  ZoFrameHeader h;
  h.magic = magic;
  h.length = uint32_t(payload.size());
  h.timestamp = ts;
  h.keyFrame = key;
  h.encode(f.data());
  f.insert(f.end(), payload.begin(), payload.end());
  return f;
}

ZoDownloadStep feed(ZoDownloadWriter& w, const std::vector<uint8_t>& p) {
  return w.packet(p.data(), int(p.size()));
}

TEST(DownloadResp, TotalCountsZeroAsOneMiBAndRefusesWhatTheReportsCannotCarry) {
  struct Case {
    uint32_t mib;
    int64_t total;
  } cases[] = {{0, 1048576}, {1, 1048576},     {3, 3 * 1048576}, {2047, int64_t(2047) * 1048576},
               {2048, -1},   {0xFFFFFFFFu, -1}};
  for (const Case& c : cases) EXPECT_EQ(resp(0, 4, 0, c.mib).total(), c.total) << c.mib;
}

TEST(DownloadWriter, OutputNamesFollowKindCodecAndFormAndStayInTheFolder) {
  EXPECT_EQ(ZoDownloadWriter::outputPath("/d", "f", resp(1), false), "/d/f.avi");
  EXPECT_EQ(ZoDownloadWriter::outputPath("/d/", "f", resp(0, 5), true), "/d/f.h265");
  EXPECT_EQ(ZoDownloadWriter::outputPath("/d", "f", resp(0, 4), true), "/d/f.h264");
  EXPECT_EQ(ZoDownloadWriter::outputPath("/d", "f", resp(0, 5), false), "/d/f.mp4");
  for (const char* bad : {"", ".", "..", "../x", "a/b"})
    EXPECT_EQ(ZoDownloadWriter::outputPath("/d", bad, resp(0), false), "") << bad;
  EXPECT_EQ(ZoDownloadWriter::outputPath("/d", "f", resp(2), false), "");
}

TEST(DownloadWriter, AviKeepsEveryPayloadIncludingTheLastPartsAndNeverOverwrites) {
  std::string dir = freshDir("down_writer_avi");
  std::string path = dir + "/rec.avi";
  ZoDownloadWriter w(resp(1), false, 1);
  ASSERT_TRUE(w.open(path));
  EXPECT_EQ(feed(w, packet(kZoDownloadPartData, {9, 9})), ZoDownloadStep::Ignored);  // before the description
  EXPECT_EQ(feed(w, packet(kZoDownloadPartDescription, {'R', 'I', 'F', 'F'})), ZoDownloadStep::Progress);
  EXPECT_EQ(feed(w, packet(kZoDownloadPartData, {1, 2, 3})), ZoDownloadStep::Progress);
  EXPECT_EQ(feed(w, packet(kZoDownloadPartLast, {4, 5})), ZoDownloadStep::Done);
  w.finish();
  EXPECT_EQ(readFile(path), (std::vector<uint8_t>{'R', 'I', 'F', 'F', 1, 2, 3, 4, 5}));
  EXPECT_EQ(w.bytesSoFar(), 9);
  // A second download to the same name fails instead of truncating the first.
  ZoDownloadWriter again(resp(1), false, 1);
  EXPECT_FALSE(again.open(path));
  EXPECT_EQ(readFile(path).size(), 9u);
}

TEST(DownloadWriter, RawH265KeepsTheStreamInformationAndTheStream) {
  std::string dir = freshDir("down_writer_raw");
  ZoDownloadResp r = resp(0, 5);
  std::string path = ZoDownloadWriter::outputPath(dir, "clip", r, true);
  ZoDownloadWriter w(r, true, 1);
  ASSERT_TRUE(w.open(path));
  std::vector<uint8_t> desc = info();
  desc.insert(desc.end(), {0xAA, 0xBB});
  EXPECT_EQ(feed(w, packet(kZoDownloadPartDescription, desc)), ZoDownloadStep::Progress);
  EXPECT_EQ(feed(w, packet(kZoDownloadPartLast, {0xCC})), ZoDownloadStep::Done);
  w.finish();
  std::vector<uint8_t> expect = info();
  expect.insert(expect.end(), {0xAA, 0xBB, 0xCC});
  EXPECT_EQ(path.substr(path.size() - 5), ".h265");
  EXPECT_EQ(readFile(path), expect);
}

// NAL units of the first access units of a short H.264 clip made by ffmpeg.
struct Clip {
  std::vector<std::vector<uint8_t>> units;  // with 4-byte start codes
  std::vector<int> types;
  std::vector<size_t> unitsPerPicture;
};

bool makeClip(const std::string& dir, Clip* clip) {
  std::string path = dir + "/clip.h264";
  if (!testfiles::makeH264Clip(path, 1, "320x240")) return false;
  std::vector<std::vector<uint8_t>> aus;
  if (!ZoReadAccessUnits(path.c_str(), 4, &aus)) return false;
  for (auto& au : aus) {
    size_t n = 0;
    for (const ZoNalUnit& u : ZoSplitNalUnits(au.data(), au.size())) {
      std::vector<uint8_t> unit(4 + u.size);
      unit[3] = 1;
      std::copy(au.begin() + long(u.start), au.begin() + long(u.start + u.size), unit.begin() + 4);
      clip->types.push_back(ZoNalType(au.data() + u.start, u.size, 4));
      clip->units.push_back(std::move(unit));
      ++n;
    }
    clip->unitsPerPicture.push_back(n);
  }
  return true;
}

// The packets of a download of `clip` for the MP4 conversion: the description, then the stream cut
// into packets of 1000 bytes, so that frames cross packet borders. The stream: an IDR unit with
// nothing gathered (dropped), then the clip unit by unit, with a sound frame of each accepted
// length and one of 162 bytes (dropped), and the end frame.
std::vector<std::vector<uint8_t>> mp4Packets(const Clip& clip) {
  std::vector<uint8_t> stream;
  auto add = [&](const std::vector<uint8_t>& f) { stream.insert(stream.end(), f.begin(), f.end()); };
  size_t unit = 0;
  uint32_t ts = 0;
  for (size_t pic = 0; pic < clip.unitsPerPicture.size(); ++pic, ts += 40) {
    bool key = false;
    for (size_t k = 0; k < clip.unitsPerPicture[pic]; ++k) key |= clip.types[unit + k] == 5;
    if (pic == 0) {
      for (size_t k = 0; k < clip.unitsPerPicture[0]; ++k)
        if (clip.types[k] == 5) add(frame(kZoFrameMagicVideo, 0, 1, clip.units[k]));
    }
    for (size_t k = 0; k < clip.unitsPerPicture[pic]; ++k, ++unit)
      add(frame(kZoFrameMagicVideo, ts, key ? 1 : 2, clip.units[unit]));
    add(frame(kZoFrameMagicAudio, ts, 0, std::vector<uint8_t>(pic % 2 ? 160 : 164, 0xD5)));
    add(frame(kZoFrameMagicAudio, ts + 20, 0, std::vector<uint8_t>(pic == 3 ? 162 : 160, 0xD5)));
  }
  add(frame(0x49465848u, ts, 0, {}));
  std::vector<std::vector<uint8_t>> packets = {packet(kZoDownloadPartDescription, info(320, 240))};
  for (size_t at = 0; at < stream.size(); at += 1000) {
    size_t n = std::min<size_t>(1000, stream.size() - at);
    bool last = at + n == stream.size();
    std::vector<uint8_t> part(stream.begin() + long(at), stream.begin() + long(at + n));
    packets.push_back(packet(last ? kZoDownloadPartLast : kZoDownloadPartData, part));
  }
  return packets;
}

TEST(DownloadWriter, Mp4GathersKeyFrameUnitsDecodesSoundAndReadsBackWithFfprobe) {
  std::string dir = freshDir("down_writer_mp4");
  Clip clip;
  if (!makeClip(dir, &clip)) GTEST_SKIP() << "ffmpeg with an H.264 encoder is needed";
  std::string path = dir + "/out.mp4";
  ZoDownloadWriter w(resp(0), false, 1);
  ASSERT_TRUE(w.open(path));
  const auto packets = mp4Packets(clip);
  for (size_t i = 0; i < packets.size(); ++i)
    EXPECT_EQ(feed(w, packets[i]), i + 1 == packets.size() ? ZoDownloadStep::Done : ZoDownloadStep::Progress);
  EXPECT_TRUE(w.finish());
  ZoDownloadWriter::Counts c = w.counts();
  EXPECT_EQ(c.keyFrames, 1u);  // one key frame from SPS, PPS (SEI) and IDR
  EXPECT_EQ(c.frames, clip.unitsPerPicture.size() - 1);
  EXPECT_EQ(c.soundBlocks, 2 * clip.unitsPerPicture.size() - 1);
  EXPECT_EQ(c.dropped, 2u);  // the lone IDR and the 162-byte sound frame
  EXPECT_EQ(shell("ffprobe -v error -show_entries stream=codec_name -of csv=p=0 " + shellWord(path)),
            "h264\naac");
  EXPECT_EQ(shell("ffprobe -v error -count_frames -select_streams v -show_entries stream=nb_read_frames -of "
                  "csv=p=0 " +
                  shellWord(path)),
            std::to_string(clip.unitsPerPicture.size()));
  EXPECT_EQ(shell("ffmpeg -v error -i " + shellWord(path) + " -f null - 2>&1"), "");
}

// The disk fills up during an MP4 conversion, wherever it does: at the index (the file's end), in
// the middle, or at the key frame that starts the file. The download fails (state 3) instead of
// being reported complete with a file that cannot be played or has lost its pictures.
TEST(DownloadWriter, Mp4WithoutRoomFailsInsteadOfEndingComplete) {
  std::string dir = freshDir("down_writer_mp4_full");
  Clip clip;
  if (!makeClip(dir, &clip)) GTEST_SKIP() << "ffmpeg with an H.264 encoder is needed";
  const auto packets = mp4Packets(clip);
  const auto convert = [&](const std::string& path, rlim_t limit, bool* ended) {
    ZoDownloadWriter w(resp(0), false, 1);
    EXPECT_TRUE(w.open(path));
    testfiles::FileSizeLimit full(limit);
    ZoDownloadStep step = ZoDownloadStep::Progress;
    for (size_t i = 0; i < packets.size() && step == ZoDownloadStep::Progress; ++i)
      step = feed(w, packets[i]);
    *ended = w.finish();
    return step;
  };
  bool ended = false;
  ASSERT_EQ(convert(dir + "/whole.mp4", RLIM_INFINITY, &ended), ZoDownloadStep::Done);
  ASSERT_TRUE(ended);
  const auto size = rlim_t(readFile(dir + "/whole.mp4").size());
  struct Case {
    const char* name;
    rlim_t limit;
    ZoDownloadStep step;  // what the stream comes to; a stream that is whole then fails at its end
  } cases[] = {{"the index", size - 16, ZoDownloadStep::Done},
               {"the middle", size / 2, ZoDownloadStep::SetupFailed},
               {"the first key frame", 1024, ZoDownloadStep::SetupFailed}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(convert(dir + "/" + c.name + ".mp4", c.limit, &ended), c.step);
    if (c.step == ZoDownloadStep::Done) {
      EXPECT_FALSE(ended);
    }
  }
}

TEST(DownloadWriter, SoundFramesOfTheAnnouncedTypeAndLengthBecomeBlocks) {
  std::string dir = freshDir("down_writer_sound");
  struct Case {
    uint8_t soundType;
    int length;
    bool taken;
  } cases[] = {{0, 160, true}, {0, 164, true}, {0, 162, false}, {0, 40, false}, {1, 40, true},
               {1, 44, true},  {1, 39, false}, {1, 160, false}, {2, 160, false}};
  int i = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.soundType) + "/" + std::to_string(c.length));
    ZoDownloadWriter w(resp(0, 4, c.soundType), false, 1);
    ASSERT_TRUE(w.open(dir + "/" + std::to_string(i++) + ".mp4"));
    ASSERT_EQ(feed(w, packet(kZoDownloadPartDescription, info())), ZoDownloadStep::Progress);
    std::vector<uint8_t> one = frame(kZoFrameMagicAudio, 0, 0, std::vector<uint8_t>(size_t(c.length), 0x55));
    std::vector<uint8_t> f = one;
    f.insert(f.end(), one.begin(), one.end());  // two of them
    ASSERT_EQ(feed(w, packet(kZoDownloadPartLast, f)), ZoDownloadStep::Done);
    EXPECT_EQ(w.counts().soundBlocks, c.taken ? 2u : 0u);
    EXPECT_EQ(w.counts().dropped, c.taken ? 0u : 2u);
  }
}

TEST(DownloadWriter, ForeignDataFailsTheDownloadInsteadOfWaitingOrOverrunning) {
  std::string dir = freshDir("down_writer_bad");
  struct Case {
    const char* name;
    std::vector<uint8_t> description;
    std::vector<uint8_t> data;
  };
  std::vector<uint8_t> tooLong(kZoFrameHeaderSize);
  ZoFrameHeader h;
  h.length = uint32_t(ZoDownloadWriter::kMaxFrameBytes) + 1;
  h.encode(tooLong.data());
  std::vector<uint8_t> huge(kZoFrameHeaderSize);
  h.length = 0xFFFFFFFFu;
  h.encode(huge.data());
  Case cases[] = {
      {"short description", std::vector<uint8_t>(10), {}},
      {"zero width", info(0, 360), {}},
      {"huge height", info(640, 100000), {}},
      {"foreign frame magic", info(), frame(0x12345678u, 0, 1, {1, 2, 3})},
      {"frame longer than any picture", info(), tooLong},
      {"length 0xFFFFFFFF", info(), huge},
  };
  int i = 0;
  for (const Case& c : cases) {
    ZoDownloadWriter w(resp(0), false, 1);
    ASSERT_TRUE(w.open(dir + "/" + std::to_string(i++) + ".mp4")) << c.name;
    ZoDownloadStep s = feed(w, packet(kZoDownloadPartDescription, c.description));
    if (s == ZoDownloadStep::Progress) s = feed(w, packet(kZoDownloadPartLast, c.data));
    EXPECT_EQ(s, ZoDownloadStep::DataFailed) << c.name;
  }
}

TEST(DownloadWriter, ParameterUnitsWithoutAPictureNeverGrowPastOneFrame) {
  std::string dir = freshDir("down_writer_sei");
  ZoDownloadWriter w(resp(0), false, 1);
  ASSERT_TRUE(w.open(dir + "/sei.mp4"));
  ASSERT_EQ(feed(w, packet(kZoDownloadPartDescription, info())), ZoDownloadStep::Progress);
  // 3 MiB of SEI units (key word 1) and never an IDR: converted as they come, nothing written.
  std::vector<uint8_t> sei(60000, 0x11);
  sei[0] = 0, sei[1] = 0, sei[2] = 0, sei[3] = 1, sei[4] = 6;
  std::vector<uint8_t> f = frame(kZoFrameMagicVideo, 0, 1, sei);
  for (int k = 0; k < 52; ++k) EXPECT_EQ(feed(w, packet(kZoDownloadPartData, f)), ZoDownloadStep::Progress);
  EXPECT_EQ(feed(w, packet(kZoDownloadPartLast, frame(0x49465848u, 0, 0, {}))), ZoDownloadStep::Done);
  EXPECT_EQ(w.counts().keyFrames, 0u);
  EXPECT_GT(w.counts().dropped, 0u);
}

}  // namespace
