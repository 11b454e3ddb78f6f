// The payload cipher: block step against the openssl tool, the scramble's edge cases, the packing
// layout, the newer key's limits and the derivations agreeing between client and device.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "sdk/AES_Code/zo_p2p_aes_ende.h"
#include "sdk/p2p/ZoConstants.h"
#include "tests/sdk/camera/file_util.h"

namespace {

// Two lowercase digits per byte, high half first, so 0x3F becomes "3f"; openssl's -K option takes
// the key in this form.
std::string hex(const uint8_t* p, size_t n) {
  static const char* d = "0123456789abcdef";
  std::string s;
  for (size_t i = 0; i < n; ++i) s += d[p[i] >> 4], s += d[p[i] & 15];
  return s;
}

// AES-128-ECB through the openssl command-line tool.
std::vector<uint8_t> opensslEcb(const uint8_t key[16], const std::vector<uint8_t>& in) {
  std::string dir = ::testing::TempDir();
  std::string inPath = dir + "/aes_in.bin", outPath = dir + "/aes_out.bin";
  // The stream is a temporary destroyed at the end of this statement, which flushes and closes the
  // file before openssl opens it.
  std::ofstream(inPath, std::ios::binary).write(reinterpret_cast<const char*>(in.data()), long(in.size()));
  // With -nopad the output is exactly as long as the input, which therefore has to be a multiple
  // of 16 bytes.
  std::string cmd = "openssl enc -aes-128-ecb -nopad -K " + hex(key, 16) + " -in " +
                    testfiles::shellWord(inPath) + " -out " + testfiles::shellWord(outPath) + " 2>/dev/null";
  // A tool that is absent or fails gives an empty vector, which the caller has to tell apart from
  // a real result by its size.
  if (std::system(cmd.c_str()) != 0) return {};
  std::ifstream f(outPath, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

TEST(PayloadCipher, BlockStepMatchesOpenssl) {
  ZoAesContext ctx;
  ASSERT_EQ(ZO_P2P_Aes_Init(&ctx, kZoPayloadKey, kZoPayloadKeyLength), 0);
  std::vector<uint8_t> data(500);
  for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i * 7);
  std::vector<uint8_t> plain = data;
  ZO_P2P_Aes_Encrypt(&ctx, data.data(), int(data.size()));

  // The tool needs a full 16-byte key, so a shorter payload key is filled up with zeros; the copy
  // needs a key of at most 16 bytes.
  uint8_t key[16] = {};
  std::memcpy(key, kZoPayloadKey, kZoPayloadKeyLength);
  // Only the first 400 bytes, 25 blocks of 16, go through the block step. Each is XORed with 0x3F
  // before the AES, so plain byte 1, value 7, enters as 0x38.
  std::vector<uint8_t> masked(plain.begin(), plain.begin() + 400);
  for (uint8_t& b : masked) b ^= 0x3F;
  std::vector<uint8_t> expect = opensslEcb(key, masked);
  // This has to come before the comparison: std::equal over an empty range is true, so a failed
  // tool run would look like a match.
  ASSERT_EQ(expect.size(), 400u) << "openssl tool not usable";
  EXPECT_TRUE(std::equal(expect.begin(), expect.end(), data.begin()));
  EXPECT_TRUE(std::equal(plain.begin() + 400, plain.end(), data.begin() + 400)) << "past 400 stays plain";

  EXPECT_EQ(ZO_P2P_Aes_Decrypt(&ctx, data.data(), int(data.size())), 0);
  EXPECT_EQ(data, plain);
}

TEST(PayloadCipher, ShortAndStartCodeDataStayPlain) {
  ZoAesContext ctx;
  ZO_P2P_Aes_Init(&ctx, "k", 1);
  // Fifteen bytes are one short of a block, so there is nothing for the block step to work on.
  std::vector<uint8_t> d15(15, 0x55), copy = d15;
  ZO_P2P_Aes_Encrypt(&ctx, d15.data(), 15);
  EXPECT_EQ(d15, copy);
  // Data opening with 0, 0, 0, 1 are refused by the decrypt with -1 and must come back unchanged.
  std::vector<uint8_t> nal = {0, 0, 0, 1};
  nal.resize(32, 0x65);
  std::vector<uint8_t> nalCopy = nal;
  EXPECT_EQ(ZO_P2P_Aes_Decrypt(&ctx, nal.data(), 32), -1);
  EXPECT_EQ(nal, nalCopy);
  // Three bytes cannot even hold the four-byte start code; the decrypt answers -1 here too.
  uint8_t three[3] = {1, 2, 3};
  EXPECT_EQ(ZO_P2P_Aes_Decrypt(&ctx, three, 3), -1);
}

// In these cases a length that is an exact multiple of 43 leaves its last 43 bytes alone (43
// scrambles none, 86 only the first half), while 15 and 44 are scrambled to the end.
TEST(PayloadCipher, NewerSchemeScrambleEdges) {
  struct Case {
    int length;
    int scrambledPrefix;  // bytes XORed with the table from the start
  } cases[] = {{15, 15}, {43, 0}, {44, 44}, {86, 43}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    // Zeros XORed with the table give the table bytes themselves, so the buffer shows directly
    // which bytes were touched.
    std::vector<uint8_t> d(size_t(c.length), 0);
    ZoAes_Scramble(d.data(), c.length);
    for (int i = 0; i < c.length; ++i) {
      // The table index wraps after 43 bytes: with length 44, byte 43 is XORed with entry 0 again.
      uint8_t expect = i < c.scrambledPrefix ? uint8_t(kZoScrambleTable[i % 43]) : 0;
      ASSERT_EQ(d[size_t(i)], expect) << i;
    }
  }
  ZoAesContext ctx;
  ZO_P2P_Aes_Init(&ctx, kZoPayloadKey, 10);
  std::vector<uint8_t> d(200);
  for (size_t i = 0; i < d.size(); ++i) d[i] = uint8_t(i);
  std::vector<uint8_t> plain = d;
  ZO_P2P_Aes_EncryptExt(&ctx, d.data(), 200);
  EXPECT_NE(d, plain);
  EXPECT_EQ(ZO_P2P_Aes_DecryptExt(&ctx, d.data(), 200), 0);
  EXPECT_EQ(d, plain);
}

TEST(PayloadCipher, PackLayoutOfThePasswordRecord) {
  ZoAesContext ctx;
  ZO_P2P_Aes_Init(&ctx, kZoPayloadKey, 10);
  uint8_t record[kZoLoginRecordSize];
  std::memset(record, 0xEE, sizeof record);
  ZO_P2P_LoginNewExt_Pack(&ctx, record, 1);
  // Offset and length of the stretches that hold randomB. The lengths 4, 5, 7, 3, 1, 8 and 4 add
  // up to its 32 bytes, and k runs on across them: offsets 22 to 25 take bytes 0 to 3, offsets 32
  // to 36 take bytes 4 to 8.
  const int runs[7][2] = {{22, 4}, {32, 5}, {75, 7}, {121, 3}, {199, 1}, {240, 8}, {261, 4}};
  bool inserted[kZoLoginRecordSize] = {};
  int k = 0;
  for (auto& r : runs)
    for (int j = 0; j < r[1]; ++j) {
      inserted[r[0] + j] = true;
      EXPECT_EQ(record[r[0] + j], ctx.randomB[k++]);
    }
  // Text moved aside by the insertions is still 0xEE because the whole record was, so this loop
  // proves where nothing was inserted, not how far the text moved.
  for (size_t i = 0; i < kZoLoginRecordSize; ++i)
    if (!inserted[i]) {
      ASSERT_EQ(record[i], 0xEE) << i;
    }

  // Kind 0 of a numbered input: output 18 is input byte 14; the unpack restores input and blocks.
  uint8_t rec0[kZoLoginRecordSize] = {};
  for (size_t i = 0; i < kZoLoginTextSize; ++i) rec0[i] = uint8_t(i);
  ZO_P2P_LoginExt_Pack(&ctx, rec0, 0);
  // Input 13 keeps its place and input 14 lands at 18, so the first four inserted bytes sit at 14
  // to 17. By the end all 32 are in: output 319 is input 287, stored as 31 in one byte.
  EXPECT_EQ(rec0[13], 13);
  EXPECT_EQ(rec0[18], 14);
  EXPECT_EQ(rec0[319], uint8_t(287));
  uint8_t out[32];
  // The unpack works without a context; it takes the 32 block bytes out of the record itself and
  // closes the gaps in place.
  ZO_P2P_LoginExt_Unpack(nullptr, rec0, out, 0);
  for (size_t i = 0; i < kZoLoginTextSize; ++i) ASSERT_EQ(rec0[i], uint8_t(i));
  EXPECT_EQ(std::memcmp(out, ctx.randomBytes, 32), 0);
}

TEST(PayloadCipher, RandomBlocksHoldAHighByte) {
  // The blocks are random, so the property is tried on 50 pairs rather than one.
  for (int round = 0; round < 50; ++round) {
    uint8_t a[32], b[32];
    ASSERT_EQ(ZO_V22_P2P_GetRand(a, b), 0);
    for (const uint8_t* blk : {a, b}) {
      bool high = false;
      for (int i = 0; i < 32; ++i) {
        ASSERT_LE(blk[i], 160);
        // A byte of 160 is within the permitted range but does not count as the high byte; only
        // 128 to 159 do.
        high = high || (blk[i] >= 128 && blk[i] <= 159);
      }
      EXPECT_TRUE(high);
    }
  }
}

TEST(PayloadCipher, NewKeyRefusesOverlongCredentials) {
  ZoAesContext ctx;
  ZO_P2P_Aes_Init(&ctx, kZoPayloadKey, 10);
  uint8_t before[32];
  std::memcpy(before, ctx.key, 32);
  // The three lengths add up to 1021, the shortest total refused here. Dropping one character from
  // c gives 1020, which is accepted.
  std::string a(400, 'a'), b(400, 'b'), c(221, 'c');
  EXPECT_EQ(ZO_P2P_V22_GetNewKey(&ctx, a.c_str(), b.c_str(), c.c_str()), -1);
  // A refused call must leave the old key whole, not partly overwritten.
  EXPECT_EQ(std::memcmp(before, ctx.key, 32), 0);
  EXPECT_EQ(ZO_P2P_V22_GetNewKey(&ctx, a.c_str(), b.c_str(), c.substr(1).c_str()), 0);
  // The new key is text: its first 16 bytes are hexadecimal digits, not raw digest bytes.
  for (int i = 0; i < 16; ++i) EXPECT_TRUE(std::isxdigit(ctx.key[i]));
}

TEST(PayloadCipher, SessionKeyAgreesOnBothEnds) {
  // The client derives the session key from its blocks; the device recovers the blocks from the
  // packed records and must derive the same key.
  ZoAesContext client, device;
  ZO_P2P_Aes_Init(&client, kZoPayloadKey, 10);
  ZO_P2P_Aes_Init(&device, kZoPayloadKey, 10);
  // These copies stand in for the unpacking of the records, so that both contexts hold the same
  // two blocks before the key is derived.
  std::memcpy(device.randomA, client.randomA, 32);
  std::memcpy(device.randomB, client.randomB, 32);
  ASSERT_EQ(P2PPublicKey(&client, "TEST-000001-ABCDE", "admin", "123"), 0);
  ASSERT_EQ(P2PPublicKey(&device, "TEST-000001-ABCDE", "admin", "123"), 0);
  EXPECT_EQ(std::memcmp(client.key, device.key, 16), 0);
  ZoAesContext other;
  ZO_P2P_Aes_Init(&other, kZoPayloadKey, 10);
  std::memcpy(other.randomA, client.randomA, 32);
  std::memcpy(other.randomB, client.randomB, 32);
  // Blocks, UID and user name are the same as the client's and only the last password character
  // differs, so a different key can come only from the password.
  P2PPublicKey(&other, "TEST-000001-ABCDE", "admin", "124");
  EXPECT_NE(std::memcmp(client.key, other.key, 16), 0) << "the password enters the key";
}

}  // namespace
