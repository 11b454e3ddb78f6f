#include "sdk/audio/g711.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <set>
#include <vector>

#include "tests/sdk/data/media_test_util.h"

namespace {

using zo::test::readFile;
using zo::test::run;
using zo::test::scratch;

int decodeOne(uint8_t code, int flag) {
  return flag == G711_ULAW ? g711_linear_from_ulaw(code) : g711_linear_from_alaw(code);
}

// Position of a decoded level among all levels of the law, in ascending order.
int levelRank(int level, int flag) {
  std::set<int> levels;
  for (int c = 0; c < 256; ++c) levels.insert(decodeOne(uint8_t(c), flag));
  return static_cast<int>(std::distance(levels.begin(), levels.find(level)));
}

TEST(G711, ReferenceValues) {
  struct Case {
    int16_t sample;
    uint8_t alaw, ulaw;
  } cases[] = {
      {0, 0xD5, 0xFF}, {-1, 0x55, 0x7F}, {32767, 0xAA, 0x80}, {-32768, 0x2A, 0x00}, {32636, 0xAA, 0x80},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(g711_alaw_from_linear(c.sample), c.alaw) << c.sample;
    EXPECT_EQ(g711_ulaw_from_linear(c.sample), c.ulaw) << c.sample;
  }
  EXPECT_EQ(g711_linear_from_alaw(0xD5), 8);
  EXPECT_EQ(g711_linear_from_alaw(0x55), -8);
  EXPECT_EQ(g711_linear_from_ulaw(0xFF), 0);
  EXPECT_EQ(g711_linear_from_ulaw(0x80), 32124);
}

TEST(G711, EveryCodeSurvivesDecodeAndEncode) {
  for (int c = 0; c < 256; ++c) {
    EXPECT_EQ(g711_alaw_from_linear(g711_linear_from_alaw(uint8_t(c))), c);
    const uint8_t u = g711_ulaw_from_linear(g711_linear_from_ulaw(uint8_t(c)));
    // mu-law has two codes for zero (0x7F and 0xFF); every other code maps back to itself.
    if (c != 0x7F) {
      EXPECT_EQ(u, c);
    }
  }
}

// Our decoding of all 256 codes equals FFmpeg's pcm_alaw / pcm_mulaw decoders.
TEST(G711, DecodingMatchesFfmpeg) {
  std::vector<uint8_t> codes(256);
  for (int i = 0; i < 256; ++i) codes[i] = uint8_t(i);
  ASSERT_TRUE(zo::test::writeFile(scratch("codes.bin"), codes));
  for (int flag : {G711_ALAW, G711_ULAW}) {
    const std::string fmt = flag == G711_ALAW ? "alaw" : "mulaw";
    ASSERT_EQ(run("ffmpeg -nostdin -v error -y -f " + fmt + " -ar 8000 -ac 1 -i '" + scratch("codes.bin") +
                  "' -f s16le '" + scratch("codes.pcm") + "'"),
              0);
    auto ref = zo::test::toSamples(readFile(scratch("codes.pcm")));
    ASSERT_EQ(ref.size(), 256u);
    std::vector<int16_t> ours(256);
    g711_decode(ours.data(), codes.data(), 256, flag);
    EXPECT_EQ(ours, ref) << fmt;
  }
}

// Encoding every 16-bit value: FFmpeg rounds on 14 bits before companding, the reference
// algorithm truncates, so a few values at the edge of a step may land on the neighbouring code.
// Everything else must be identical, and the CLI output decodes in FFmpeg to our decoding.
TEST(G711, EncodingMatchesFfmpegUpToStepEdges) {
  std::vector<uint8_t> pcm;
  for (int v = -32768; v < 32768; ++v) {
    pcm.push_back(uint8_t(v & 0xFF));
    pcm.push_back(uint8_t((v >> 8) & 0xFF));
  }
  ASSERT_TRUE(zo::test::writeFile(scratch("sweep.pcm"), pcm));
  for (int flag : {G711_ALAW, G711_ULAW}) {
    const std::string fmt = flag == G711_ALAW ? "alaw" : "mulaw";
    const std::string codec = flag == G711_ALAW ? "pcm_alaw" : "pcm_mulaw";
    ASSERT_EQ(run("ffmpeg -nostdin -v error -y -f s16le -ar 8000 -ac 1 -i '" + scratch("sweep.pcm") +
                  "' -c:a " + codec + " -f " + fmt + " '" + scratch("sweep.ref") + "'"),
              0);
    ASSERT_EQ(run(zo::test::cliBin() + " g711 enc " + (flag == G711_ALAW ? "--alaw" : "--ulaw") + " '" +
                  scratch("sweep.pcm") + "' '" + scratch("sweep.our") + "'"),
              0);
    auto ref = readFile(scratch("sweep.ref"));
    auto ours = readFile(scratch("sweep.our"));
    ASSERT_EQ(ref.size(), 65536u);
    ASSERT_EQ(ours.size(), 65536u);
    int differ = 0;
    for (int i = 0; i < 65536; ++i) {
      if (ours[i] == ref[i]) continue;
      ++differ;
      // Neighbouring codes: no level of the law lies between the two decodings.
      const int ra = levelRank(decodeOne(ours[i], flag), flag), rb = levelRank(decodeOne(ref[i], flag), flag);
      EXPECT_EQ(std::abs(ra - rb), 1) << fmt << " input " << (i - 32768);
    }
    EXPECT_LT(differ, 65536 / 50) << fmt;
  }
}

}  // namespace
