// Entry points without a peer: version, DID texts, argument and handle checks, library state.
#include "transport/lkcs/LKCS_API.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "tests/transport/lkcs/lkcs_test_util.h"
#include "transport/lkcs/lkcs_session.h"

namespace {

// Checks what the library answers on its own, before or between sessions. The tests share one
// process-wide library state: a second LKCS_Init is refused while the first is in force, so each
// test that starts the library also ends it, through the Initialised fixture or by hand. Server
// strings come from lkcs_test::serverString and name loopback only. The last two tests go below
// the API to the probe, resolver and bind helpers. Probe targets are global as well and are
// cleared again after use.
TEST(LkcsApi, VersionAndQueryBeforeInit) {
  EXPECT_EQ(LKCS_GetVersion(), 0x03000700u);
  testing::internal::CaptureStdout();
  EXPECT_EQ(LKCS_QueryDID("x", "y", 0), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "NATP_QueryDID is not supported since Version 3.0.0");
  EXPECT_EQ(LKCS_Connect("ABC-000001-XYZ", 1, 0), LKCS_ERROR_NATP_NOT_INITIALIZED);
  int32_t n = 1;
  char b;
  EXPECT_EQ(LKCS_Read(0, 0, &b, &n, 10), LKCS_ERROR_NATP_NOT_INITIALIZED);
  EXPECT_EQ(LKCS_DeInit(), LKCS_ERROR_NATP_NOT_INITIALIZED);
}

TEST(LkcsApi, DidTexts) {
  struct Case {
    const char* in;
    const char* normalised;
    bool canonical;
  };
  // The flag says whether LKCS_CheckDID accepts the normalised text. A dash is put at each change
  // between letters and digits, so 12ABC, which has no letters in front, gets an empty first part
  // and becomes -12-ABC, which the check refuses. A blank ends the text, so "ab 12" leaves only
  // AB.
  const Case cases[] = {
      {"abc123def", "ABC-123-DEF", true}, {"ABC-000123-DEF", "ABC-000123-DEF", true},
      {"12ABC", "-12-ABC", false},        {"ab 12", "AB", false},
      {"AB12CD34", "AB-12-CD-34", false},
  };
  for (const Case& c : cases) {
    std::string n = lkcs::normaliseDid(c.in);
    EXPECT_EQ(n, c.normalised) << c.in;
    EXPECT_EQ(LKCS_CheckDID(n.c_str()) == 0, c.canonical) << c.in;
  }
  EXPECT_EQ(LKCS_CheckDID("ABC-000001-XYZ"), 0);
  EXPECT_EQ(LKCS_CheckDID("ABC-1"), -1);
  EXPECT_EQ(LKCS_CheckDID("abc-1-x"), -1);
  EXPECT_EQ(LKCS_CheckDID(nullptr), -1);
  lkcs::Did d;
  ASSERT_TRUE(lkcs::splitDid("ABC-123-DEF", &d));
  // text() pads the serial to six digits, so 123 comes back as 000123 and need not equal the text
  // that was split.
  EXPECT_EQ(d.text(), "ABC-000123-DEF");
  EXPECT_FALSE(lkcs::splitDid("ABCDEFGH-1-X", &d));      // eight prefix letters
  EXPECT_FALSE(lkcs::splitDid("AB-99999999999-X", &d));  // serial beyond 31 bits
  // 200 letters shrink to 200 - 137 = 63, so overlong input is cut and not refused.
  EXPECT_EQ(std::string(200, 'A').size(), lkcs::normaliseDid(std::string(200, 'a').c_str()).size() + 137);
}

class Initialised : public ::testing::Test {
 protected:
  void SetUp() override {
    init_ = lkcs_test::serverString("127.0.0.1,", "key");
    ASSERT_EQ(LKCS_Init(init_.c_str()), 0);
  }
  void TearDown() override { LKCS_DeInit(); }
  // Kept for the whole test so that a body can end the library and start it again with the same
  // string.
  std::string init_;
};

TEST_F(Initialised, InitTwiceAndWithoutString) {
  EXPECT_EQ(LKCS_Init(init_.c_str()), LKCS_ERROR_NATP_ALREADY_INITIALIZED);
  // The library must be down here, so that the next result is about the null string and not about
  // a library already running.
  LKCS_DeInit();
  EXPECT_EQ(LKCS_Init(nullptr), LKCS_ERROR_NATP_INVALID_PARAMETER);
  // Succeeds only because the refused call before it left the library uninitialised.
  ASSERT_EQ(LKCS_Init(init_.c_str()), 0);
  EXPECT_STREQ(lkcs::lib().key, "key");
  EXPECT_STREQ(lkcs::lib().serverNames[0], "127.0.0.1");
  // One name with its closing comma fills one entry; the entry after it is the empty string.
  EXPECT_STREQ(lkcs::lib().serverNames[1], "");
}

TEST_F(Initialised, InitDoesNotWaitForProbesWithoutTarget) {
  // SetUp has already run an init, so it is undone first and the timed one starts with the targets
  // cleared.
  LKCS_DeInit();
  LKCS_SetProbeTargets(nullptr, nullptr);
  auto t0 = std::chrono::steady_clock::now();
  ASSERT_EQ(LKCS_Init(init_.c_str()), 0);
  // Without targets nothing is sent or resolved: the init takes microseconds. The bound leaves a
  // loaded sanitizer run its stalls and still catches a wait for an answer or a name lookup.
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(1));
  EXPECT_FALSE(lkcs::g_ipv6Mode.load());
}

TEST_F(Initialised, HandleAndArgumentChecks) {
  char buf[8];
  int32_t n = 8;
  LKCS_SessionInfo info;
  for (int h : {-1, 0, 255, 256}) {
    EXPECT_EQ(LKCS_Check(h, &info), LKCS_ERROR_NATP_INVALID_SESSION) << h;
    EXPECT_EQ(LKCS_Write(h, 0, buf, 1), LKCS_ERROR_NATP_INVALID_SESSION) << h;
    // A failing read sets n to 0, and a size of 0 is itself an invalid parameter, so without this
    // reset the next handle would get the wrong error code.
    n = 8;
    EXPECT_EQ(LKCS_Read(h, 0, buf, &n, 10), LKCS_ERROR_NATP_INVALID_SESSION) << h;
    EXPECT_EQ(n, 0);
    EXPECT_EQ(LKCS_Close(h), LKCS_ERROR_NATP_INVALID_SESSION) << h;
    EXPECT_EQ(LKCS_ForceClose(h), LKCS_ERROR_NATP_INVALID_SESSION) << h;
  }
  // Handle 0 has no session, yet these calls report INVALID_PARAMETER: the arguments are judged
  // before the handle.
  EXPECT_EQ(LKCS_Write(0, 8, buf, 1), LKCS_ERROR_NATP_INVALID_PARAMETER);
  EXPECT_EQ(LKCS_Write(0, 0, buf, 0), LKCS_ERROR_NATP_INVALID_PARAMETER);
  // 0x200001 is one byte more than 2 MiB.
  EXPECT_EQ(LKCS_Write(0, 0, buf, 0x200001), LKCS_ERROR_NATP_INVALID_PARAMETER);
  EXPECT_EQ(LKCS_Write(0, 0, nullptr, 1), LKCS_ERROR_NATP_INVALID_PARAMETER);
  n = 0;
  EXPECT_EQ(LKCS_Read(0, 0, buf, &n, 10), LKCS_ERROR_NATP_INVALID_PARAMETER);
  EXPECT_EQ(LKCS_Read(0, 0, buf, nullptr, 10), LKCS_ERROR_NATP_INVALID_PARAMETER);
  EXPECT_EQ(LKCS_WriteDatagram(0, 0, buf, 1241), LKCS_ERROR_NATP_INVALID_PARAMETER);
  EXPECT_EQ(LKCS_ChannelBufferCheck(0, 8, nullptr, nullptr), LKCS_ERROR_NATP_INVALID_PARAMETER);
  EXPECT_EQ(LKCS_Check(0, nullptr), LKCS_ERROR_NATP_INVALID_PARAMETER);
  EXPECT_EQ(LKCS_NetworkDetect(nullptr, 0), LKCS_ERROR_NATP_INVALID_PARAMETER);
  EXPECT_EQ(LKCS_LoginStatusCheck(nullptr), LKCS_ERROR_NATP_INVALID_PARAMETER);
  // Starts at a value other than 0, so the 0 read back proves that the call wrote it. No listen
  // has run, hence no login.
  char ok = 9;
  EXPECT_EQ(LKCS_LoginStatusCheck(&ok), 0);
  EXPECT_EQ(ok, 0);
  EXPECT_EQ(LKCS_Connect(nullptr, 1, 0), LKCS_ERROR_NATP_INVALID_ID);
  EXPECT_EQ(LKCS_Connect("12ABC", 1, 0), LKCS_ERROR_NATP_INVALID_ID);
  EXPECT_EQ(LKCS_Connect("ABCDEFGH-000001-XYZ", 1, 0), LKCS_ERROR_NATP_INVALID_ID);
  // 59 and 86401 seconds lie just outside the span from one minute to one day.
  EXPECT_EQ(LKCS_Listen("ABC-000001-XYZ", 59, 0, 1), LKCS_ERROR_NATP_INVALID_PARAMETER);
  EXPECT_EQ(LKCS_Listen("ABC-000001-XYZ", 86401, 0, 1), LKCS_ERROR_NATP_INVALID_PARAMETER);
}

TEST_F(Initialised, ConnectToUnresolvableServerStringFails) {
  std::string bad = lkcs_test::serverString(",", "");  // an empty name fails without any lookup
  // The library itself runs with a usable string, so NO_SERVER shows that the string given to the
  // call is the one that counts.
  EXPECT_EQ(LKCS_ConnectByServer("ABC-000001-XYZ", 1, 0, bad.c_str()), LKCS_ERROR_NATP_NO_SERVER);
  // The slot was given back.
  for (const auto& s : lkcs::lib().sessions) EXPECT_EQ(s.socket.load(), lkcs::kSlotFree);
}

TEST(LkcsApi, ServerStringsThatNameNoServerAreRefusedAtOnce) {
  // The odd-length case drops the last letter before the colon from this string. Two letters make
  // one byte, so the rest cannot be decoded.
  const std::string good = lkcs_test::serverString("127.0.0.1,", "key");
  struct Case {
    const char* name;
    std::string text;
    int init;     // LKCS_Init
    int connect;  // LKCS_ConnectByServer on a library started with a good string
  } cases[] = {
      {"letters past P", "TITFPJEVBEKACASFBSFIDNIQHUTZXXQWWZAFRBITDKFGTBUUOXTTZYTTBHXUEPEAUTRSJANMXBBQIWYWS",
       LKCS_ERROR_NATP_NO_SERVER, LKCS_ERROR_NATP_NO_SERVER},
      {"odd length", good.substr(0, good.find(':') - 1) + ":key", LKCS_ERROR_NATP_NO_SERVER,
       LKCS_ERROR_NATP_NO_SERVER},
      {"native form", "ABCDEFGHIJKLMNOP-$$", LKCS_ERROR_NATP_NO_SERVER, LKCS_ERROR_NATP_NO_SERVER},
      // Decodes, but to no name: a library for LAN peers only; nothing to connect through.
      {"no names", ":key", 0, LKCS_ERROR_NATP_NO_SERVER},
      {"good", good, 0, -999},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // -999 is no result code but marks the case whose string does name a server, the only one with
    // a name count above 0.
    EXPECT_EQ(lkcs::serverStringNames(c.text.c_str()) > 0, c.connect == -999);
    EXPECT_EQ(LKCS_Init(c.text.c_str()), c.init);
    // Only a successful init is undone; after a refused one the library is still down, as the init
    // with the good string below needs.
    if (c.init == 0) LKCS_DeInit();
    // A usable string would start a real connection attempt, which this test has no server for.
    if (c.connect == -999) continue;
    ASSERT_EQ(LKCS_Init(good.c_str()), 0);
    EXPECT_EQ(LKCS_ConnectByServer("ABC-000001-XYZ", 1, 0, c.text.c_str()), c.connect);
    for (const auto& s : lkcs::lib().sessions) EXPECT_EQ(s.socket.load(), lkcs::kSlotFree);
    LKCS_DeInit();
  }
}

}  // namespace

namespace {

TEST(LkcsNet, ProbesAnswerAtOnceWithoutTargetAndUseTheConfiguredOne) {
  lkcs::setProbeTargets(nullptr, nullptr);
  // The probes return 0 when no target is set, 1 when a packet was sent and -1 when the target is
  // no usable address.
  EXPECT_EQ(lkcs::probeIPv4(), 0);
  EXPECT_EQ(lkcs::probeIPv6(), 0);
  lkcs::setProbeTargets("127.0.0.1:9", "not-an-address");
  EXPECT_EQ(lkcs::probeIPv4(), 1);  // one zero byte to loopback goes out
  EXPECT_EQ(lkcs::probeIPv6(), -1);
  lkcs::setProbeTargets(nullptr, nullptr);
}

TEST(LkcsNet, AddressesAndBroadcast) {
  in_addr a{};
  // This address has all bits set, the same value that inet_addr returns for an error, so a
  // resolver relying on that return could not tell the two apart.
  ASSERT_EQ(lkcs::resolveIPv4("255.255.255.255", &a), 0);
  EXPECT_EQ(a.s_addr, INADDR_BROADCAST);
  ASSERT_EQ(lkcs::resolveIPv4("192.168.7.33", &a), 0);
  sockaddr_in b{};
  b.sin_addr.s_addr = lkcs::lanBroadcastAddress(a.s_addr);
  EXPECT_EQ(lkcs::addrText(b), "192.168.7.255");
  EXPECT_EQ(lkcs::resolveIPv4("", &a), -1);
  for (const lkcs::Interface& i : lkcs::scanInterfaces()) EXPECT_NE(i.text, "127.0.0.1");
  // A given port is tried once; port 0 draws from 10000..29999.
  int s1 = lkcs::openUdp(), s2 = lkcs::openUdp();
  sockaddr_in local{};
  int port = lkcs::bindSocket(s1, 0, &local);
  EXPECT_GE(port, 10000);
  EXPECT_LT(port, 30000);
  EXPECT_EQ(ntohs(local.sin_port), port);
  // s1 must still be open here: its hold on the port makes the second bind fail, and a given port
  // is not swapped for another one.
  EXPECT_EQ(lkcs::bindSocket(s2, static_cast<uint16_t>(port), nullptr), -1);
  close(s1);
  close(s2);
}

}  // namespace
