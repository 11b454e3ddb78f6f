// Wire packets, device identifiers and the stack utilities, checked byte for byte.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "transport/zoppp/ZOPPP_API.h"
#include "transport/zoppp/ZOPPP_Protocol.h"
#include "transport/zoppp/ZOPPP_Session.h"
#include "transport/zoppp/ZO_CommonUtils.h"
#include "transport/zoppp/ZO_Encryption.h"
#include "transport/zoppp/ZO_Socket.h"

using namespace zo::p2p;

namespace {

std::vector<uint8_t> bytes(const PktMsg& m) { return {m.data, m.data + m.length}; }

sockaddr_in addr(const char* ip, uint16_t port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  inet_pton(AF_INET, ip, &a.sin_addr);
  return a;
}

P2PDid didOf(const char* text) {
  P2PDid d{};
  EXPECT_TRUE(ZO_DidFromText(text, &d)) << text;
  return d;
}

}  // namespace

TEST(WirePackets, EmptyMessagesAreFourBytes) {
  PktMsg m;
  Pkt_Empty(m, PKT_Hello);
  EXPECT_EQ(bytes(m), (std::vector<uint8_t>{0xF1, 0x00, 0x00, 0x00}));
  PktMsg c;
  Pkt_Empty(c, PKT_Close);
  EXPECT_EQ(bytes(c), (std::vector<uint8_t>{0xF1, 0xF0, 0x00, 0x00}));
}

TEST(WirePackets, SockAddrIsFamilyBigEndianPortAndAddressLittleEndian) {
  uint8_t w[16];
  ZO_SockAddrToWire(addr("192.168.1.20", 32100), w);
  EXPECT_EQ(std::vector<uint8_t>(w, w + 16),
            (std::vector<uint8_t>{0x00, 0x02, 0x64, 0x7D, 0x14, 0x01, 0xA8, 0xC0, 0, 0, 0, 0, 0, 0, 0, 0}));
  sockaddr_in back = ZO_SockAddrFromWire(w);
  EXPECT_EQ(ZO_AddrText(back), "192.168.1.20");
  EXPECT_EQ(ntohs(back.sin_port), 32100);
}

TEST(WirePackets, DidLayoutAndTextRoundTrip) {
  P2PDid d = didOf("ABCD-001234-EFGH");
  const uint8_t* p = reinterpret_cast<const uint8_t*>(&d);
  EXPECT_EQ(std::vector<uint8_t>(p, p + 20),
            (std::vector<uint8_t>{'A',  'B',  'C', 'D', 0,   0,   0, 0, 0x00, 0x00,
                                  0x04, 0xD2, 'E', 'F', 'G', 'H', 0, 0, 0,    0}));
  EXPECT_EQ(ZO_DidToText(d), "ABCD-001234-EFGH");
  // Eight letters fill the field with no terminator; text stops after eight.
  P2PDid full = didOf("ABCDEFGH-1-ABCDEFGH");
  EXPECT_EQ(ZO_DidToText(full), "ABCDEFGH-000001-ABCDEFGH");
}

TEST(WirePackets, DrwAckAndFullDrw) {
  PktMsg a;
  const uint16_t seqs[] = {5, 6};
  Pkt_DrwAck(a, 2, seqs, 2);
  EXPECT_EQ(bytes(a),
            (std::vector<uint8_t>{0xF1, 0xD1, 0x00, 0x08, 0xD1, 0x02, 0x00, 0x02, 0x00, 0x05, 0x00, 0x06}));
  PktMsg d;
  std::vector<uint8_t> data(1024, 0x5A);
  EXPECT_EQ(Pkt_Drw(d, 3, 0x1234, data.data(), data.size()), 1032);
  EXPECT_EQ(d.data[2], 0x04);
  EXPECT_EQ(d.data[3], 0x04);
  EXPECT_EQ(d.data[4], 0xD1);
  EXPECT_EQ(d.data[5], 3);
  EXPECT_EQ(d.seq(), 0x1234);
  EXPECT_TRUE(Pkt_IsWellFormed(d.data, d.length));
}

TEST(WirePackets, PayloadBuildersPlaceFieldsAtTheirOffsets) {
  const P2PDid did = didOf("ABCD-001234-EFGH");
  const uint8_t magic[4] = {'m', 'a', 'g', '1'};
  PktMsg m;
  Pkt_DevLgn(m, did, 2, kStackVersionTag, addr("192.168.1.20", 32100));
  ASSERT_EQ(m.length, 44);
  EXPECT_EQ(m.data[24], 2);
  EXPECT_EQ(m.data[26], 0x01);
  EXPECT_EQ(m.data[27], 0x0E);
  EXPECT_EQ(m.data[28], 0x00);
  EXPECT_EQ(m.data[29], 0x02);

  PktMsg r;
  Pkt_RlyPortAck(r, magic, htons(40000));
  EXPECT_EQ(bytes(r), (std::vector<uint8_t>{0xF1, 0x73, 0x00, 0x08, 'm', 'a', 'g', '1', 0x9C, 0x40, 0, 0}));

  PktMsg q;
  Pkt_RlyReq(q, did, addr("10.0.0.1", 40000), magic);
  EXPECT_EQ(q.length, 44);
  EXPECT_EQ(q.data[26], 0x40);  // port LE inside the socket address
  EXPECT_EQ(q.data[27], 0x9C);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(q.data + 40), 4), "mag1");

  PktMsg h;
  Pkt_HelloToAck(h, magic, did, 1);
  EXPECT_EQ(h.length, 32);
  EXPECT_EQ(h.data[28], 1);
  EXPECT_EQ(h.data[31], 0);

  PktMsg l;
  const sockaddr_in relays[2] = {addr("10.0.0.1", 1), addr("10.0.0.2", 2)};
  Pkt_ListReqAck(l, relays, 2);
  EXPECT_EQ(l.length, 4 + 4 + 32);
  EXPECT_EQ(l.data[4], 2);

  PktMsg e;
  Pkt_LanSearchExtAck(e, did, "0123456789012345678901234567890123456789");  // 40 characters: cut to 32
  EXPECT_EQ(e.length, 56);
  EXPECT_EQ(e.data[24 + 31], '1');
}

TEST(WirePackets, ResultWords) {
  struct Case {
    std::vector<uint8_t> word;
    int code;
  } cases[] = {
      {{0, 0, 0, 0}, 0},
      {{0xFF, 0, 0, 0}, ERROR_NATP_INVALID_ID},
      {{0xFE, 0, 0, 0}, ERROR_NATP_SVR_FE},
      {{0xFD, 0, 0, 0}, ERROR_NATP_SVR_FD},
      {{0xFC, 0, 0, 0}, ERROR_NATP_SVR_FC},
      {{0x01, 0, 0, 0}, ERROR_NATP_SVR_OTHER},
      {{0x00, 0, 1, 0}, ERROR_NATP_SVR_OTHER},
  };
  for (auto& c : cases) EXPECT_EQ(ZO_ResultWordCode(c.word.data()), c.code);
}

TEST(WirePackets, MalformedDatagramsAreRefused) {
  PktMsg ok;
  Pkt_DidOnly(ok, PKT_PunchPkt, didOf("AB-000001-CD"));
  EXPECT_TRUE(Pkt_IsWellFormed(ok.data, ok.length));
  EXPECT_FALSE(Pkt_IsWellFormed(ok.data, ok.length - 1));  // header length disagrees
  EXPECT_FALSE(Pkt_IsWellFormed(ok.data, 3));              // shorter than the header
  ok.data[0] = 0xF2;
  EXPECT_FALSE(Pkt_IsWellFormed(ok.data, ok.length));  // not our magic

  // A PunchPkt with a short payload whose length field agrees is still too short for its type.
  const uint8_t shortPunch[] = {0xF1, 0x41, 0x00, 0x02, 'A', 'B'};
  EXPECT_FALSE(Pkt_IsWellFormed(shortPunch, sizeof shortPunch));
  // A DrwAck claiming more sequences than it carries.
  const uint8_t lyingAck[] = {0xF1, 0xD1, 0x00, 0x06, 0xD1, 0x00, 0xFF, 0xFF, 0x00, 0x01};
  EXPECT_FALSE(Pkt_IsWellFormed(lyingAck, sizeof lyingAck));
  // A Drw of 4..7 bytes cannot exist.
  const uint8_t tinyDrw[] = {0xF1, 0xD0, 0x00, 0x02, 0xD1, 0x00};
  EXPECT_FALSE(Pkt_IsWellFormed(tinyDrw, sizeof tinyDrw));
}

TEST(DidText, Normalisation) {
  struct Case {
    const char* in;
    const char* out;  // nullptr: refused
  } cases[] = {
      {"ab_12-34_cd", "AB-001234-CD"},
      {"ABCD00001234EFGH", "ABCD-001234-EFGH"},
      {"abc123456def", "ABC-123456-DEF"},
      {"ABCDEFGHI-1234-XY", nullptr},
      {"AB-123456789-CD", nullptr},
      {"AB-12-CDEFGHIJ", "AB-000012-CDEFGH"},
      {"12-AB", nullptr},
      {"", nullptr},
      {"AB-12", nullptr},
      {"AB-12-", nullptr},
      {"AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA", nullptr},  // 33 characters
  };
  for (auto& c : cases) {
    auto r = ZO_NormalizeDid(c.in);
    if (!c.out) {
      EXPECT_FALSE(r.has_value()) << c.in;
    } else {
      ASSERT_TRUE(r.has_value()) << c.in;
      EXPECT_EQ(*r, c.out) << c.in;
    }
  }
  EXPECT_FALSE(ZO_NormalizeDid(nullptr).has_value());
}

TEST(Utilities, ChkIPLegal) {
  EXPECT_EQ(ZO_ChkIPLegal("192.168.1.1"), 0);
  EXPECT_EQ(ZO_ChkIPLegal("1.2.3.4xyz"), 0);
  EXPECT_EQ(ZO_ChkIPLegal("256.1.1.1"), -1);
  EXPECT_EQ(ZO_ChkIPLegal("-1.2.3.4"), -1);
  EXPECT_EQ(ZO_ChkIPLegal("1.2.3"), -1);
  EXPECT_EQ(ZO_ChkIPLegal("1,2.3.4"), -1);
}

TEST(Utilities, PrivateAddressesAndLanBroadcast) {
  EXPECT_TRUE(ZO_IsPrivateIP(addr("10.1.2.3", 0)));
  EXPECT_TRUE(ZO_IsPrivateIP(addr("172.31.0.1", 0)));
  EXPECT_FALSE(ZO_IsPrivateIP(addr("172.32.0.1", 0)));
  EXPECT_TRUE(ZO_IsPrivateIP(addr("192.168.0.1", 0)));
  EXPECT_TRUE(ZO_IsPrivateIP(addr("169.254.9.9", 0)));
  EXPECT_FALSE(ZO_IsPrivateIP(addr("127.0.0.1", 0)));
  EXPECT_EQ(ZO_AddrText(CSession::lanBroadcastFor(addr("10.1.2.3", 1))), "10.255.255.255");
  EXPECT_EQ(ZO_AddrText(CSession::lanBroadcastFor(addr("172.20.5.6", 1))), "172.20.255.255");
  EXPECT_EQ(ZO_AddrText(CSession::lanBroadcastFor(addr("192.168.1.20", 1))), "192.168.1.255");
  EXPECT_EQ(ntohs(CSession::lanBroadcastFor(addr("192.168.1.20", 1)).sin_port), 32108);
}

TEST(Utilities, RoundTripEstimator) {
  ZoRttState s;
  EXPECT_EQ(ZO_RttUpdate(s, 50), 250);
  EXPECT_EQ(s.srtt8, 400);
  EXPECT_EQ(s.mdev, 100);
  EXPECT_EQ(s.rttvar, 200);
  ZoRttState t;
  EXPECT_EQ(ZO_RttUpdate(t, 150), 450);
  EXPECT_EQ(t.rttvar, 300);
}

TEST(Utilities, TimeDifferences) {
  ZoTime a{7200, 0}, b{0, 0};
  EXPECT_EQ(ZO_TimeDiffUs(a, b), 7200000000LL);
  EXPECT_EQ(ZO_TimeDiffMs(ZoTime{1, 999}, ZoTime{0, 0}), 1000);
  EXPECT_EQ(ZO_TimeDiffMs(ZoTime{0, 0}, ZoTime{0, 1999}), -1);
}

TEST(Utilities, RandomMagicsDiffer) {
  // Many sessions in the same second must not share a relay magic.
  std::set<std::string> seen;
  for (int i = 0; i < 200; ++i) seen.insert(ZO_RandStr(8));
  EXPECT_EQ(seen.size(), 200u);
}

TEST(InitString, EncoderAndParser) {
  ZO_StrCoderInit();
  const std::string plain = "2;127.0.0.1;10.0.0.7;192.168.9.9";
  std::string back;
  ASSERT_TRUE(ZO_DecStr(ZO_EncStr(plain).c_str(), back));
  EXPECT_EQ(back, plain);
  EXPECT_FALSE(ZO_DecStr("a!", back));  // a pair outside the table

  // The count is returned as written even when more names follow.
  sockaddr_in table[kMaxServers];
  const std::string init = ZO_EncStr(plain) + "-$$";
  EXPECT_EQ(ZO_ParseServerString(init.c_str(), table), 2);
  EXPECT_EQ(ZO_AddrText(table[2]), "192.168.9.9");
  EXPECT_EQ(ntohs(table[0].sin_port), 32100);

  const std::string zero = ZO_EncStr("0;127.0.0.1") + "-x";
  EXPECT_EQ(ZO_GetServer(ZO_EncStr("0;127.0.0.1").c_str(), table), -5);
  EXPECT_EQ(ZO_ParseServerString(zero.c_str(), table), -7);
  const std::string seven = ZO_EncStr("7;1.1.1.1") + "-x";
  EXPECT_EQ(ZO_ParseServerString(seven.c_str(), table), -7);
  EXPECT_EQ(ZO_ParseServerString(std::string(1100, 'Q').c_str(), table), -5);
  EXPECT_EQ(ZO_ParseServerString("", table), -5);
}

TEST(WakeupRequest, Layout) {
  const P2PDid did = didOf("ABCD-001234-EFGH");
  auto r = ZO_WakeupRequest(did, "ABCD-001234-EFGH", 1000, 5);
  ASSERT_EQ(r.size(), 72u);
  EXPECT_EQ(r[0], 0x20);
  EXPECT_EQ(r[1], 0x0A);
  EXPECT_EQ(r[2], 0x00);
  EXPECT_EQ(r[3], 0x40);
  EXPECT_EQ((std::vector<uint8_t>(r.begin() + 4, r.begin() + 8)),
            (std::vector<uint8_t>{0x31, 0x08, 0x16, 0x20}));
  EXPECT_EQ(r[32], uint8_t(10000005 & 0xFF));
  EXPECT_EQ(r[36], 5);
  EXPECT_EQ(r[71], 0);
  EXPECT_EQ(ZO_OneAtATimeHash(""), 0u);
  // Token: Base64 of "ABCD-001234-EFGH:10000000:5" from index 13.
  const std::string b64 = ZO_Base64("ABCD-001234-EFGH:10000000:5");
  EXPECT_EQ(std::string(reinterpret_cast<char*>(&r[40]), b64.size() - 13), b64.substr(13));
  EXPECT_EQ(ZO_Base64("ab"), "YWI=");
}

// Every builder against bytes written out by hand from the layouts.
TEST(WirePackets, EveryBuilderGolden) {
  const std::string did = "41424344000000000000 04D2 4546474800000000";
  const std::string a1 = "0002647D1401A8C0 0000000000000000";  // 192.168.1.20:32100
  const std::string a2 = "0002409C0100000A 0000000000000000";  // 10.0.0.1:40000
  const std::string mag = "6D616731";
  const P2PDid d = didOf("ABCD-001234-EFGH");
  const sockaddr_in s1 = addr("192.168.1.20", 32100), s2 = addr("10.0.0.1", 40000);
  const uint8_t magic[4] = {'m', 'a', 'g', '1'};
  auto hex = [](std::string h) {
    std::vector<uint8_t> out;
    std::string clean;
    for (char c : h)
      if (c != ' ') clean += c;
    for (size_t i = 0; i + 1 < clean.size(); i += 2)
      out.push_back(uint8_t(std::stoi(clean.substr(i, 2), nullptr, 16)));
    return out;
  };
  struct Case {
    const char* name;
    std::function<void(PktMsg&)> build;
    std::string expect;
  } cases[] = {
      {"HelloAck", [&](PktMsg& m) { Pkt_HelloAck(m, s1); }, "F1010010" + a1},
      {"RlyTo", [&](PktMsg& m) { Pkt_RlyTo(m, s1, s2); }, "F1020020" + a1 + a2},
      {"RlyToAck", [&](PktMsg& m) { Pkt_Empty(m, PKT_RlyToAck); }, "F1030000"},
      {"DevLgn", [&](PktMsg& m) { Pkt_DevLgn(m, d, 2, kStackVersionTag, s1); },
       "F1100028" + did + "0200010E" + a1},
      {"DevLgnAck", [&](PktMsg& m) { Pkt_ResultAck(m, PKT_DevLgnAck, 0); }, "F111000400000000"},
      {"P2PReqAck", [&](PktMsg& m) { Pkt_ResultAck(m, PKT_P2PReqAck, ERROR_NATP_SVR_FE); },
       "F1210004FE000000"},
      {"RlyReqAck", [&](PktMsg& m) { Pkt_ResultAck(m, PKT_RlyReqAck, ERROR_NATP_INVALID_ID); },
       "F1810004FF000000"},
      {"P2PReq", [&](PktMsg& m) { Pkt_P2PReq(m, d, s1); }, "F1200024" + did + a1},
      {"LanSearch", [&](PktMsg& m) { Pkt_Empty(m, PKT_LanSearch); }, "F1300000"},
      {"LanSearchExt", [&](PktMsg& m) { Pkt_Empty(m, PKT_LanSearchExt); }, "F1320000"},
      {"LanSearchExtAck", [&](PktMsg& m) { Pkt_LanSearchExtAck(m, d, "p2p_node"); },
       "F1330034" + did + "7032705F6E6F6465" + std::string(48, '0')},
      {"PunchTo", [&](PktMsg& m) { Pkt_AddrOnly(m, PKT_PunchTo, s2); }, "F1400010" + a2},
      {"PunchPkt", [&](PktMsg& m) { Pkt_DidOnly(m, PKT_PunchPkt, d); }, "F1410014" + did},
      {"P2pRdy", [&](PktMsg& m) { Pkt_DidOnly(m, PKT_P2pRdy, d); }, "F1420014" + did},
      {"ListReq", [&](PktMsg& m) { Pkt_DidOnly(m, PKT_ListReq, d); }, "F1670014" + did},
      {"ListReqAck", [&](PktMsg& m) { Pkt_ListReqAck(m, &s2, 1); }, "F169001401000000" + a2},
      {"RlyHello", [&](PktMsg& m) { Pkt_Empty(m, PKT_RlyHello); }, "F1700000"},
      {"RlyHelloAck", [&](PktMsg& m) { Pkt_Empty(m, PKT_RlyHelloAck); }, "F1710000"},
      {"RlyPort", [&](PktMsg& m) { Pkt_Empty(m, PKT_RlyPort); }, "F1720000"},
      {"RlyPortAck", [&](PktMsg& m) { Pkt_RlyPortAck(m, magic, htons(40000)); },
       "F1730008" + mag + "9C400000"},
      {"RlyReq", [&](PktMsg& m) { Pkt_RlyReq(m, d, s2, magic); }, "F1800028" + did + a2 + mag},
      {"HelloTo", [&](PktMsg& m) { Pkt_HelloTo(m, s2, magic); }, "F1820014" + a2 + mag},
      {"HelloToAck", [&](PktMsg& m) { Pkt_HelloToAck(m, magic, d, 0); }, "F183001C" + mag + did + "00000000"},
      {"RlyRdy", [&](PktMsg& m) { Pkt_DidOnly(m, PKT_RlyRdy, d); }, "F1840014" + did},
      {"SdevLgn", [&](PktMsg& m) { Pkt_DidOnly(m, PKT_SdevLgn, d); }, "F1910014" + did},
      {"SdevLgnAck", [&](PktMsg& m) { Pkt_AddrOnly(m, PKT_SdevLgnAck, s1); }, "F1910010" + a1},
      {"Drw", [&](PktMsg& m) { Pkt_Drw(m, 1, 0x0102, reinterpret_cast<const uint8_t*>("xy"), 2); },
       "F1D00006D10101027879"},
      {"Alive", [&](PktMsg& m) { Pkt_Empty(m, PKT_Alive); }, "F1E00000"},
      {"AliveAck", [&](PktMsg& m) { Pkt_Empty(m, PKT_AliveAck); }, "F1E10000"},
  };
  for (auto& c : cases) {
    PktMsg m;
    c.build(m);
    EXPECT_EQ(bytes(m), hex(c.expect)) << c.name;
    EXPECT_TRUE(Pkt_IsWellFormed(m.data, m.length)) << c.name;
  }
  // Readers take the fields back.
  PktMsg r;
  Pkt_RlyReq(r, d, s2, magic);
  EXPECT_TRUE(ZO_DidFromWire(r.data + 4) == d);
  EXPECT_TRUE(ZO_SameAddr(ZO_SockAddrFromWire(r.data + 24), s2));
}

// Batched sending and receiving on loopback: every datagram arrives whole and in order, with its
// sender's address, and a receive without datagrams waits its time and reports 0.
TEST(SocketBatch, SendManyAndRecvManyKeepOrderAndBytes) {
  uint16_t pa = 0, pb = 0;
  int a = Udp_ScktOpen(&pa), b = Udp_ScktOpen(&pb);
  ASSERT_GT(a, 0);
  ASSERT_GT(b, 0);
  sockaddr_in to = ZO_MakeAddr(0x7F000001, pb);
  constexpr size_t kN = 100;  // more than one system call's batch
  std::vector<std::vector<uint8_t>> dgrams(kN);
  std::vector<const uint8_t*> ptrs(kN);
  std::vector<size_t> lens(kN);
  for (size_t i = 0; i < kN; ++i) {
    dgrams[i].assign(4 + (i * 37) % 1028, uint8_t(i));
    ptrs[i] = dgrams[i].data();
    lens[i] = dgrams[i].size();
  }
  EXPECT_EQ(Udp_PktSendMany(ptrs.data(), lens.data(), kN, a, reinterpret_cast<sockaddr*>(&to), sizeof to),
            int(kN));
  std::vector<std::vector<uint8_t>> got;
  std::vector<uint8_t> bufs(32 * kMaxDatagram);
  while (got.size() < kN) {
    mmsghdr msgs[32];
    iovec iov[32];
    sockaddr_in from[32];
    for (int i = 0; i < 32; ++i) {
      iov[i] = {bufs.data() + i * kMaxDatagram, kMaxDatagram};
      msgs[i] = {};
      msgs[i].msg_hdr.msg_name = &from[i];
      msgs[i].msg_hdr.msg_namelen = sizeof from[i];
      msgs[i].msg_hdr.msg_iov = &iov[i];
      msgs[i].msg_hdr.msg_iovlen = 1;
    }
    int n = Udp_PktRecvMany(b, msgs, 32, 1000);
    ASSERT_GT(n, 0);
    for (int i = 0; i < n; ++i) {
      EXPECT_EQ(ntohs(from[i].sin_port), pa);
      got.emplace_back(bufs.data() + i * kMaxDatagram, bufs.data() + i * kMaxDatagram + msgs[i].msg_len);
    }
  }
  EXPECT_EQ(got, dgrams);
  mmsghdr one{};
  uint8_t buf[8];
  iovec iov{buf, sizeof buf};
  one.msg_hdr.msg_iov = &iov;
  one.msg_hdr.msg_iovlen = 1;
  EXPECT_EQ(Udp_PktRecvMany(b, &one, 1, 20), 0);
  EXPECT_EQ(Udp_PktSendMany(ptrs.data(), lens.data(), 1, -1, reinterpret_cast<sockaddr*>(&to), sizeof to),
            -1);
  Udp_ScktClose(a);
  Udp_ScktClose(b);
}

// Arrival stamps: a datagram taken from the socket well after it came still tells when it came,
// with the coalescing control message beside the stamp; a stamp from the future or over a second
// old (a wall clock stepped meanwhile) gives an age of 0, so the caller takes the present. The
// kernel starts stamping arrivals a moment after the first socket asks for stamps (until then a
// datagram is stamped as it is taken, an age of about 0): datagrams are sent until one shows it.
TEST(SocketStamps, ADatagramTakenLateTellsWhenItCame) {
  uint16_t pa = 0, pb = 0;
  int a = Udp_ScktOpen(&pa), b = Udp_ScktOpen(&pb);
  ASSERT_GT(a, 0);
  ASSERT_GT(b, 0);
  ASSERT_TRUE(Udp_EnableArrivalStamps(b));
  const bool gro = Udp_EnableGro(b);
  const sockaddr_in to = ZO_MakeAddr(0x7F000001, pb);
  const uint8_t d[64] = {0xF1, 0xD0};
  std::vector<uint8_t> buf(kGroBufferSize);
  alignas(cmsghdr) uint8_t control[kGroControlSize];
  iovec iov{buf.data(), buf.size()};
  mmsghdr m{};
  // Each datagram is left waiting in the socket for at least this long before it is taken.
  constexpr int64_t kWaitedUs = 30'000;
  int64_t age = 0;
  for (int attempt = 0; attempt < 200 && age < kWaitedUs; ++attempt) {
    ASSERT_EQ(sendto(a, d, sizeof d, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to),
              ssize_t(sizeof d));
    ASSERT_EQ(Udp_WaitReadable(b, 5000), 1);
    std::this_thread::sleep_for(std::chrono::microseconds(kWaitedUs));
    m = {};
    m.msg_hdr.msg_iov = &iov;
    m.msg_hdr.msg_iovlen = 1;
    m.msg_hdr.msg_control = control;
    m.msg_hdr.msg_controllen = sizeof control;
    ASSERT_EQ(Udp_PktRecvWaiting(b, &m, 1), 1);
    timespec wallNow{}, stamp{};
    clock_gettime(CLOCK_REALTIME, &wallNow);
    ASSERT_TRUE(Udp_ArrivalStamp(m.msg_hdr, &stamp));
    EXPECT_EQ(m.msg_hdr.msg_flags & MSG_CTRUNC, 0);
    age = Udp_StampAgeUs(stamp, wallNow);
    EXPECT_LT(age, 1'000'000);
  }
  EXPECT_GE(age, kWaitedUs);
  if (gro) {
    EXPECT_EQ(Udp_GroSegSize(m.msg_hdr), -1);  // one datagram: no segment length beside it
  }
  EXPECT_EQ(Udp_PktRecvWaiting(b, &m, 1), 0);  // nothing more waits, and no wait for it

  struct Case {
    int64_t stampNs, nowNs, ageUs;
  } cases[] = {{1'000'000'000, 1'005'000'000, 5'000},
               {1'999'999'999, 2'000'000'001, 0},   // 2 ns: under a microsecond
               {2'000'000'000, 1'000'000'000, 0},   // from the future
               {1'000'000'000, 3'000'000'000, 0}};  // over a second old
  for (const Case& c : cases) {
    const timespec s{time_t(c.stampNs / 1'000'000'000), long(c.stampNs % 1'000'000'000)};
    const timespec n{time_t(c.nowNs / 1'000'000'000), long(c.nowNs % 1'000'000'000)};
    EXPECT_EQ(Udp_StampAgeUs(s, n), c.ageUs) << c.stampNs << " at " << c.nowNs;
  }
  Udp_ScktClose(a);
  Udp_ScktClose(b);
}

// Runs of a segmented send: equal lengths to one destination, of which only the last may be
// shorter; a longer datagram, an empty one, another destination or the kernel's limits end a run.
TEST(SocketSegmented, RunsGroupEqualLengthsToOneDestination) {
  sockaddr_in a = ZO_MakeAddr(0x7F000001, 4000), a2 = ZO_MakeAddr(0x7F000001, 4000);
  sockaddr_in b = ZO_MakeAddr(0x7F000001, 4001), c = ZO_MakeAddr(0x7F000002, 4000);
  a2.sin_zero[0] = 9;  // padding is no part of the address
  const auto* A = reinterpret_cast<const sockaddr*>(&a);
  const auto* A2 = reinterpret_cast<const sockaddr*>(&a2);
  const auto* B = reinterpret_cast<const sockaddr*>(&b);
  const auto* C = reinterpret_cast<const sockaddr*>(&c);
  struct Case {
    const char* what;
    std::vector<size_t> lens;
    std::vector<const sockaddr*> to;  // empty: all to one destination
    std::vector<size_t> runs;
  };
  const std::vector<Case> cases = {
      {"nothing", {}, {}, {}},
      {"one", {1032}, {}, {1}},
      {"equal", {1032, 1032, 1032}, {}, {3}},
      {"short last ends the run", {1032, 1032, 600, 1032, 1032}, {}, {3, 2}},
      {"longer breaks the run", {600, 600, 1032, 1032}, {}, {2, 2}},
      {"alternating", {100, 200, 100, 200}, {}, {1, 2, 1}},
      {"empty datagram stands alone", {1032, 0, 1032, 1032}, {}, {1, 1, 2}},
      {"different destinations", {1032, 1032, 1032, 1032, 1032}, {A, A2, B, B, C}, {2, 2, 1}},
      {"same length, other address", {1032, 1032}, {A, C}, {1, 1}},
  };
  for (const auto& c : cases) {
    std::vector<socklen_t> toLens(c.to.size(), sizeof(sockaddr_in));
    std::vector<size_t> runs;
    for (size_t i = 0; i < c.lens.size();) {
      const size_t r = Udp_GsoRun(c.lens.data() + i, c.to.empty() ? nullptr : c.to.data() + i,
                                  c.to.empty() ? nullptr : toLens.data() + i, c.lens.size() - i);
      ASSERT_GE(r, 1u) << c.what;
      runs.push_back(r);
      i += r;
    }
    EXPECT_EQ(runs, c.runs) << c.what;
  }
  EXPECT_EQ(Udp_GsoRun(nullptr, nullptr, nullptr, 0), 0u);
  // The kernel's limits: at most 64 segments, and what fits in one IP datagram.
  std::vector<size_t> many(200, 100);
  EXPECT_EQ(Udp_GsoRun(many.data(), nullptr, nullptr, many.size()), kGsoMaxSegments);
  std::vector<size_t> big(64, 1400);
  EXPECT_EQ(Udp_GsoRun(big.data(), nullptr, nullptr, big.size()), kGsoMaxBytes / 1400);
  std::vector<size_t> huge = {70000, 70000};
  EXPECT_EQ(Udp_GsoRun(huge.data(), nullptr, nullptr, huge.size()), 1u);
}

// Cutting a coalesced buffer: segments of the reported length, a shorter last one; a length the
// kernel would never report for our datagrams drops the buffer whole, without reading past it.
TEST(SocketSegmented, GroSplitCutsCoalescedBuffers) {
  std::vector<uint8_t> buf(3000);
  for (size_t i = 0; i < buf.size(); ++i) buf[i] = uint8_t(i * 13);
  struct Case {
    const char* what;
    size_t len;
    int seg;
    std::vector<size_t> want;  // lengths handed on
  };
  const std::vector<Case> cases = {
      {"one datagram, no segment length", 700, -1, {700}},
      {"equal segments", 3000, 1000, {1000, 1000, 1000}},
      {"short last segment", 2500, 1032, {1032, 1032, 436}},
      {"segment length above the buffer", 900, 1032, {900}},
      {"one-byte tail", 2065, 1032, {1032, 1032, 1}},
      {"zero segment length", 3000, 0, {}},
      {"negative segment length", 3000, -7, {}},
      {"segment longer than any datagram", 3000, 2000, {}},
      {"single datagram longer than any", 3000, -1, {}},
      {"empty buffer", 0, 1032, {}},
  };
  for (const auto& c : cases) {
    std::vector<size_t> lens;
    size_t off = 0;
    bool bytesOk = true;
    const size_t n = Udp_GroSplit(buf.data(), c.len, c.seg, kMaxDatagram, [&](const uint8_t* d, size_t l) {
      bytesOk = bytesOk && d == buf.data() + off && off + l <= c.len;
      off += l;
      lens.push_back(l);
    });
    EXPECT_EQ(n, lens.size()) << c.what;
    EXPECT_EQ(lens, c.want) << c.what;
    EXPECT_TRUE(bytesOk) << c.what;
  }
}

// On the wire a segmented send is the datagrams one message each would have made: a plain
// receiver gets them one by one, a receiver that takes coalesced buffers cuts them back into the
// same datagrams, and with segmenting off (as after a kernel refused it) nothing changes either.
TEST(SocketSegmented, SameDatagramsWithAndWithoutSegmenting) {
  constexpr size_t kN = 150;
  std::vector<std::vector<uint8_t>> dgrams(kN);
  std::vector<const uint8_t*> ptrs(kN);
  std::vector<size_t> lens(kN);
  for (size_t i = 0; i < kN; ++i) {
    // Runs of full datagrams broken by shorter ones and by a run of another length.
    const size_t len = i % 40 == 39 ? 300 + i : (i / 40 == 2 ? 500 : kMaxDatagram);
    dgrams[i].assign(len, uint8_t(i));
    dgrams[i][0] = uint8_t(i >> 8);
    ptrs[i] = dgrams[i].data();
    lens[i] = len;
  }
  for (int mode = 0; mode < 3; ++mode) {
    SCOPED_TRACE(mode == 0 ? "plain receiver" : mode == 1 ? "coalescing receiver" : "segmenting off");
    Udp_SetGsoForTest(mode != 2);
    uint16_t pa = 0, pb = 0;
    int a = Udp_ScktOpen(&pa), b = Udp_ScktOpen(&pb);
    ASSERT_GT(a, 0);
    ASSERT_GT(b, 0);
    const bool gro = mode != 0 && Udp_EnableGro(b);
    sockaddr_in to = ZO_MakeAddr(0x7F000001, pb);
    EXPECT_EQ(Udp_PktSendMany(ptrs.data(), lens.data(), kN, a, reinterpret_cast<sockaddr*>(&to), sizeof to),
              int(kN));
    std::vector<std::vector<uint8_t>> got;
    const size_t bufSize = gro ? kGroBufferSize : kMaxDatagram;
    std::vector<uint8_t> bufs(8 * bufSize);
    size_t coalesced = 0;
    while (got.size() < kN) {
      mmsghdr msgs[8];
      iovec iov[8];
      sockaddr_in from[8];
      alignas(cmsghdr) uint8_t ctrl[8][kGroControlSize];
      for (int i = 0; i < 8; ++i) {
        iov[i] = {bufs.data() + i * bufSize, bufSize};
        msgs[i] = {};
        msgs[i].msg_hdr.msg_name = &from[i];
        msgs[i].msg_hdr.msg_namelen = sizeof from[i];
        msgs[i].msg_hdr.msg_iov = &iov[i];
        msgs[i].msg_hdr.msg_iovlen = 1;
        msgs[i].msg_hdr.msg_control = ctrl[i];
        msgs[i].msg_hdr.msg_controllen = sizeof ctrl[i];
      }
      int n = Udp_PktRecvMany(b, msgs, 8, 1000);
      ASSERT_GT(n, 0);
      for (int i = 0; i < n; ++i) {
        EXPECT_EQ(ntohs(from[i].sin_port), pa);
        const int seg = Udp_GroSegSize(msgs[i].msg_hdr);
        if (seg > 0) ++coalesced;
        Udp_GroSplit(bufs.data() + i * bufSize, msgs[i].msg_len, seg, kMaxDatagram,
                     [&](const uint8_t* d, size_t l) { got.emplace_back(d, d + l); });
      }
    }
    EXPECT_EQ(got, dgrams);
    if (mode != 1) {
      EXPECT_EQ(coalesced, 0u);
    } else if (gro && Udp_GsoEnabled()) {
      // Over loopback a segmented send reaches a coalescing receiver as the one buffer it was.
      EXPECT_GT(coalesced, 0u);
    }
    Udp_ScktClose(a);
    Udp_ScktClose(b);
  }
  Udp_SetGsoForTest(true);
}

// A kernel that refuses a segmented send (here: a socket sending without UDP checksums, which
// the kernel cannot segment) loses nothing: the refused run goes again one message per datagram,
// and segmenting stays off from then on.
TEST(SocketSegmented, RefusedSegmentingFallsBackWithoutLoss) {
  Udp_SetGsoForTest(true);
  uint16_t pa = 0, pb = 0;
  int a = Udp_ScktOpen(&pa), b = Udp_ScktOpen(&pb);
  ASSERT_GT(a, 0);
  ASSERT_GT(b, 0);
  int on = 1;
  if (setsockopt(a, SOL_SOCKET, SO_NO_CHECK, &on, sizeof on) != 0) GTEST_SKIP() << "no SO_NO_CHECK";
  constexpr size_t kN = 30;
  std::vector<std::vector<uint8_t>> dgrams(kN);
  std::vector<const uint8_t*> ptrs(kN);
  std::vector<size_t> lens(kN, kMaxDatagram);
  for (size_t i = 0; i < kN; ++i) {
    dgrams[i].assign(kMaxDatagram, uint8_t(i));
    ptrs[i] = dgrams[i].data();
  }
  sockaddr_in to = ZO_MakeAddr(0x7F000001, pb);
  EXPECT_EQ(Udp_PktSendMany(ptrs.data(), lens.data(), kN, a, reinterpret_cast<sockaddr*>(&to), sizeof to),
            int(kN));
  EXPECT_FALSE(Udp_GsoEnabled());
  std::vector<std::vector<uint8_t>> got;
  std::vector<uint8_t> buf(kMaxDatagram);
  while (got.size() < kN) {
    const int n = Udp_PktRecv(buf.data(), buf.size(), b, nullptr, nullptr, 1000);
    ASSERT_GT(n, 0);
    got.emplace_back(buf.begin(), buf.begin() + n);
  }
  EXPECT_EQ(got, dgrams);
  Udp_SetGsoForTest(true);
  Udp_ScktClose(a);
  Udp_ScktClose(b);
}
