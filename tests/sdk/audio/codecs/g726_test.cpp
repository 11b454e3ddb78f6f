#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "sdk/audio/g726/codec_g726.h"
#include "tests/sdk/data/media_test_util.h"

namespace {

using zo::test::readFile;
using zo::test::run;
using zo::test::scratch;
using zo::test::toSamples;

constexpr int kCodesPerGroup[4] = {16, 10, 8, 6};

// FFmpeg's raw "g726" stream is one continuous MSB-first bit string; ours packs whole codes into
// 4-byte groups. For 2 and 4 bits the two are the same bytes.
std::vector<uint8_t> bitstreamToGroups(const std::vector<uint8_t>& in, int bits) {
  std::vector<uint8_t> codes;
  const size_t total = in.size() * 8 / bits;
  for (size_t i = 0; i < total; ++i) {
    int c = 0;
    for (int b = 0; b < bits; ++b) {
      const size_t bit = i * bits + b;
      c = (c << 1) | ((in[bit / 8] >> (7 - bit % 8)) & 1);
    }
    codes.push_back(uint8_t(c));
  }
  const int n = kCodesPerGroup[bits - 2];
  std::vector<uint8_t> out;
  for (size_t g = 0; g + n <= codes.size(); g += n) {
    uint8_t four[4];
    g726_pack(four, codes.data() + g, n, bits);
    out.insert(out.end(), four, four + 4);
  }
  return out;
}

std::vector<uint8_t> groupsToBitstream(const std::vector<uint8_t>& in, int bits) {
  const int n = kCodesPerGroup[bits - 2];
  std::vector<uint8_t> out;
  uint32_t acc = 0;
  int accBits = 0;
  for (size_t g = 0; g + 4 <= in.size(); g += 4) {
    const uint32_t w =
        (uint32_t(in[g]) << 24) | (uint32_t(in[g + 1]) << 16) | (uint32_t(in[g + 2]) << 8) | in[g + 3];
    for (int k = 0; k < n; ++k) {
      acc = (acc << bits) | ((w >> (bits * (n - 1 - k))) & ((1u << bits) - 1));
      accBits += bits;
      while (accBits >= 8) {
        out.push_back(uint8_t(acc >> (accBits - 8)));
        accBits -= 8;
      }
    }
  }
  return out;
}

std::vector<int16_t> decodeAll(const std::vector<uint8_t>& groups, int bits) {
  g726_state* st = nullptr;
  EXPECT_EQ(g726_state_create(uint8_t(bits - 2), AUDIO_ENCODING_LINEAR, &st), 1);
  std::vector<uint8_t> out(groups.size() * 8 + 16);
  uint64_t n = 0;
  g726_decode(st, groups.data(), int(groups.size()), out.data(), &n);
  g726_state_destroy(&st);
  EXPECT_EQ(st, nullptr);
  out.resize(n);
  return toSamples(out);
}

TEST(G726, PackLayout) {
  const uint8_t sevens[10] = {7, 7, 7, 7, 7, 7, 7, 7, 7, 7};
  uint8_t out[4];
  g726_pack(out, sevens, 10, 3);
  EXPECT_EQ(std::vector<uint8_t>(out, out + 4), (std::vector<uint8_t>{0x3F, 0xFF, 0xFF, 0xFF}));
  const uint8_t twos[16] = {3, 0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2};
  g726_pack(out, twos, 16, 2);
  EXPECT_EQ(std::vector<uint8_t>(out, out + 4), (std::vector<uint8_t>{0xC6, 0xC6, 0xC6, 0xC6}));
}

TEST(G726, BlockSizes) {
  std::vector<uint8_t> pcm(320);
  for (size_t i = 0; i < pcm.size(); i += 2) pcm[i + 1] = uint8_t(i * 7);
  struct Case {
    uint8_t rule;
    int outBytes;
  } cases[] = {{G726_16, 40}, {G726_24, 64}, {G726_32, 80}, {G726_40, 108}};  // 24 and 40: last group padded
  for (const Case& c : cases) {
    g726_state* st = nullptr;
    ASSERT_EQ(g726_state_create(c.rule, AUDIO_ENCODING_LINEAR, &st), 1);
    std::vector<uint8_t> out(256, 0xEE);
    uint64_t n = 0;
    EXPECT_EQ(g726_encode(st, pcm.data(), 320, out.data(), &n), 320);
    EXPECT_EQ(n, uint64_t(c.outBytes)) << int(c.rule);
    EXPECT_EQ(out[c.outBytes], 0xEE) << "wrote past its output";
    g726_state_destroy(&st);
  }
}

TEST(G726, DecodeWholeGroupsOnly) {
  g726_state* st = nullptr;
  ASSERT_EQ(g726_state_create(G726_24, AUDIO_ENCODING_LINEAR, &st), 1);
  std::vector<uint8_t> in(9, 0x5A), out(200);
  uint64_t n = 0;
  EXPECT_EQ(g726_decode(st, in.data(), 8, out.data(), &n), 8);
  EXPECT_EQ(n, 40u);
  EXPECT_EQ(g726_decode(st, in.data(), 9, out.data(), &n), 8);
  EXPECT_EQ(n, 40u);
  g726_state_destroy(&st);
}

TEST(G726, StateCarriesOverBlocks) {
  std::vector<uint8_t> block(40);
  for (size_t i = 0; i < block.size(); ++i) block[i] = uint8_t(i * 37 + 11);
  auto once = [&](g726_state* st) {
    std::vector<uint8_t> out(320);
    uint64_t n = 0;
    EXPECT_EQ(g726_decode(st, block.data(), 40, out.data(), &n), 40);
    EXPECT_EQ(n, 320u);
    return out;
  };
  g726_state *a = nullptr, *b = nullptr;
  ASSERT_EQ(g726_state_create(G726_16, AUDIO_ENCODING_LINEAR, &a), 1);
  ASSERT_EQ(g726_state_create(G726_16, AUDIO_ENCODING_LINEAR, &b), 1);
  auto first = once(a);
  auto second = once(a);
  EXPECT_NE(first, second);
  EXPECT_EQ(once(b), first);
  g726_state_destroy(&a);
  g726_state_destroy(&b);
}

class G726Ffmpeg : public ::testing::TestWithParam<int> {};

// How closely our decoding must follow FFmpeg's on the same code words, in dB. Our codec follows
// ITU-T G.726; FFmpeg's differs in small roundings (speed control, the 24 kbit/s decision level),
// which an ADPCM predictor carries forward, and at 40 kbit/s it leaks the zero predictor at 2^-8
// where G.726 prescribes 2^-9 for that rate, so the two decoders drift apart there; at 40 kbit/s
// we compare coding quality against the source instead.
double requiredAgreementDb(int bits) { return bits == 4 ? 30.0 : (bits == 5 ? -1e9 : 24.0); }

// FFmpeg's g726 encoder output, decoded by us and by FFmpeg: the two decodings agree.
// Our encoder's output, decoded by FFmpeg, agrees with our own decoding the same way.
TEST_P(G726Ffmpeg, AgreesWithFfmpeg) {
  const int bits = GetParam();
  const std::string tone = zo::test::makeTone("g726_tone.pcm", 440, 2.0);
  ASSERT_FALSE(tone.empty());
  const std::string rate = std::to_string(bits * 8) + "k";
  const std::string ff = scratch("ff_" + std::to_string(bits) + ".g726");
  ASSERT_EQ(run("ffmpeg -nostdin -v error -y -f s16le -ar 8000 -ac 1 -i '" + tone + "' -c:a g726 -b:a " +
                rate + " -f g726 '" + ff + "'"),
            0);
  auto decodeWithFfmpeg = [&](const std::string& in, const std::string& out) {
    EXPECT_EQ(run("ffmpeg -nostdin -v error -y -f g726 -code_size " + std::to_string(bits) + " -i '" + in +
                  "' -f s16le '" + out + "'"),
              0);
    return toSamples(readFile(out));
  };
  auto ffRef = decodeWithFfmpeg(ff, scratch("ff_ref.pcm"));
  auto ours = decodeAll(bitstreamToGroups(readFile(ff), bits), bits);
  ASSERT_GT(ours.size(), 8000u);
  EXPECT_GE(zo::test::snrDb(ffRef, ours), requiredAgreementDb(bits)) << bits << " bits";

  // Our encoder, through the CLI.
  const std::string enc = scratch("our_" + std::to_string(bits) + ".g726");
  ASSERT_EQ(
      run(zo::test::cliBin() + " g726 enc --bits " + std::to_string(bits) + " '" + tone + "' '" + enc + "'"),
      0);
  const std::string dec = scratch("our_" + std::to_string(bits) + ".pcm");
  ASSERT_EQ(
      run(zo::test::cliBin() + " g726 dec --bits " + std::to_string(bits) + " '" + enc + "' '" + dec + "'"),
      0);
  auto ourDecoding = toSamples(readFile(dec));
  ASSERT_TRUE(zo::test::writeFile(scratch("our_bs.g726"), groupsToBitstream(readFile(enc), bits)));
  auto ffDecoding = decodeWithFfmpeg(scratch("our_bs.g726"), scratch("our_ff.pcm"));
  EXPECT_GE(zo::test::snrDb(ffDecoding, ourDecoding), requiredAgreementDb(bits)) << bits << " bits";
  // And the coding itself is as good as FFmpeg's own round trip of the same tone.
  const auto source = toSamples(readFile(tone));
  EXPECT_GE(zo::test::snrDb(source, ourDecoding), zo::test::snrDb(source, ffRef) - 1.0) << bits << " bits";
}

INSTANTIATE_TEST_SUITE_P(Rates, G726Ffmpeg, ::testing::Values(2, 3, 4, 5));

}  // namespace
