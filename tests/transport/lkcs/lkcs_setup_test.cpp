// The setup handler of the server thread, message by message: a session slot with a loopback
// socket, and a capture socket standing for the server, peer or relay it answers.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <vector>

#include "transport/lkcs/lkcs_net.h"
#include "transport/lkcs/lkcs_session.h"
#include "transport/lkcs/lkcs_wire.h"

using namespace lkcs;

namespace {

// Each test builds a message, hands its payload straight to the handler with a chosen sender
// address, then checks the slot's fields and the message types that reach the capture socket. No
// parser runs in front of the handler, so a test can alter the bytes of a built message first. The
// fixture frees the shared slot before and after each test, and messages within a test build on
// the state the earlier ones left, so their order matters.
constexpr int kSlot = 7;

class Setup : public ::testing::Test {
 protected:
  void SetUp() override {
    freeSlot(kSlot);
    Session& s = session();
    int sock = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a = loopback(0);
    bind(sock, reinterpret_cast<sockaddr*>(&a), sizeof a);
    s.socket = sock;
    s.didw = makeDid("TEST", 1, "ABCDE");
    capture_ = socket(AF_INET, SOCK_DGRAM, 0);
    bind(capture_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof peer_;
    // Both sockets bind to port 0, so the kernel picks a free port for each; only here does peer_
    // learn the one the capture socket got.
    getsockname(capture_, reinterpret_cast<sockaddr*>(&peer_), &len);
  }
  void TearDown() override {
    close(session().socket.load());
    freeSlot(kSlot);
    close(capture_);
  }
  static Session& session() { return lib().sessions[kSlot]; }
  static sockaddr_in loopback(uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
  }
  void handle(const Dgram& d, const sockaddr_in& from) {
    // The header is 4 bytes with the type in the second, so the handler gets the type separately
    // and a payload that is 4 bytes shorter than the datagram.
    handleSetupDatagram(kSlot, d.b[1], d.b + 4, d.n - 4, from);
  }
  // Types of everything the capture socket received.
  std::vector<uint8_t> received() {
    std::vector<uint8_t> types;
    uint8_t type, payload[kMaxDatagram];
    uint16_t len;
    sockaddr_in from;
    // Stops at the first 20 ms without a message that parses. This empties the socket, so a call
    // reports only what arrived since the previous call.
    while (recvParse("", capture_, &from, 20, &type, &len, payload, sizeof payload) == kParsed)
      types.push_back(type);
    return types;
  }
  int capture_ = -1;
  sockaddr_in peer_{};
};

TEST_F(Setup, RequestResultIsTakenOnlyWhilePendingOrRefusedWithFE) {
  Dgram d;
  buildResult(d, PKT_P2PReqAck, 0xFE);
  handle(d, peer_);
  EXPECT_EQ(session().reqResult, kResultFE);
  // 0xFE leaves the request open: this 0x00 replaces it, while the 0xFF after it no longer counts.
  buildResult(d, PKT_P2PReqAck, 0x00);
  handle(d, peer_);
  EXPECT_EQ(session().reqResult, 0);
  buildResult(d, PKT_P2PReqAck, 0xFF);
  handle(d, peer_);
  EXPECT_EQ(session().reqResult, 0);  // a settled answer stays
}

TEST_F(Setup, PunchToIsAnsweredUnlessItCarriesNoUsableAddress) {
  Dgram d;
  sockaddr_in bcast = loopback(1);
  bcast.sin_addr.s_addr = INADDR_BROADCAST;
  buildAddr(d, PKT_PunchTo, bcast);
  handle(d, peer_);
  buildAddr(d, PKT_PunchTo, sockaddr_in{});
  handle(d, peer_);
  EXPECT_TRUE(received().empty());
  buildAddr(d, PKT_PunchTo, peer_);
  // The sender is port 32100 but the punches arrive at the capture socket: they go to the address
  // inside the message.
  handle(d, loopback(32100));
  EXPECT_EQ(received(), std::vector<uint8_t>(4, PKT_PunchPkt));
  // A slot that only queries must stay silent for the very message that drew four punches above.
  session().queryOnly = 1;
  handle(d, loopback(32100));
  EXPECT_TRUE(received().empty());
}

TEST_F(Setup, PunchPktOfTheRightDeviceConnectsTheDevice) {
  Dgram d;
  session().bCorD = 1;
  buildDidMsg(d, PKT_PunchPkt, makeDid("TEST", 2, "ABCDE"));  // another device
  handle(d, peer_);
  EXPECT_TRUE(received().empty());
  EXPECT_FALSE(session().connected);
  // The DIDs differ only in the number, 2 against 1, and that is enough to be ignored. The
  // matching one connects the slot and makes the sender its remote address.
  buildDidMsg(d, PKT_PunchPkt, session().didw);
  handle(d, peer_);
  EXPECT_EQ(received(), std::vector<uint8_t>(4, PKT_P2pRdy));
  EXPECT_TRUE(session().connected && session().setupStop);
  EXPECT_EQ(session().bMode, 0);
  EXPECT_EQ(session().remote.sin_port, peer_.sin_port);
}

TEST_F(Setup, ClientAnswersPunchPktOnceAndConnectsOnP2pRdy) {
  Dgram d;
  buildDidMsg(d, PKT_PunchPkt, session().didw);
  handle(d, peer_);
  // With bCorD not set, a punch is answered by a single punch and leaves the slot unconnected; it
  // takes the P2pRdy below to connect.
  EXPECT_EQ(received(), std::vector<uint8_t>{PKT_PunchPkt});
  EXPECT_FALSE(session().connected);
  buildDidMsg(d, PKT_P2pRdy, session().didw);
  handle(d, peer_);
  EXPECT_TRUE(session().connected);
}

TEST_F(Setup, RelayListIsReadOnlyAsFarAsTheDatagramReaches) {
  session().relayState = kRelayListAsked;
  session().relayCounter = 0;
  Dgram d;
  sockaddr_in relays[2] = {peer_, peer_};
  buildListReqAck(d, relays, 2);
  // This is the first payload byte. Sixty entries of 16 bytes would need 960 bytes, but only 32
  // follow the 4-byte count field, so the handler must stop after two.
  d.b[4] = 60;  // the count claims 60 relays; two are carried
  handle(d, loopback(32100));
  EXPECT_EQ(received(), std::vector<uint8_t>(2, PKT_RlyHello));
  EXPECT_EQ(session().relayState, kRelayListGot);
}

TEST_F(Setup, RelayHandshakeStepsThroughItsStates) {
  session().relayState = kRelayListGot;
  Dgram d;
  buildEmpty(d, PKT_RlyHelloAck);
  handle(d, peer_);
  EXPECT_EQ(session().relayState, kRelayPortAsked);
  EXPECT_EQ(received(), std::vector<uint8_t>{PKT_RlyPort});
  buildRlyPortAck(d, 0xA1B2C3D4, 40000);
  handle(d, peer_);
  EXPECT_EQ(session().relayState, kRelayReqSent);
  EXPECT_EQ(session().relayMagic, 0xA1B2C3D4u);
  EXPECT_EQ(ntohs(session().relay.sin_port), 40000);
  buildResult(d, PKT_RlyReqAck, 0);
  handle(d, loopback(32100));
  EXPECT_EQ(session().relayState, kRelayWaitRdy);
  // The answers go to the address carried in the message, not to its sender. As the socket was
  // last emptied after RlyPort, the exact match also shows that the two steps between sent nothing
  // to it.
  buildHelloTo(d, peer_, 0xA1B2C3D4);
  handle(d, loopback(32100));
  EXPECT_EQ(received(), std::vector<uint8_t>(4, PKT_HelloToAck));
  buildDidMsg(d, PKT_RlyRdy, makeDid("OTHER", 1, "X"));
  handle(d, peer_);
  EXPECT_FALSE(session().connected);
  buildDidMsg(d, PKT_RlyRdy, session().didw);
  handle(d, peer_);
  EXPECT_TRUE(session().connected);
  EXPECT_EQ(session().bMode, 1);
  EXPECT_EQ(session().relayState, kRelayReady);
}

TEST_F(Setup, LoginAnswersSetTheLoginResult) {
  Dgram d;
  buildDevLgnExtAck(d, 0xFD, nullptr);
  handle(d, loopback(32100));
  EXPECT_EQ(session().loginResult, kResultFD);
  // The refusal must leave the earlier 0xFD result in place. The plain DevLgnAck below writes the
  // same field, so its 0 replaces that result.
  buildDevLgnExtAck(d, 0, "other-key");  // scrambled with a key we do not have: ignored
  handle(d, loopback(32100));
  EXPECT_EQ(session().loginResult, kResultFD);
  buildResult(d, PKT_DevLgnAck, 0);
  handle(d, loopback(32100));
  EXPECT_EQ(session().loginResult, 0);
}

}  // namespace
