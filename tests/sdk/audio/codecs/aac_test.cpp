/*
 * Feeds a generated 440 Hz tone to the AAC encoder in 20-ms blocks and checks both how input is
 * buffered and whether FFmpeg can read the output. Each test takes its own context through init,
 * blocks and release. The second also flushes before the release, to get the frames still held
 * back.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "sdk/audio/zo_pcmtoaac.h"
#include "tests/sdk/data/media_test_util.h"

namespace {

using zo::test::run;
using zo::test::scratch;

// 160 samples of 16 bits are 320 bytes. The sample number runs on from index * 160, so the sine
// has no jump between blocks.
std::vector<uint8_t> toneBlock(int index) {
  std::vector<uint8_t> b(320);
  for (int i = 0; i < 160; ++i) {
    const int16_t v = int16_t(8000 * std::sin(2 * M_PI * 440 * (index * 160 + i) / 8000.0));
    std::memcpy(&b[2 * i], &v, 2);
  }
  return b;
}

// 20-ms blocks are gathered into 1024-sample frames: 64 blocks make 9 encoder runs (6.4 blocks
// each) and leave the buffer full, the 65th makes the 10th.
TEST(PcmToAac, GathersBlocksIntoFrames) {
  PcmToAacContext ctx;
  ASSERT_EQ(PCMToAAC_Init(&ctx), 0);
  EXPECT_EQ(ctx.inputSamples, 1024u);
  int runs = 0;
  // Counts the calls that return 0, those that ran the encoder. 64 blocks are 10240 samples,
  // exactly 10 frames, but a full buffer waits for the next block.
  for (int i = 0; i < 64; ++i) runs += PCMToAcc(&ctx, toneBlock(i).data(), 320) == 0;
  EXPECT_EQ(runs, 9);
  EXPECT_EQ(ctx.filled, 2048);
  EXPECT_EQ(PCMToAcc(&ctx, toneBlock(64).data(), 320), 0);
  std::vector<uint8_t> odd(100);
  EXPECT_EQ(PCMToAcc(&ctx, odd.data(), 100), -1);
  EXPECT_EQ(PCMToAcc(&ctx, nullptr, 320), -1);
  EXPECT_EQ(PCMToAAC_DeInit(&ctx), 0);
  EXPECT_EQ(ctx.pcm, nullptr);
}

// The frames are ADTS AAC-LC, 8000 Hz mono, that FFmpeg decodes without a complaint, and the tone
// comes back.
TEST(PcmToAac, FfmpegReadsTheFrames) {
  PcmToAacContext ctx;
  ASSERT_EQ(PCMToAAC_Init(&ctx), 0);
  std::vector<uint8_t> adts;
  int frames = 0;
  for (int i = 0; i < 150; ++i) {
    if (PCMToAcc(&ctx, toneBlock(i).data(), 320) == 0 && ctx.outputLength > 0) {
      ASSERT_EQ(ctx.output[0], 0xFF);
      // The ADTS header spreads the 13-bit frame length, header included, over bytes 3 to 5; a
      // length of 200 has 25 in byte 4, as 25 * 8 = 200.
      ASSERT_EQ(((ctx.output[3] & 3) << 11) | (ctx.output[4] << 3) | (ctx.output[5] >> 5), ctx.outputLength);
      adts.insert(adts.end(), ctx.output, ctx.output + ctx.outputLength);
      ++frames;
    }
  }
  while (PCMToAcc_Flush(&ctx) == 0) {
    adts.insert(adts.end(), ctx.output, ctx.output + ctx.outputLength);
    ++frames;
  }
  PCMToAAC_DeInit(&ctx);
  // 150 blocks are 24000 samples, or 23.4 frames.
  EXPECT_GE(frames, 23);
  const std::string path = scratch("tone.aac");
  ASSERT_TRUE(zo::test::writeFile(path, adts));
  std::string info;
  run("ffprobe -v error -show_entries stream=codec_name,profile,sample_rate,channels -of csv=p=0 '" + path +
          "'",
      &info);
  EXPECT_EQ(info, "aac,LC,8000,1\n");
  std::string errors;
  EXPECT_EQ(
      run("ffmpeg -nostdin -v error -i '" + path + "' -f s16le -ac 1 '" + scratch("tone.pcm") + "' -y 2>&1",
          &errors),
      0);
  EXPECT_EQ(errors, "");
  const auto pcm = zo::test::toSamples(zo::test::readFile(scratch("tone.pcm")));
  ASSERT_GT(pcm.size(), 20000u);
  double energy = 0;
  // Skips the first half second and sums 16000 samples; a sine with peak 8000 has an RMS of about
  // 5657.
  for (size_t i = 4000; i < 20000; ++i) energy += double(pcm[i]) * pcm[i];
  EXPECT_NEAR(std::sqrt(energy / 16000), 8000 / std::sqrt(2.0), 1500);
}

}  // namespace
