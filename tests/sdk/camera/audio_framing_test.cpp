// Sound framing of a camera: device sound frames to 20 ms PCM blocks, microphone blocks to talk
// frames, in the sizes each transport uses. A-law decoding is checked against FFmpeg's.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "sdk/audio/g711.h"
#include "sdk/control/ZoCameraAudio.h"
#include "sdk/control/ZoFraming.h"
#include "tests/sdk/camera/file_util.h"

namespace {

// The step of 7 is odd, so the codes repeat only after 256 bytes. Within one 160-byte block each
// code is different, and a decoder that starts at the wrong offset gives different samples.
std::vector<uint8_t> alawRamp(int n, int start = 0) {
  std::vector<uint8_t> v(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) v[size_t(i)] = uint8_t(start + i * 7);
  return v;
}

// Builds the expected PCM with the same G.711 routine, so comparisons against it check where
// blocks are cut, not the A-law table itself; the FFmpeg comparison covers that. Two bytes come
// back for each code, in the host's byte order.
std::vector<uint8_t> pcmOf(const uint8_t* codes, int n) {
  std::vector<int16_t> s(static_cast<size_t>(n));
  g711_decode(s.data(), codes, n, G711_ALAW);
  const uint8_t* p = reinterpret_cast<const uint8_t*>(s.data());
  return std::vector<uint8_t>(p, p + s.size() * 2);
}

// Block k covers samples k * 160 to k * 160 + 159, so successive blocks join into one continuous
// 440 Hz tone without a jump in phase. Samples are stored low byte first.
std::vector<uint8_t> sineBlock(int k) {
  std::vector<uint8_t> out(320);
  for (int i = 0; i < 160; ++i) {
    int16_t v = int16_t(8000 * std::sin((k * 160 + i) * 2 * M_PI * 440 / 8000));
    out[size_t(2 * i)] = uint8_t(v & 0xFF);
    out[size_t(2 * i + 1)] = uint8_t((v >> 8) & 0xFF);
  }
  return out;
}

}  // namespace

TEST(SoundDecoder, G711FramesBecomeBlocksPerTransport) {
  struct Case {
    const char* what;
    int transport, length;
    int codeOffset;  // where the first decoded code sits in the payload
    std::vector<int> blockBytes;
    std::vector<uint32_t> times;  // for a frame time of 1000
  };
  // On transport 1 the frame time belongs to the last block, and earlier ones step back 20 ms
  // each: 1000 - 4 * 20 = 920 for the first of five. On transport 0 both halves of a 40 ms payload
  // keep the frame's own time.
  const Case cases[] = {
      {"164-byte payload skips its 4-byte prefix", 0, 164, 4, {320}, {1000}},
      {"plain 160-byte block", 0, 160, 0, {320}, {1000}},
      {"40 ms block is split, not overrun", 0, 320, 0, {320, 320}, {1000, 1000}},
      {"short block", 0, 80, 0, {160}, {1000}},
      {"transport 1: five blocks of 160", 1, 800, 0, {320, 320, 320, 320, 320}, {920, 940, 960, 980, 1000}},
      {"unknown transport plays nothing", 2, 160, 0, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ZoSoundDecoder decoder(0);
    std::vector<uint8_t> payload = alawRamp(c.length);
    auto blocks = decoder.decodeFrame(c.transport, payload.data(), c.length, 1000);
    // Must stop the test on a mismatch, since the loop below indexes the expected lists by the
    // actual block count.
    ASSERT_EQ(blocks.size(), c.blockBytes.size());
    int at = c.codeOffset;
    for (size_t k = 0; k < blocks.size(); ++k) {
      EXPECT_EQ(int(blocks[k].pcm.size()), c.blockBytes[k]);
      EXPECT_EQ(blocks[k].timestamp, c.times[k]);
      EXPECT_EQ(blocks[k].pcm, pcmOf(payload.data() + at, c.blockBytes[k] / 2));
      // One A-law code yields two PCM bytes, so a 320-byte block moves the position on by 160
      // codes.
      at += c.blockBytes[k] / 2;
    }
  }
}

TEST(SoundDecoder, G726AndUndecodedTypes) {
  // G.726 at 16 kbit/s: 40 bytes are 160 samples; the 44-byte form has a 4-byte prefix.
  ZoTalkEncoder encoder(0, 1);
  std::vector<uint8_t> frame = encoder.addBlock(sineBlock(0).data(), 320);
  // A 16-byte header plus 160 samples at 2 bits each: 16 + 40 = 56.
  ASSERT_EQ(frame.size(), 56u);
  std::vector<uint8_t> prefixed(4, 0xEE);
  prefixed.insert(prefixed.end(), frame.begin() + 16, frame.end());
  // G.726 is adaptive and carries state from sample to sample, so each form needs its own fresh
  // decoder for the outputs to be comparable.
  ZoSoundDecoder a(1), b(1);
  auto whole = a.decodeFrame(0, frame.data() + 16, 40, 7);
  auto skipped = b.decodeFrame(0, prefixed.data(), 44, 7);
  ASSERT_EQ(whole.size(), 1u);
  ASSERT_EQ(skipped.size(), 1u);
  EXPECT_EQ(whole[0].pcm.size(), 320u);
  EXPECT_EQ(whole[0].pcm, skipped[0].pcm);

  // AMR and unknown types are not decoded: a silent block, never garbage.
  ZoSoundDecoder amr(2);
  auto blocks = amr.decodeFrame(0, frame.data(), 32, 1);
  ASSERT_EQ(blocks.size(), 1u);
  EXPECT_EQ(blocks[0].pcm, std::vector<uint8_t>(320, 0));
  EXPECT_TRUE(amr.decodeFrame(0, nullptr, 32, 1).empty());
  EXPECT_TRUE(amr.decodeFrame(0, frame.data(), 0, 1).empty());
}

TEST(TalkEncoder, FrameSizesPerTransportAndType) {
  struct Case {
    int transport, type;
    std::vector<size_t> writes;  // sizes written after each of ten blocks (0: gathering)
    uint32_t headerLength, key;
  };
  // With a 16-byte header, type 0 on transport 1 puts five blocks behind one header (16 + 5 * 160
  // = 816), while type 1 keeps a header per block (5 * (16 + 40) = 280). That is why the header
  // length stays 40 there.
  const Case cases[] = {
      {0, 0, {176, 176, 176, 176, 176, 176, 176, 176, 176, 176}, 160, 0},
      {0, 1, {56, 56, 56, 56, 56, 56, 56, 56, 56, 56}, 40, 1},
      {1, 0, {0, 0, 0, 0, 816, 0, 0, 0, 0, 816}, 800, 0},
      {1, 1, {0, 0, 0, 0, 280, 0, 0, 0, 0, 280}, 40, 1},
      {2, 0, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0, 0},
      {0, 2, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "transport " << c.transport << " type " << c.type);
    ZoTalkEncoder encoder(c.transport, c.type);
    for (int k = 0; k < 10; ++k) {
      auto block = sineBlock(k);
      auto out = encoder.addBlock(block.data(), int(block.size()));
      ASSERT_EQ(out.size(), c.writes[size_t(k)]) << "block " << k;
      if (out.empty()) continue;
      // Every unit in the write has the sound header.
      for (size_t at = 0; at < out.size();) {
        ZoFrameHeader h = ZoFrameHeader::decode(out.data() + at);
        EXPECT_EQ(h.magic, kZoFrameMagicAudio);
        EXPECT_EQ(h.length, c.headerLength);
        EXPECT_EQ(h.keyFrame, c.key);
        // Steps over header and payload to the next unit: a 280-byte write takes five steps, an
        // 816-byte write one.
        at += 16 + h.length;
        ASSERT_LE(at, out.size());
      }
    }
  }
  // A short or missing capture block is padded with silence, never read past.
  ZoTalkEncoder encoder(0, 0);
  uint8_t few[10] = {};
  EXPECT_EQ(encoder.addBlock(few, 10).size(), 176u);
  EXPECT_EQ(encoder.addBlock(nullptr, 0).size(), 176u);
}

// Talk frames decoded by FFmpeg's A-law decoder give the same samples as the decoder here.
TEST(TalkEncoder, ALawMatchesFfmpeg) {
  if (std::system("ffmpeg -version >/dev/null 2>&1") != 0) GTEST_SKIP() << "ffmpeg is needed";
  std::string dir = std::getenv("ZO_HOME") ? std::getenv("ZO_HOME") : "/tmp";
  std::filesystem::create_directories(dir);
  std::string alaw = dir + "/talk.alaw", pcm = dir + "/talk.pcm";
  // Ten blocks on transport 1 give two writes of 816 bytes, which leave 1600 codes once their
  // headers are removed.
  ZoTalkEncoder encoder(1, 0);
  ZoSoundDecoder decoder(0);
  std::vector<uint8_t> codes, ours;
  for (int k = 0; k < 10; ++k) {
    auto block = sineBlock(k);
    auto out = encoder.addBlock(block.data(), int(block.size()));
    if (out.empty()) continue;
    codes.insert(codes.end(), out.begin() + 16, out.end());
    for (auto& b : decoder.decodeFrame(1, out.data() + 16, int(out.size() - 16), 100))
      ours.insert(ours.end(), b.pcm.begin(), b.pcm.end());
  }
  ASSERT_EQ(codes.size(), 1600u);
  // The temporary stream is closed at the end of this statement, so the file is complete before
  // ffmpeg opens it.
  std::ofstream(alaw, std::ios::binary)
      .write(reinterpret_cast<const char*>(codes.data()), long(codes.size()));
  // Raw A-law has no header, so the rate and channel count must be given here.
  std::string cmd = "ffmpeg -v error -y -f alaw -ar 8000 -ac 1 -i " + testfiles::shellWord(alaw) +
                    " -f s16le " + testfiles::shellWord(pcm);
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  std::ifstream in(pcm, std::ios::binary);
  std::vector<uint8_t> theirs((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(ours, theirs);
}
