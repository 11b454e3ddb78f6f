// The server-string codec and the two scramblers: round trips, tampering and the documented
// boundary cases.
#include "transport/lkcs/lkcs_codec.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "transport/lkcs/LKCS_API.h"

using namespace lkcs;

namespace {

// Checks three codecs by encoding, decoding and comparing: server strings as letters, payloads
// with a check tail, and datagrams scrambled without growth. Test data comes from a generator with
// a fixed seed, so a failure repeats with the same bytes. The payload form can detect a wrong key
// or a changed tail and returns -1, whereas the datagram form keeps the length and shows a wrong
// key only through different bytes.
std::vector<uint8_t> bytes(size_t n, unsigned seed) {
  std::mt19937 g(seed);
  std::vector<uint8_t> v(n);
  for (auto& b : v) b = static_cast<uint8_t>(g());
  return v;
}

TEST(ServerString, RoundTripAndKey) {
  for (const char* names : {"127.0.0.1,", "p2p-a.example.test,10.0.0.2,192.168.7.33,", ""}) {
    char enc[512], dec[512];
    int n = LKCS_EncodeServerString(names, "key", enc, sizeof enc);
    ASSERT_GT(n, 0);
    // The key is appended in plain text after the colon; only the names before it are turned into
    // the sixteen letters A to P.
    EXPECT_EQ(std::string(enc).substr(strlen(enc) - 4), ":key");
    for (const char* p = enc; *p != ':'; ++p) EXPECT_TRUE(*p >= 'A' && *p <= 'P') << enc;
    ASSERT_EQ(LKCS_DecodeServerString(enc, dec, sizeof dec), 0);
    EXPECT_STREQ(dec, names);
  }
}

TEST(ServerString, DecoderStopsAtOutputLimitAndRefusesBadLetters) {
  char enc[512], dec[8];
  serverStringEncode("abcdefghijkl", enc, sizeof enc);
  // The result is -1 because 12 characters do not fit, yet the part that does fit has been
  // written.
  EXPECT_EQ(serverStringDecode(enc, dec, sizeof dec), -1);
  EXPECT_STREQ(dec, "abcdefg");  // size - 1 bytes, terminated
  char big[64];
  EXPECT_EQ(serverStringDecode("AZ", big, sizeof big), -1);   // Z is not a code letter
  EXPECT_EQ(serverStringDecode("ABC", big, sizeof big), -1);  // odd count
  // Nothing stands before the colon, so this decodes successfully to no names; the key part is not
  // held to the code letters.
  EXPECT_EQ(serverStringDecode(":only-key", big, sizeof big), 0);
  EXPECT_STREQ(big, "");
  EXPECT_EQ(serverStringEncode("abc", enc, 6), -1);  // needs 7 with the terminator
}

TEST(PayloadScrambler, EncodeAddsFourAndDecodeRestores) {
  auto plain = bytes(20, 3);
  for (const char* key : {static_cast<const char*>(nullptr), "", "payload-key"}) {
    uint8_t enc[24], dec[20];
    ASSERT_EQ(payloadEncode(plain.data(), 20, enc, sizeof enc, key), 24);
    ASSERT_EQ(payloadDecode(enc, 24, dec, sizeof dec, key), 20);
    EXPECT_EQ(std::vector<uint8_t>(dec, dec + 20), plain);
    for (int i = 20; i < 24; ++i) {  // any change in the check tail is refused
      uint8_t t[24];
      // Each round changes a fresh copy, so exactly one tail byte differs from the valid encoding.
      memcpy(t, enc, 24);
      t[i] ^= 0x01;
      EXPECT_EQ(payloadDecode(t, 24, dec, sizeof dec, key), -1) << i;
    }
  }
}

TEST(PayloadScrambler, KeysDifferAndBoundsHold) {
  auto plain = bytes(40, 4);
  uint8_t a[44], b[44], out[40];
  payloadEncode(plain.data(), 40, a, 44, "one");
  payloadEncode(plain.data(), 40, b, 44, "two");
  EXPECT_NE(memcmp(a, b, 44), 0);
  // The tail depends on the key as well, so decoding with another key fails instead of returning
  // garbage.
  EXPECT_EQ(payloadDecode(a, 44, out, 40, "two"), -1);
  // 40 bytes need 44 with the tail, so 43 is one too few. Likewise 3 bytes cannot hold a tail, and
  // 39 cannot take the 40 decoded bytes.
  EXPECT_EQ(payloadEncode(plain.data(), 40, a, 43, nullptr), -1);
  EXPECT_EQ(payloadDecode(a, 3, out, 40, nullptr), -1);
  EXPECT_EQ(payloadDecode(a, 44, out, 39, "one"), -1);
  uint8_t tail[4];
  // An empty payload still yields the four tail bytes, and decoding them gives length 0, which is
  // distinct from the -1 of a failure.
  ASSERT_EQ(payloadEncode(nullptr, 0, tail, 4, nullptr), 4);
  EXPECT_EQ(payloadDecode(tail, 4, nullptr, 0, nullptr), 0);
}

TEST(DatagramScrambler, EmptyKeyCopiesAndKeyedRoundTrips) {
  auto d = bytes(1440, 5);
  std::vector<uint8_t> out(d.size());
  datagramScramble("", d.data(), out.data(), d.size());
  EXPECT_EQ(out, d);
  // The lengths lie below, at and above the 20 characters that count.
  for (const char* key : {"k", "a-key-of-twenty-char", "a-key-longer-than-twenty-characters"}) {
    datagramScramble(key, d.data(), out.data(), d.size());
    EXPECT_NE(out, d);
    std::vector<uint8_t> back(d.size());
    datagramUnscramble(key, out.data(), back.data(), d.size());
    EXPECT_EQ(back, d) << key;
    // Source and destination may be the same buffer.
    datagramUnscramble(key, out.data(), out.data(), out.size());  // in place
    EXPECT_EQ(out, d);
  }
  // Only the first 20 key characters count.
  std::vector<uint8_t> a(d.size()), b(d.size());
  datagramScramble("abcdefghijklmnopqrstX", d.data(), a.data(), d.size());
  datagramScramble("abcdefghijklmnopqrstY", d.data(), b.data(), d.size());
  EXPECT_EQ(a, b);
  // A wrong key does not restore the header.
  datagramScramble("right", d.data(), a.data(), d.size());
  datagramUnscramble("wrong", a.data(), b.data(), d.size());
  EXPECT_NE(b, d);
}

}  // namespace
