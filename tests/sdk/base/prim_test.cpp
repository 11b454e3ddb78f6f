// Base64, URL coding, MD5, AES and the payload cipher: published vectors, the edge cases callers
// depend on, and agreement with the openssl command on random inputs.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "sdk/tools/Zo_Primitives.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Takes two digits per byte; a single digit left at the end is ignored, and std::stoi throws if a
// pair does not start with a hex digit.
Bytes fromHex(const std::string& hex) {
  Bytes out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    out.push_back(uint8_t(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return out;
}

// Lower case, high half of the byte first: the form of the expected strings and of the openssl -K
// option.
std::string toHex(const unsigned char* p, size_t n) {
  static const char* d = "0123456789abcdef";
  std::string s;
  for (size_t i = 0; i < n; ++i) s += d[p[i] >> 4], s += d[p[i] & 15];
  return s;
}

// Keeps the low byte of each draw. The callers seed the generator with a constant, so a failing
// input comes back on the next run.
Bytes randomBytes(std::mt19937& rng, size_t n) {
  Bytes b(n);
  for (auto& x : b) x = uint8_t(rng());
  return b;
}

// Runs `command` with `input` on its standard input; returns its standard output.
std::string runWithInput(const std::string& command, const Bytes& input) {
  // mkstemp writes the chosen name over the X's, so this has to be a writable array.
  char path[] = "/tmp/zo-prim-XXXXXX";
  int fd = mkstemp(path);
  EXPECT_GE(fd, 0);
  // EXPECT_GE does not leave the function. The empty result then fails the caller's comparison as
  // well.
  if (fd < 0) return {};
  EXPECT_EQ(write(fd, input.data(), input.size()), ssize_t(input.size()));
  close(fd);
  // popen opens a pipe in one direction, used here for the output, so the input has to come from a
  // file.
  std::string full = command + " < " + path;
  FILE* p = popen(full.c_str(), "r");
  std::string out;
  char buf[4096];
  size_t n;
  while (p && (n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  if (p) pclose(p);
  // Only after pclose has waited for the command, which reads from this path.
  unlink(path);
  return out;
}

bool haveOpenssl() { return std::system("openssl version >/dev/null 2>&1") == 0; }

// ---- AES (FIPS-197 Appendix B and C) ----

TEST(Aes, Fips197Vectors) {
  struct Case {
    int bits;
    const char* key;
    const char* plain;
    const char* cipher;
  };
  const Case cases[] = {
      {128, "2b7e151628aed2a6abf7158809cf4f3c", "3243f6a8885a308d313198a2e0370734",
       "3925841d02dc09fbdc118597196a0b32"},
      {128, "000102030405060708090a0b0c0d0e0f", "00112233445566778899aabbccddeeff",
       "69c4e0d86a7b0430d8cdb78070b4c55a"},
      {192, "000102030405060708090a0b0c0d0e0f1011121314151617", "00112233445566778899aabbccddeeff",
       "dda97ca4864cdfe06eaf70a0ec0d7191"},
      {256, "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f",
       "00112233445566778899aabbccddeeff", "8ea2b7ca516745bfeafc49904b496089"},
  };
  for (const Case& c : cases) {
    Bytes key = fromHex(c.key), plain = fromHex(c.plain);
    unsigned char out[16], back[16];
    // The length argument is that of the text, here one 16-byte block; the result is the number of
    // bytes produced. The key size runs through 16, 24 and 32 bytes.
    ASSERT_EQ(Zo_AesEncrypt(c.bits, plain.data(), 16, key.data(), int(key.size()), out), 16);
    EXPECT_EQ(toHex(out, 16), c.cipher) << c.bits;
    ASSERT_EQ(Zo_AesDecrypt(c.bits, out, 16, key.data(), int(key.size()), back), 16);
    EXPECT_EQ(toHex(back, 16), c.plain) << c.bits;
  }
}

// Two kinds of refusal: -1 for a key size that is not 128, 192 or 256 bits, and -2 for a negative
// length or a null key or output.
TEST(Aes, ArgumentsAndPadding) {
  unsigned char key[32] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, in[16] = {}, out[16];
  EXPECT_EQ(Zo_AesEncrypt(100, in, 16, key, 16, out), -1);
  EXPECT_EQ(Zo_AesDecrypt(64, in, 16, key, 16, out), -1);
  EXPECT_EQ(Zo_AesEncrypt(128, in, -1, key, 16, out), -2);
  EXPECT_EQ(Zo_AesEncrypt(128, in, 16, nullptr, 16, out), -2);
  EXPECT_EQ(Zo_AesEncrypt(128, in, 16, key, 16, nullptr), -2);

  // A 10-byte key is the key padded with six zero bytes.
  unsigned char padded[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0, 0, 0, 0, 0, 0};
  unsigned char a[16], b[16];
  ASSERT_EQ(Zo_AesEncrypt(128, in, 16, key, 10, a), 16);
  ASSERT_EQ(Zo_AesEncrypt(128, in, 16, padded, 16, b), 16);
  EXPECT_EQ(0, std::memcmp(a, b, 16));
  // A short input is zero-padded; a longer one is cut to its first block.
  unsigned char shortIn[5] = {9, 9, 9, 9, 9}, longIn[40] = {9, 9, 9, 9, 9};
  // Both calls encrypt the same block, five nines and eleven zeros: the short input is filled up
  // to it, and the long one has it as its first 16 bytes. Both therefore return 16.
  ASSERT_EQ(Zo_AesEncrypt(128, shortIn, 5, key, 16, a), 16);
  ASSERT_EQ(Zo_AesEncrypt(128, longIn, 40, key, 16, b), 16);
  EXPECT_EQ(0, std::memcmp(a, b, 16));
}

TEST(Aes, AgreesWithOpensslOnRandomKeysAndBlocks) {
  if (!haveOpenssl()) GTEST_SKIP() << "openssl command not found";
  std::mt19937 rng(11);
  for (int bits : {128, 192, 256}) {
    for (int round = 0; round < 3; ++round) {
      Bytes key = randomBytes(rng, size_t(bits / 8));
      Bytes blocks = randomBytes(rng, 16 * 8);
      // ECB encrypts each block on its own, so one openssl run over 128 bytes can be compared with
      // eight single-block calls. Without -nopad openssl would add a ninth block.
      std::string expected = runWithInput(
          "openssl enc -aes-" + std::to_string(bits) + "-ecb -nopad -K " + toHex(key.data(), key.size()),
          blocks);
      // Also stops here if the command failed and gave no output, before the loop reads from
      // `expected`.
      ASSERT_EQ(expected.size(), blocks.size());
      for (int b = 0; b < 8; ++b) {
        unsigned char out[16];
        ASSERT_EQ(Zo_AesEncrypt(bits, blocks.data() + 16 * b, 16, key.data(), int(key.size()), out), 16);
        EXPECT_EQ(0, std::memcmp(out, expected.data() + 16 * b, 16)) << bits << " block " << b;
      }
    }
  }
}

// ---- MD5 (RFC 1321 test suite) ----

TEST(Md5, Rfc1321Suite) {
  const std::pair<const char*, const char*> cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const auto& [text, digest] : cases) {
    // 32 hex digits and the closing zero.
    char out[33];
    ASSERT_EQ(ZO_P2P_MD5_Get(text, out), 0);
    EXPECT_STREQ(out, digest) << text;
  }
  char out[33];
  EXPECT_EQ(ZO_P2P_MD5_Get(nullptr, out), -1);
  EXPECT_EQ(ZO_P2P_MD5_Get("a", nullptr), -1);
}

// Text past 1024 bytes does not change the digest: 2000 letters give the same result as their
// first 1024. Callers cannot use it to tell apart long texts that differ only later.
TEST(Md5, OnlyTheFirst1024BytesCount) {
  std::string text(2000, 'x');
  for (size_t i = 0; i < text.size(); ++i) text[i] = char('a' + i % 26);
  char whole[33], head[33];
  ASSERT_EQ(ZO_P2P_MD5_Get(text.c_str(), whole), 0);
  ASSERT_EQ(ZO_P2P_MD5_Get(text.substr(0, 1024).c_str(), head), 0);
  EXPECT_STREQ(whole, head);
}

TEST(Md5, AgreesWithOpensslOnRandomTexts) {
  if (!haveOpenssl()) GTEST_SKIP() << "openssl command not found";
  std::mt19937 rng(5);
  // The lengths sit around MD5's 64-byte block: 55 bytes still leave room for the padding byte and
  // the 8-byte length, 56 need a second block, and 64 fill one exactly. 1024 is the most that is
  // hashed.
  for (size_t n : {1u, 55u, 56u, 64u, 500u, 1024u}) {
    Bytes text(n);
    // Values run from 1 to 255. A zero would end the C string early, while openssl would go on and
    // hash the whole file.
    for (auto& c : text) c = uint8_t(1 + rng() % 255);  // no zero inside the text
    std::string s(text.begin(), text.end());
    char out[33];
    ASSERT_EQ(ZO_P2P_MD5_Get(s.c_str(), out), 0);
    // With -r the digest comes first on the line, followed by the file name, so the first 32
    // characters are enough.
    std::string expected = runWithInput("openssl dgst -md5 -r", text).substr(0, 32);
    EXPECT_EQ(expected, out) << n;
  }
}

// ---- Base64 ----

TEST(Base64, Rfc4648Vectors) {
  const std::pair<const char*, const char*> cases[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
      {"admin:123456", "YWRtaW46MTIzNDU2"},
  };
  for (const auto& [plain, encoded] : cases) {
    char out[64];
    // The result counts the characters without the closing zero.
    EXPECT_EQ(Zo_Base64Encode(plain, out), int(std::strlen(encoded)));
    EXPECT_STREQ(out, encoded);
    unsigned char back[64];
    // This decoder finds the end of the text by its closing zero, while Zo_Base64Decode below is
    // given the length. Neither result is treated as a C string: the returned count sets its size.
    int n = Zo_Base64DecodeStd(encoded, back);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(back), size_t(n)), plain);
    n = Zo_Base64Decode(encoded, int(std::strlen(encoded)), back);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(back), size_t(n)), plain);
  }
}

TEST(Base64, DecodeRules) {
  unsigned char out[64];
  // Std: stops at the first group with '=' even when more text follows.
  EXPECT_EQ(Zo_Base64DecodeStd("Zm8=Zm9v", out), 2);
  // Two '=' leave one byte in the group, and the valid group after it is not read.
  EXPECT_EQ(Zo_Base64DecodeStd("Zg==Zm9v", out), 1);
  EXPECT_EQ(Zo_Base64DecodeStd("Zm9vY", out), 3);  // partial trailing group ignored
  // Plain decode: a trailing partial group is ignored; one bad character counts as '='.
  EXPECT_EQ(Zo_Base64Decode("Zm9vYg", 6, out), 3);
  // The '!' is taken as '=', so the group yields two bytes as "Zm9=" would; with two bad
  // characters, as in the next line, it yields one.
  EXPECT_EQ(Zo_Base64Decode("Zm9!", 4, out), 2);
  EXPECT_EQ(Zo_Base64Decode("Zm!!", 4, out), 1);
  // A negative length decodes nothing and is not reported as an error.
  EXPECT_EQ(Zo_Base64Decode("Zm9vYmFy", -3, out), 0);
}

TEST(Base64, UrlAlphabet) {
  // Chosen to hit the two characters in which the alphabets differ. The first three bytes split
  // into the 6-bit values 62, 63, 62, 63, giving "+/+/" or "-_-_"; 0xFE splits into 63 and 32,
  // giving "/g==" or "_g==". The URL form keeps its '=' padding.
  const unsigned char in[] = {0xFB, 0xFF, 0xBF, 0xFE};
  char std[16], url[16];
  Zo_Base64EncodeStd(in, std, 4);
  Zo_Base64EncodeUrl(in, url, 4);
  EXPECT_STREQ(std, "+/+//g==");
  EXPECT_STREQ(url, "-_-__g==");
  unsigned char back[8];
  ASSERT_EQ(Zo_Base64DecodeUrl(url, back), 4);
  EXPECT_EQ(0, std::memcmp(back, in, 4));
}

TEST(Base64, AgreesWithOpensslAndRoundTripsFiles) {
  std::mt19937 rng(3);
  Bytes data = randomBytes(rng, 10000);
  std::vector<char> text(size_t(Zo_Base64EncodedSize(int(data.size()))));
  int n = Zo_Base64EncodeStd(data.data(), text.data(), int(data.size()));
  // The size includes the closing zero and the result does not: 10000 bytes make 3334 groups, so
  // 13336 characters and a size of 13337.
  ASSERT_EQ(n, Zo_Base64EncodedSize(int(data.size())) - 1);
  if (haveOpenssl()) {
    // -A makes openssl write one long line, the form this encoder gives.
    EXPECT_EQ(runWithInput("openssl base64 -A", data), std::string(text.data(), size_t(n)));
  }

  // File forms: encode, then decode a copy with line breaks inserted.
  FILE* in = tmpfile();
  FILE* enc = tmpfile();
  FILE* dec = tmpfile();
  ASSERT_TRUE(in && enc && dec);
  fwrite(data.data(), 1, data.size(), in);
  // Brings the file back to its start; a stream also needs repositioning between writing and
  // reading.
  rewind(in);
  ASSERT_EQ(Zo_Base64EncodeFile(in, enc), 0);
  rewind(enc);
  std::string encoded;
  int c;
  while ((c = fgetc(enc)) != EOF) encoded += char(c);
  // The file form gives the same text as the memory form, with no line breaks of its own.
  EXPECT_EQ(encoded, std::string(text.data(), size_t(n)));
  FILE* broken = tmpfile();
  // Cuts the text into lines of 76 characters ending in CR LF. As 76 is a multiple of 4, no group
  // is split by a break.
  for (size_t i = 0; i < encoded.size(); i += 76) {
    fputs(encoded.substr(i, 76).c_str(), broken);
    fputs("\r\n", broken);
  }
  rewind(broken);
  ASSERT_EQ(Zo_Base64DecodeFile(broken, dec), 0);
  rewind(dec);
  Bytes back;
  while ((c = fgetc(dec)) != EOF) back.push_back(uint8_t(c));
  EXPECT_EQ(back, data);
  fclose(in), fclose(enc), fclose(dec), fclose(broken);
  EXPECT_EQ(Zo_Base64EncodeFile(nullptr, nullptr), -1);
}

// ---- URL coding ----

TEST(Url, EncodeAndDecode) {
  int len = -1;
  // Space becomes '+' and '~' is escaped: four bytes in, six characters out, and `len` leaves out
  // the closing zero.
  char* e = Zo_UrlEncode(reinterpret_cast<const unsigned char*>("a b~"), 4, &len);
  ASSERT_NE(e, nullptr);
  EXPECT_STREQ(e, "a+b%7E");
  EXPECT_EQ(len, 6);
  // The encoder allocates the text and the caller frees it.
  free(e);
  // 0xFF must come out as %FF, so the bytes have to be handled as unsigned. The length pointer may
  // be null.
  e = Zo_UrlEncode(reinterpret_cast<const unsigned char*>("A-z.0_\xff/"), 8, nullptr);
  EXPECT_STREQ(e, "A-z.0_%FF%2F");
  free(e);

  char out[32];
  // Lower-case hex digits are accepted too, although the encoder writes upper case.
  EXPECT_EQ(Zo_UrlDecode("a+b%7e", 6, out), 4);
  EXPECT_STREQ(out, "a b~");
  EXPECT_EQ(Zo_UrlDecode("x%4", 3, out), 3);  // incomplete escape kept
  EXPECT_STREQ(out, "x%4");
  // A broken escape is copied as it stands and decoding goes on: "%41" becomes A, while "%zz" and
  // the lone '%' stay, five characters in all.
  EXPECT_EQ(Zo_UrlDecode("%41%zz%", 7, out), 5);
  EXPECT_STREQ(out, "A%zz%");
  EXPECT_EQ(Zo_UrlDecode("%41", 2, out), 2);  // the escape must lie within n
  EXPECT_STREQ(out, "%4");
}

// ---- Payload cipher ----

class PayloadCipher : public ::testing::Test {
 protected:
  // The key belongs to the process, not to the fixture: it stays set for the tests that run later.
  void SetUp() override { ZoCipher_SetKey("abcdef1234", 10); }
};

TEST(PayloadCipherNoKey, RefusesBeforeAKeyIsSet) {
  // Runs first in this binary's order only if no other test set a key; guard by process state.
  unsigned char data[32] = {};
  // This call doubles as the probe: 1 means that a key is already in place, and then the refusal
  // cannot be tested.
  if (ZoCipher_Encrypt(data, 32) == 1) GTEST_SKIP() << "a key was already set in this process";
  EXPECT_EQ(ZoCipher_Encrypt(data, 32), -1);
  EXPECT_EQ(ZoCipher_Decrypt(data, 32), -1);
}

// Expected reach is the length rounded down to 16 and capped at 25 blocks: 20 gives 16, 399 gives
// 384, and 500 gives 400. The rest of the data stays in clear.
TEST_F(PayloadCipher, TouchesOnlyWholeBlocksOfTheFirst400Bytes) {
  std::mt19937 rng(9);
  struct Case {
    int length, changedUpTo;
  };
  for (Case c : {Case{20, 16}, Case{500, 400}, Case{15, 0}, Case{400, 400}, Case{399, 384}}) {
    Bytes data = randomBytes(rng, size_t(c.length)), copy = data;
    // Success even for 15 bytes, where there is no whole block and nothing changes.
    ASSERT_EQ(ZoCipher_Encrypt(data.data(), c.length), 1);
    // Each block is compared by itself, so one that was skipped cannot hide behind its changed
    // neighbours.
    for (int b = 0; b < c.length / 16 && b < 25; ++b)
      EXPECT_NE(0, std::memcmp(data.data() + 16 * b, copy.data() + 16 * b, 16)) << c.length;
    EXPECT_EQ(0, std::memcmp(data.data() + c.changedUpTo, copy.data() + c.changedUpTo,
                             size_t(c.length - c.changedUpTo)))
        << c.length;
    // Decryption refuses data that begins with 0, 0, 0, 1. Should the encrypted bytes happen to
    // begin that way, the round trip cannot work and is left out.
    if (!(data[0] == 0 && data[1] == 0 && data[2] == 0 && data[3] == 1)) {
      ASSERT_EQ(ZoCipher_Decrypt(data.data(), c.length), c.length < 4 ? -1 : 1);
      EXPECT_EQ(data, copy) << c.length;
    }
  }
}

TEST_F(PayloadCipher, DecryptRefusals) {
  unsigned char tiny[3] = {1, 2, 3};
  EXPECT_EQ(ZoCipher_Decrypt(tiny, 3), -1);
  EXPECT_EQ(tiny[0], 1);
  // Begins with the four-byte start code 0, 0, 0, 1. The refusal must leave the buffer as it was,
  // since the caller still holds the only copy.
  unsigned char annexB[32] = {0, 0, 0, 1, 0x67};
  unsigned char copy[32];
  std::memcpy(copy, annexB, 32);
  EXPECT_EQ(ZoCipher_Decrypt(annexB, 32), -1);
  EXPECT_EQ(0, std::memcmp(annexB, copy, 32));
}

TEST_F(PayloadCipher, MatchesXorThenAesWithTheOpensslCommand) {
  if (!haveOpenssl()) GTEST_SKIP() << "openssl command not found";
  std::mt19937 rng(21);
  // `masked` holds the first 400 of the 450 bytes, the part the cipher changes.
  Bytes data = randomBytes(rng, 450), masked(data.begin(), data.begin() + 400);
  // The XOR comes before AES. Done in the other order, the result would not match the cipher's
  // output.
  for (auto& b : masked) b ^= 0x3F;
  // Key text "abcdef1234" zero-padded to 16 bytes.
  std::string expected =
      runWithInput("openssl enc -aes-128-ecb -nopad -K 61626364656631323334000000000000", masked);
  ASSERT_EQ(expected.size(), 400u);
  ASSERT_EQ(ZoCipher_Encrypt(data.data(), 450), 1);
  EXPECT_EQ(0, std::memcmp(data.data(), expected.data(), 400));
}

// The bytes stay below 0x80, so each of them carries at most seven random bits.
TEST(Rand32, SevenBitBytes) {
  unsigned char* r = ZoCipher_Rand32();
  ASSERT_NE(r, nullptr);
  int nonZero = 0;
  for (int i = 0; i < 32; ++i) {
    EXPECT_LT(r[i], 0x80);
    nonZero += r[i] != 0;
  }
  EXPECT_GT(nonZero, 0);
  // The buffer is released through the module and without passing the pointer, so `r` must not be
  // used or freed after this.
  ZoCipher_FreeRand();
}

}  // namespace
