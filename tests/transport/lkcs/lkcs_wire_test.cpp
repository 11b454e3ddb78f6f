// Wire messages: golden bytes of the builders, field readers and the parser's refusals.
#include "transport/lkcs/lkcs_wire.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <vector>

#include "transport/lkcs/lkcs_codec.h"

using namespace lkcs;

namespace {

// Compares what the builders write with bytes spelled out by hand, and feeds hand-made bytes to
// the readers and the parser. A builder fills a Dgram and returns its whole size, 4 header bytes
// included, or 0 when the input exceeds its limit. The helper here copies just the bytes in use,
// so a Dgram can be reused from case to case without old content showing up in a comparison.
std::vector<uint8_t> v(const Dgram& d) { return {d.b, d.b + d.n}; }

sockaddr_in addr(const char* ip, uint16_t port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  inet_pton(AF_INET, ip, &a.sin_addr);
  return a;
}

TEST(Wire, SockAddrWrittenWithoutFamilyAndReadEitherWay) {
  uint8_t f[16];
  putSockAddr(f, addr("192.168.1.20", 32100));
  EXPECT_EQ(std::vector<uint8_t>(f, f + 16),
            (std::vector<uint8_t>{0x00, 0x00, 0x64, 0x7D, 0x14, 0x01, 0xA8, 0xC0, 0, 0, 0, 0, 0, 0, 0, 0}));
  f[1] = 0x02;  // the native form's family bytes
  sockaddr_in a = getSockAddr(f);
  EXPECT_EQ(a.sin_port, htons(32100));
  EXPECT_EQ(a.sin_addr.s_addr, addr("192.168.1.20", 0).sin_addr.s_addr);
}

TEST(Wire, DidFieldsKeepSevenLetters) {
  uint8_t f[20];
  // The field is 8 bytes of letters, a 4-byte number with the high byte first (1234 is 04 D2) and
  // 8 more bytes of letters. The eighth letter H gives way to the closing zero.
  putDid(f, makeDid("ABCDEFGH", 1234, "XYZ"));
  EXPECT_EQ(std::vector<uint8_t>(f, f + 20),
            (std::vector<uint8_t>{'A',  'B',  'C', 'D', 'E', 'F', 'G', 0, 0x00, 0x00,
                                  0x04, 0xD2, 'X', 'Y', 'Z', 0,   0,   0, 0,    0}));
  uint8_t eight[20] = {'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 0,   0,
                       0,   1,   'Q', 'Q', 'Q', 'Q', 'Q', 'Q', 'Q', 'Q'};
  // The reader applies the same limit to fields filled to the last byte: H and the eighth Q are
  // dropped, so a missing zero cannot run one field into the next.
  EXPECT_EQ(getDid(eight).text(), "ABCDEFG-000001-QQQQQQQ");
}

TEST(Wire, GoldenMessages) {
  Dgram d;
  struct Case {
    // A plain function pointer takes only lambdas without captures, so each case keeps its input
    // inside its own lambda.
    size_t (*build)(Dgram&);
    std::vector<uint8_t> bytes;
  };
  const Case cases[] = {
      {[](Dgram& d) { return buildEmpty(d, PKT_Hello); }, {0xF1, 0x00, 0x00, 0x00}},
      {[](Dgram& d) { return buildEmpty(d, PKT_Close); }, {0xF1, 0xF0, 0x00, 0x00}},
      {[](Dgram& d) {
         uint16_t s = 0xFFFF;
         return buildDrwAck(d, 7, &s, 1);
       },
       {0xF1, 0xD1, 0x00, 0x06, 0xD1, 0x07, 0x00, 0x01, 0xFF, 0xFF}},
      {[](Dgram& d) {
         uint16_t s[] = {5, 6};
         return buildDrwAck(d, 2, s, 2);
       },
       {0xF1, 0xD1, 0x00, 0x08, 0xD1, 0x02, 0x00, 0x02, 0x00, 0x05, 0x00, 0x06}},
      {[](Dgram& d) { return buildResult(d, PKT_P2PReqAck, 0xFE); }, {0xF1, 0x21, 0x00, 0x04, 0xFE, 0, 0, 0}},
      {[](Dgram& d) { return buildRlyPortAck(d, 0x01020304, 40000); },
       {0xF1, 0x73, 0x00, 0x08, 1, 2, 3, 4, 0x9C, 0x40, 0, 0}},
      {[](Dgram& d) {
         uint8_t x[] = {9, 8};
         return buildDrw(d, 3, 0x1234, x, 2);
       },
       {0xF1, 0xD0, 0x00, 0x06, 0xD1, 0x03, 0x12, 0x34, 9, 8}},
  };
  // Bytes 2 and 3 of each message count the payload alone, high byte first. The acknowledgement of
  // 5 and 6 has 4 bytes of its own header and two 2-byte numbers, hence 8 in a 12-byte message.
  for (const Case& c : cases) {
    EXPECT_EQ(c.build(d), c.bytes.size());
    EXPECT_EQ(v(d), c.bytes);
  }
}

TEST(Wire, SizesAndLimits) {
  Dgram d;
  std::vector<uint8_t> data(1240, 0xAB);
  // 1240 data bytes plus two 4-byte headers make 1248. The length field leaves out the first
  // header: 1244 is 0x04DC.
  ASSERT_EQ(buildDatagram(d, 1, 0, data.data(), 1240), 1248u);
  EXPECT_EQ(d.b[2], 0x04);
  EXPECT_EQ(d.b[3], 0xDC);
  // One byte too many yields 0 rather than a shortened message; the limits below are tested the
  // same way, on both sides.
  EXPECT_EQ(buildDatagram(d, 1, 0, data.data(), 1241), 0u);
  EXPECT_EQ(buildDrw(d, 0, 0, data.data(), 1024), 1032u);
  EXPECT_EQ(buildDrw(d, 0, 0, data.data(), 1025), 0u);
  std::vector<uint16_t> seqs(82);
  EXPECT_EQ(buildDrwAck(d, 0, seqs.data(), 82), 0u);
  EXPECT_EQ(buildDrwAck(d, 0, seqs.data(), 81), 8u + 162);
  std::vector<sockaddr_in> relays(80, addr("10.0.0.1", 1));
  EXPECT_EQ(buildListReqAck(d, relays.data(), 80), 0u);
  EXPECT_EQ(buildListReqAck(d, relays.data(), 79), 8u + 79 * 16);
  // The five letters still take 64 payload bytes after the 4-byte header.
  EXPECT_EQ(buildText(d, PKT_Text08, "hello"), 68u);
}

TEST(Wire, ScrambledPayloadsUnscramble) {
  Dgram d;
  sockaddr_in lan = addr("192.168.1.20", 32100);
  ASSERT_EQ(buildDevLgnExt(d, makeDid("TEST", 1, "ABCDE"), 2, lan, "pk"), 48u);
  EXPECT_EQ(d.b[3], 44);
  uint8_t plain[44];
  // Scrambling adds 4 bytes: 44 on the wire give back 40, which are the DID at 0, single bytes
  // from 20 to 23 and the address at 24. The acknowledgement below likewise shrinks from 8 to 4.
  ASSERT_EQ(payloadDecode(d.b + 4, 44, plain, sizeof plain, "pk"), 40);
  EXPECT_EQ(getDid(plain).text(), "TEST-000001-ABCDE");
  EXPECT_EQ(plain[20], 2);
  EXPECT_EQ(std::vector<uint8_t>(plain + 21, plain + 24), (std::vector<uint8_t>{3, 0, 7}));
  EXPECT_EQ(getSockAddr(plain + 24).sin_port, htons(32100));
  ASSERT_EQ(buildDevLgnExtAck(d, 0xFD, nullptr), 12u);
  ASSERT_EQ(payloadDecode(d.b + 4, 8, plain, sizeof plain, nullptr), 4);
  EXPECT_EQ(plain[0], 0xFD);
}

TEST(Wire, FragmentsOf2600Bytes) {
  std::vector<uint8_t> data(2600, 1);
  ASSERT_EQ(fragmentCount(2600), 3u);
  EXPECT_EQ(fragmentCount(0), 1u);
  Dgram d;
  // 2600 is 1268 + 1268 + 64. Each fragment adds 12 bytes, the 4-byte header and 8 of its own, and
  // the length field counts only the latter 8.
  const size_t lens[] = {1268, 1268, 64};
  for (size_t i = 0; i < 3; ++i) {
    ASSERT_EQ(buildFragment(d, 0x11, 0x22, data.data(), data.size(), i), lens[i] + 12);
    EXPECT_EQ(getU16(d.b + 2), lens[i] + 8);
    EXPECT_EQ(
        std::vector<uint8_t>(d.b + 4, d.b + 12),
        (std::vector<uint8_t>{0xF1, 0x22, 0x11, 0, static_cast<uint8_t>(i), 3,
                              static_cast<uint8_t>(lens[i] >> 8), static_cast<uint8_t>(lens[i] & 0xFF)}));
  }
  // Empty data still makes one fragment, headers only, and the null pointer is accepted with it.
  EXPECT_EQ(buildFragment(d, 0, 0, nullptr, 0, 0), 12u);
}

TEST(Wire, ParserRefusesBadHeadersAndTruncatesToBuffer) {
  uint8_t type;
  uint16_t len;
  uint8_t out[64];
  std::vector<uint8_t> dg(100, 0);
  dg[0] = 0xF1, dg[1] = 0xD0, dg[2] = 0, dg[3] = 90;  // claims 90, carries 96
  EXPECT_EQ(parse(dg.data(), dg.size(), &type, &len, out, sizeof out), kBadLength);
  dg[3] = 96;
  for (size_t i = 0; i < 64; ++i) dg[4 + i] = static_cast<uint8_t>(i);
  // The claim now matches the 96 bytes carried, but the buffer holds 64. The parser fills it and
  // still reports the full 96, so a caller must not take len as the number of bytes copied.
  EXPECT_EQ(parse(dg.data(), dg.size(), &type, &len, out, sizeof out), kTruncated);
  EXPECT_EQ(len, 96);
  EXPECT_EQ(out[63], 63);
  dg[0] = 0xF2;
  EXPECT_EQ(parse(dg.data(), dg.size(), &type, &len, out, sizeof out), kBadMagic);
  EXPECT_EQ(parse(dg.data(), 0, &type, &len, out, sizeof out), kBadLength);
  uint8_t three[3] = {0xF1, 0, 0};
  EXPECT_EQ(parse(three, 3, &type, &len, out, sizeof out), kBadLength);
  uint8_t hello[4] = {0xF1, 0, 0, 0};
  // A bare header is complete in itself, so even an output buffer of size 0 is enough.
  EXPECT_EQ(parse(hello, 4, &type, &len, out, 0), kParsed);
}

}  // namespace
