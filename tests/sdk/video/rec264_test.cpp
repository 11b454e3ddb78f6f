#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "sdk/control/ZoFraming.h"
#include "sdk/data/ZoAnnexB.h"
#include "sdk/video/zo_rec_264.h"
#include "sdk/video/zo_rec_file.h"
#include "tests/sdk/data/media_test_util.h"

namespace {

using zo::test::run;
using zo::test::scratch;
using Bytes = std::vector<uint8_t>;

struct Written {
  Bytes data;
  uint32_t ts, magic, key;
};

// Writes frames through the writer and returns what went in.
std::vector<Written> writeFile(const std::string& path, const std::vector<Written>& frames,
                               uint32_t width = 320) {
  H264Writer* w = nullptr;
  EXPECT_EQ(H264_CreateWriter(&w, path.c_str()), 0);
  Rec264Header h;
  h.magic = REC264_MAGIC_H264;
  h.width = width;
  h.height = 240;
  EXPECT_EQ(H264_SetFileHeader(w, h), 0);
  EXPECT_EQ(H264_BeginWriting(w), 0);
  EXPECT_EQ(H264_SetFileHeader(w, h), REC264_ERR_PARAM) << "header is fixed once begun";
  for (const Written& f : frames)
    EXPECT_EQ(H264_WriteFrame(w, f.data.data(), uint32_t(f.data.size()), f.ts, f.magic, f.key), 0);
  EXPECT_EQ(H264_WriteIndexHead(w), 0);
  EXPECT_EQ(H264_EndWriting(w), 0);
  EXPECT_EQ(H264_DestroyWriter(w), 0);
  return frames;
}

std::vector<Written> readAll(const std::string& path, int* skipped = nullptr) {
  H264Reader* r = nullptr;
  EXPECT_EQ(H264_CreateReader(&r, path.c_str(), 0), 0);
  std::vector<Written> out;
  if (!r) return out;
  H264Frame f;
  int rc;
  while ((rc = H264_ReadFrame(r, &f, 0)) != REC264_END) {
    if (rc == REC264_SKIPPED) {
      if (skipped) ++*skipped;
      continue;
    }
    EXPECT_EQ(rc, 0);
    if (f.magic != kZoFrameMagicVideo && f.magic != kZoFrameMagicAudio) continue;
    out.push_back(Written{Bytes(f.data, f.data + f.length), uint32_t(f.timestamp), f.magic, f.keyFlag});
  }
  H264_DestroyReader(r, 0);
  return out;
}

bool same(const std::vector<Written>& a, const std::vector<Written>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i].data != b[i].data || a[i].ts != b[i].ts || a[i].magic != b[i].magic || a[i].key != b[i].key)
      return false;
  return true;
}

std::vector<Written> syntheticFrames(int n, size_t size, uint32_t base = 1000) {
  std::vector<Written> frames;
  for (int i = 0; i < n; ++i) {
    Bytes d(size + size_t(i % 7), uint8_t(i));
    frames.push_back(Written{d, base + uint32_t(i * 40), kZoFrameMagicVideo, uint32_t(i % 25 == 0)});
    frames.push_back(Written{Bytes(160, uint8_t(0xD5)), base + uint32_t(i * 40), kZoFrameMagicAudio, 0});
  }
  return frames;
}

// The CLI muxes a real stream with sound; our reader returns every frame exactly as written.
TEST(Rec264, MuxAndReadBack) {
  const std::string es = zo::test::makeVideo("r264.h264", 4, 320, 240, 50, 25);
  ASSERT_FALSE(es.empty());
  const std::string alaw = scratch("r264.alaw");
  ASSERT_EQ(run("ffmpeg -nostdin -v error -y -f lavfi -i sine=frequency=500:sample_rate=8000:duration=2 -c:a "
                "pcm_alaw -f alaw '" +
                alaw + "'"),
            0);
  const std::string out = scratch("r264.264");
  ASSERT_EQ(run(zo::test::cliBin() + " mux --video '" + es + "' --alaw '" + alaw + "' --fps 25 --out '" +
                out + "'"),
            0);
  std::vector<Bytes> aus;
  ASSERT_TRUE(ZoReadAccessUnits(es.c_str(), 4, &aus));
  const Bytes sound = zo::test::readFile(alaw);
  auto frames = readAll(out);
  size_t v = 0, a = 0;
  for (const Written& f : frames) {
    if (f.magic == kZoFrameMagicVideo) {
      ASSERT_LT(v, aus.size());
      EXPECT_EQ(f.data, aus[v]) << v;
      EXPECT_EQ(f.ts, v * 40);
      EXPECT_EQ(f.key, v % 25 == 0 ? 1u : 0u) << v;
      ++v;
    } else {
      EXPECT_EQ(f.data, Bytes(sound.begin() + long(a * 160), sound.begin() + long(a * 160 + 160)));
      ++a;
    }
  }
  EXPECT_EQ(v, 50u);
  EXPECT_EQ(a, 100u);
  int w = 0, h = 0, dur = 0, at = -1, vt = 0;
  ASSERT_EQ(H264_Get_Stream_Info(out.c_str(), &w, &h, &dur, nullptr, &at, &vt), 0);
  EXPECT_EQ(w, 320);
  EXPECT_EQ(h, 240);
  EXPECT_EQ(dur, 1);  // 49 frames of 40 ms
  EXPECT_EQ(at, 0);
  EXPECT_EQ(vt, 4);
  std::string dump;
  ASSERT_EQ(run(zo::test::cliBin() + " dump '" + out + "'", &dump), 0);
  EXPECT_EQ(dump.substr(0, dump.find('\n')), "K 0 " + std::to_string(aus[0].size()));
}

TEST(Rec264, SeekByIndex) {
  const std::string path = scratch("seek.264");
  writeFile(path, syntheticFrames(250, 300));  // key frames every second, 10 s
  H264Reader* r = nullptr;
  ASSERT_EQ(H264_CreateReader(&r, path.c_str(), 0), 0);
  uint32_t dur = 0;
  H264_GetDurationMs(r, &dur);
  EXPECT_EQ(dur, 249u * 40);
  struct Case {
    int second;
    uint32_t firstVideoTs;
  } cases[] = {{0, 1000}, {3, 4000}, {5, 6000}, {9, 10000}, {100, 10000}};
  for (const Case& c : cases) {
    ASSERT_EQ(H264_SeekFrame(r, c.second), 0);
    H264Frame f;
    ASSERT_EQ(H264_ReadFrame(r, &f, 0), 0);
    EXPECT_EQ(f.magic, kZoFrameMagicVideo);
    EXPECT_EQ(f.keyFlag, 1u);
    EXPECT_EQ(uint32_t(f.timestamp), c.firstVideoTs) << c.second;
  }
  int pct = -1;
  EXPECT_EQ(H264_GetReadProgress(r, &pct), 0);
  EXPECT_GT(pct, 0);
  H264_DestroyReader(r, 0);
}

// The camera's stamps are 32-bit milliseconds that start again from 0: a file whose stamps do so
// halfway is still 10 s long, and a seek still lands on the key frame of the second asked for.
TEST(Rec264, StampsAcrossTheCamerasClockWrap) {
  const uint32_t base = 0u - 5000u;  // 5 s before the wrap
  const std::string path = scratch("wrap.264");
  writeFile(path, syntheticFrames(250, 300, base));
  H264Reader* r = nullptr;
  ASSERT_EQ(H264_CreateReader(&r, path.c_str(), 0), 0);
  uint32_t dur = 0;
  H264_GetDurationMs(r, &dur);
  EXPECT_EQ(dur, 249u * 40);
  for (int second : {0, 3, 5, 9}) {  // before, at and after the wrap
    ASSERT_EQ(H264_SeekFrame(r, second), 0);
    H264Frame f;
    ASSERT_EQ(H264_ReadFrame(r, &f, 0), 0);
    EXPECT_EQ(f.keyFlag, 1u);
    EXPECT_EQ(uint32_t(f.timestamp), base + uint32_t(second) * 1000u) << second;
  }
  H264_DestroyReader(r, 0);
}

TEST(Rec264, FilesWithoutIndexAndShortFiles) {
  // Frames but no index (a recording that never ended): played in full, duration 0.
  const std::string path = scratch("noindex.264");
  auto frames = writeFile(path, syntheticFrames(300, 1000));
  Bytes file = zo::test::readFile(path);
  file.resize(file.size() - REC264_INDEX_BYTES);
  ASSERT_GT(file.size(), size_t(REC264_INDEX_BYTES));
  zo::test::writeFile(path, file);
  EXPECT_TRUE(same(readAll(path), frames));
  int dur = -1;
  ASSERT_EQ(H264_Get_Stream_Info(path.c_str(), nullptr, nullptr, &dur, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(dur, 0);
  // Shorter than an index: refused.
  zo::test::writeFile(scratch("short.264"), Bytes(100000, 0));
  H264Reader* r = nullptr;
  EXPECT_EQ(H264_CreateReader(&r, scratch("short.264").c_str(), 0), REC264_ERR_READ);
  EXPECT_EQ(r, nullptr);
  EXPECT_EQ(H264_CreateReader(&r, "/nonexistent/x.264", 0), REC264_ERR_OPEN);
  // Header magic decides the video type.
  Bytes hdr(REC264_INDEX_BYTES + 16, 0);
  zo::test::writeFile(scratch("h265.264"), hdr);
  int vt = 0;
  ASSERT_EQ(
      H264_Get_Stream_Info(scratch("h265.264").c_str(), nullptr, nullptr, nullptr, nullptr, nullptr, &vt), 0);
  EXPECT_EQ(vt, 5);
}

// Width 640: a 409,600-byte buffer, 16 bytes of it kept free in front of each frame. The largest
// frame that fits is read; one byte more is passed over and reading goes on after it.
TEST(Rec264, OversizedFrameIsSkipped) {
  const std::string path = scratch("big.264");
  std::vector<Written> frames = {
      {Bytes(409584, 1), 0, kZoFrameMagicVideo, 1},
      {Bytes(409585, 2), 40, kZoFrameMagicVideo, 0},
      {Bytes(100, 3), 80, kZoFrameMagicVideo, 0},
  };
  writeFile(path, frames, 640);
  int skipped = 0;
  auto got = readAll(path, &skipped);
  EXPECT_EQ(skipped, 1);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].data, frames[0].data);
  EXPECT_EQ(got[1].data, frames[2].data);
}

// Lengths in the file are not trusted.
TEST(Rec264, CorruptLengths) {
  const std::string path = scratch("corrupt.264");
  auto frames = writeFile(path, syntheticFrames(20, 200));
  Bytes file = zo::test::readFile(path);
  // The second frame header's length field says 4 GiB - 1.
  const size_t second = 16 + 16 + frames[0].data.size();
  file[second + 4] = file[second + 5] = file[second + 6] = file[second + 7] = 0xFF;
  zo::test::writeFile(path, file);
  auto got = readAll(path);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].data, frames[0].data);
}

// A raw download as the camera sends it: the 16-byte stream description {codec, width, height,
// frame rate}, then frames (parameter sets and pictures one per frame, sound between them), and
// at the end the record that closes the stream. No index trailer.
struct Download {
  Bytes file;
  std::vector<Written> frames;  // video and sound, in file order
  std::vector<size_t> offsets;  // of each frame's header
};

Download rawDownload(uint32_t codec, int seconds, size_t pictureBytes) {
  Download d;
  d.file.resize(16);
  zo::rec::putLe32(d.file.data(), codec);
  zo::rec::putLe32(d.file.data() + 4, 640);
  zo::rec::putLe32(d.file.data() + 8, 360);
  zo::rec::putLe32(d.file.data() + 12, 25);
  auto add = [&](Bytes data, uint32_t ts, uint32_t magic, uint32_t key) {
    d.offsets.push_back(d.file.size());
    uint8_t h[16];
    ZoFrameHeader{magic, uint32_t(data.size()), ts, key}.encode(h);
    d.file.insert(d.file.end(), h, h + 16);
    d.file.insert(d.file.end(), data.begin(), data.end());
    if (magic == kZoFrameMagicVideo || magic == kZoFrameMagicAudio)
      d.frames.push_back(Written{data, ts, magic, key});
  };
  const uint32_t start = 5'000'000;
  for (int i = 0; i < seconds * 25; ++i) {
    const uint32_t ts = start + uint32_t(i) * 40;
    if (i % 25 == 0) {
      add(Bytes{0, 0, 0, 1, 0x67, uint8_t(i)}, ts, kZoFrameMagicVideo, 1);
      add(Bytes{0, 0, 0, 1, 0x68, uint8_t(i)}, ts, kZoFrameMagicVideo, 1);
    }
    add(Bytes(pictureBytes, uint8_t(i)), ts, kZoFrameMagicVideo, i % 25 == 0 ? 1 : 0);
    add(Bytes(164, 0xD5), ts, kZoFrameMagicAudio, 0);
  }
  add(Bytes{}, start + uint32_t(seconds * 25 - 1) * 40, REC264_MAGIC_INDEX, 0);
  return d;
}

TEST(Rec264, RawDownloadPlaysWithoutIndex) {
  struct Case {
    const char* name;
    uint32_t codec;
    size_t pictureBytes;  // large pictures make a file longer than an index trailer
    int videoType;
  };
  for (const Case& c :
       {Case{"short H.264", 4, 300, 4}, Case{"long H.264", 4, 4000, 4}, Case{"H.265", 5, 300, 5}}) {
    SCOPED_TRACE(c.name);
    const Download d = rawDownload(c.codec, 6, c.pictureBytes);
    const std::string path = scratch("download.h264");
    zo::test::writeFile(path, d.file);
    if (c.pictureBytes > 1000) {
      ASSERT_GT(d.file.size(), size_t(REC264_INDEX_BYTES));
    } else {
      ASSERT_LT(d.file.size(), size_t(REC264_INDEX_BYTES));
    }

    int w = 0, h = 0, seconds = -1, audio = -1, vt = 0;
    ASSERT_EQ(H264_Get_Stream_Info(path.c_str(), &w, &h, &seconds, nullptr, &audio, &vt), 0);
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 360);
    EXPECT_EQ(vt, c.videoType);
    EXPECT_EQ(audio, 0);
    EXPECT_EQ(seconds, 5);  // 149 frames of 40 ms: 5.96 s

    EXPECT_TRUE(same(readAll(path), d.frames));

    H264Reader* r = nullptr;
    ASSERT_EQ(H264_CreateReader(&r, path.c_str(), 0), 0);
    uint32_t ms = 0;
    H264_GetDurationMs(r, &ms);
    EXPECT_EQ(ms, 149u * 40);
    // A seek lands on the parameter sets in front of the second's key picture.
    for (int second : {0, 3, 4, 60}) {
      ASSERT_EQ(H264_SeekFrame(r, second), 0);
      H264Frame f;
      ASSERT_EQ(H264_ReadFrame(r, &f, 0), 0);
      const int expected = second > 5 ? 5 : second;
      EXPECT_EQ(uint32_t(f.timestamp), 5'000'000u + uint32_t(expected) * 1000) << second;
      ASSERT_GE(f.length, 5u);
      EXPECT_EQ(f.data[4], 0x67) << second;
    }
    ASSERT_EQ(H264_FindIFrame(r, 2500), 0);
    H264Frame f;
    ASSERT_EQ(H264_ReadFrame(r, &f, 0), 0);
    EXPECT_EQ(uint32_t(f.timestamp), 5'003'000u);
    H264_DestroyReader(r, 0);
  }
}

// A download cut short (the transfer broke off) plays what arrived; its length is that of the
// frames that are whole. A description with an impossible size is not taken for one.
TEST(Rec264, CutDownloadAndFalseDescriptions) {
  const Download d = rawDownload(4, 4, 300);
  Bytes cut(d.file.begin(), d.file.begin() + long(d.offsets[200]) + 20);
  const std::string path = scratch("cut.h264");
  zo::test::writeFile(path, cut);
  auto got = readAll(path);
  ASSERT_EQ(got.size(), 200u);  // every record before the cut one
  H264Reader* r = nullptr;
  ASSERT_EQ(H264_CreateReader(&r, path.c_str(), 0), 0);
  uint32_t ms = 0;
  H264_GetDurationMs(r, &ms);
  uint32_t lastVideo = 0;
  for (const Written& w : got)
    if (w.magic == kZoFrameMagicVideo) lastVideo = w.ts;
  EXPECT_EQ(ms, lastVideo - 5'000'000u);
  H264_DestroyReader(r, 0);

  for (auto [codec, width] : {std::pair<uint32_t, uint32_t>{6, 640}, {4, 0}, {4, 100000}}) {
    Bytes bad = cut;
    zo::rec::putLe32(bad.data(), codec);
    zo::rec::putLe32(bad.data() + 4, width);
    zo::test::writeFile(path, bad);
    EXPECT_EQ(H264_CreateReader(&r, path.c_str(), 0), REC264_ERR_READ) << codec << " " << width;
  }
}

}  // namespace
