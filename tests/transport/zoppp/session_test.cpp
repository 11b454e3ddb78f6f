// The session state machine without sockets or threads: two sessions joined by an in-memory
// network with a fake clock, a scripted server, loss, duplication and reordering.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "transport/zoppp/ZOPPP_Session.h"
#include "transport/zoppp/ZO_Socket.h"

using namespace zo::p2p;

namespace {

sockaddr_in A(const char* ip, uint16_t port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  inet_pton(AF_INET, ip, &a.sin_addr);
  return a;
}

struct Datagram {
  sockaddr_in from, to;
  std::vector<uint8_t> bytes;
  uint8_t type() const { return bytes.size() > 1 ? bytes[1] : 0xFF; }
};

const char* kDid = "ABCD-001234-EFGH";

class Net : public ::testing::Test {
 protected:
  ZoTime now{1000, 0};
  std::vector<Datagram> wire;  // everything sent, in order
  std::deque<Datagram> pending;
  std::map<uint32_t, CSession*> nodes;  // by port
  std::mt19937 rng{7};
  double loss = 0, dup = 0, reorder = 0;
  const sockaddr_in server = A("203.0.113.1", 32100);

  std::unique_ptr<CSession> make(int role, sockaddr_in self, const char* did = kDid) {
    SessionParams p;
    p.role = role;
    p.lanFlag = 1;
    p.did = did;
    p.channels = 8;
    p.queueSize = 256;
    p.serverCount = 1;
    p.servers[0] = server;
    p.realSocket = false;
    SessionEnv env;
    env.now = [this] { return now; };
    env.sleepMs = [](int) {};
    env.sink = [this, self](const uint8_t* d, size_t n, const sockaddr_in& to) {
      Datagram g{self, to, std::vector<uint8_t>(d, d + n)};
      wire.push_back(g);
      pending.push_back(g);
      return static_cast<int>(n);
    };
    int code = 1;
    auto s = CSession::create(p, env, &code);
    EXPECT_EQ(code, 0);
    nodes[ntohs(self.sin_port)] = s.get();
    return s;
  }

  static void inject(CSession& s, const sockaddr_in& from, const PktMsg& m, ZoTime at) {
    auto p = std::make_unique<PktMsg>(m);
    p->peer = from;
    p->lastSend = at;
    s.pktProc(std::move(p));
  }

  // Delivers what is pending (with the configured impairments) until the wire is quiet.
  void deliver(int rounds = 100) {
    for (int r = 0; r < rounds && !pending.empty(); ++r) {
      std::vector<Datagram> batch(pending.begin(), pending.end());
      pending.clear();
      std::uniform_real_distribution<double> u(0, 1);
      std::vector<Datagram> out;
      for (auto& g : batch) {
        if (u(rng) < loss) continue;
        out.push_back(g);
        if (u(rng) < dup) out.push_back(g);
      }
      for (size_t i = 0; i + 1 < out.size(); ++i)
        if (u(rng) < reorder) std::swap(out[i], out[i + 1]);
      for (auto& g : out) {
        auto it = nodes.find(ntohs(g.to.sin_port));
        if (it == nodes.end() || g.bytes.size() > kMaxDatagram) continue;
        auto p = std::make_unique<PktMsg>();
        std::copy(g.bytes.begin(), g.bytes.end(), p->data);
        p->length = static_cast<uint16_t>(g.bytes.size());
        p->peer = g.from;
        p->lastSend = now;
        it->second->pktProc(std::move(p));
      }
    }
  }

  // The sequences of the Drw datagrams sent, in order.
  std::vector<int> drwSeqs() const {
    std::vector<int> seqs;
    for (const Datagram& g : wire)
      if (g.type() == PKT_Drw && g.bytes.size() >= 8) seqs.push_back((g.bytes[6] << 8) | g.bytes[7]);
    return seqs;
  }
  size_t countSent(uint8_t type, const sockaddr_in* to = nullptr) const {
    return std::count_if(wire.begin(), wire.end(), [&](const Datagram& g) {
      return g.type() == type && (!to || ZO_SameAddr(g.to, *to));
    });
  }

  // A client and a device connected directly (for the tests that move data).
  const sockaddr_in pairClient = A("198.51.100.1", 4001), pairDevice = A("198.51.100.2", 4002);
  std::pair<std::unique_ptr<CSession>, std::unique_ptr<CSession>> connectedPair() {
    auto c = make(TYPE_CLIENT, pairClient);
    auto d = make(TYPE_DEVICE, pairDevice);
    punchBoth(*c, pairClient, *d, pairDevice);
    EXPECT_EQ(c->statusGet(), 0);
    EXPECT_EQ(d->statusGet(), 0);
    return {std::move(c), std::move(d)};
  }

  void punchBoth(CSession& c, sockaddr_in ca, CSession& d, sockaddr_in da) {
    PktMsg toC, toD;
    Pkt_AddrOnly(toC, PKT_PunchTo, da);
    Pkt_AddrOnly(toD, PKT_PunchTo, ca);
    inject(c, server, toC, now);
    inject(d, server, toD, now);
    deliver();
  }
};

}  // namespace

TEST_F(Net, DirectPathConnectsBothSides) {
  auto [c, d] = connectedPair();
  const sockaddr_in ca = pairClient, da = pairDevice;
  EXPECT_EQ(c->bMode, MODE_P2P);
  EXPECT_TRUE(ZO_SameAddr(c->peer(), da));
  EXPECT_TRUE(ZO_SameAddr(d->peer(), ca));
  SessionInfo info{};
  EXPECT_EQ(c->sessionInfo(&info), 0);
  EXPECT_STREQ(info.DID, kDid);
  EXPECT_TRUE(ZO_SameAddr(info.RemoteAddr, da));
}

TEST_F(Net, PunchPktOfAnotherDeviceChangesNothing) {
  const sockaddr_in ca = A("198.51.100.1", 4001);
  auto c = make(TYPE_CLIENT, ca);
  P2PDid other{};
  ZO_DidFromText("ZZZZ-000001-ZZ", &other);
  PktMsg m;
  Pkt_DidOnly(m, PKT_PunchPkt, other);
  inject(*c, A("198.51.100.9", 9), m, now);
  EXPECT_TRUE(wire.empty());
  EXPECT_EQ(c->statusGet(), 4);
}

TEST_F(Net, DispatchAcceptsOnlyTheMessagesOfTheCurrentState) {
  const sockaddr_in ca = A("198.51.100.1", 4001), da = A("198.51.100.2", 4002);
  auto c = make(TYPE_CLIENT, ca);
  // Connecting: a Close and a Drw are dropped.
  PktMsg close, data;
  Pkt_Empty(close, PKT_Close);
  uint8_t b = 1;
  Pkt_Drw(data, 0, 0, &b, 1);
  inject(*c, da, close, now);
  inject(*c, da, data, now);
  EXPECT_EQ(c->statusGet(), 4);
  uint8_t out[4];
  EXPECT_EQ(c->read(0, out, 4), 0);
  // Connected: a HelloAck is dropped (the WAN address stays).
  auto d = make(TYPE_DEVICE, da);
  punchBoth(*c, ca, *d, da);
  ASSERT_EQ(c->statusGet(), 0);
  PktMsg ha;
  Pkt_HelloAck(ha, A("192.0.2.99", 1));
  inject(*c, server, ha, now);
  EXPECT_NE(ZO_AddrText(c->wanAddr()), "192.0.2.99");
  // A Close from a stranger is ignored; from the peer it ends the session.
  inject(*c, A("192.0.2.5", 5), close, now);
  EXPECT_EQ(c->statusGet(), 0);
  inject(*c, da, close, now);
  EXPECT_EQ(c->statusGet(), ERROR_NATP_CLOSED_BY_PEER);
}

TEST_F(Net, AliveFromAStrangerIsAnsweredToThePeerAndClosedToTheStranger) {
  const sockaddr_in ca = A("198.51.100.1", 4001), da = A("198.51.100.2", 4002), x = A("192.0.2.7", 7);
  auto c = make(TYPE_CLIENT, ca);
  auto d = make(TYPE_DEVICE, da);
  punchBoth(*c, ca, *d, da);
  wire.clear();
  pending.clear();
  PktMsg alive;
  Pkt_Empty(alive, PKT_Alive);
  inject(*c, x, alive, now);
  EXPECT_EQ(countSent(PKT_AliveAck, &da), 1u);
  EXPECT_EQ(countSent(PKT_Close, &x), 1u);
}

TEST_F(Net, HeartbeatEndsASilentSession) {
  for (int mode : {MODE_P2P, MODE_RELAY}) {
    const sockaddr_in ca = A("198.51.100.1", 4001), da = A("198.51.100.2", 4002);
    auto c = make(TYPE_CLIENT, ca);
    auto d = make(TYPE_DEVICE, da);
    punchBoth(*c, ca, *d, da);
    c->bMode = mode;
    wire.clear();
    pending.clear();
    const int passes = mode == MODE_P2P ? 11 : 16;
    for (int i = 0; i < passes; ++i) EXPECT_EQ(c->maintain(true), 0) << i;
    EXPECT_EQ(countSent(PKT_Alive, &da), static_cast<size_t>(passes));
    EXPECT_EQ(c->maintain(true), ERROR_NATP_CLOSED_TIMEOUT);
    EXPECT_EQ(countSent(PKT_Close, &da), 1u);
  }
}

TEST_F(Net, LocalCloseSendsCloseOnlyWhenConnected) {
  const sockaddr_in ca = A("198.51.100.1", 4001), da = A("198.51.100.2", 4002);
  auto idle = make(TYPE_CLIENT, A("198.51.100.3", 4003));
  idle->setStatus(ERROR_NATP_CLOSED_BY_CALL);
  EXPECT_EQ(countSent(PKT_Close), 0u);
  auto c = make(TYPE_CLIENT, ca);
  auto d = make(TYPE_DEVICE, da);
  punchBoth(*c, ca, *d, da);
  wire.clear();
  c->setStatus(ERROR_NATP_CLOSED_BY_CALL);
  EXPECT_EQ(countSent(PKT_Close, &da), 1u);
}

TEST_F(Net, AcceptedLoginIsNotUndoneByALaterRefusal) {
  auto d = make(TYPE_DEVICE, A("198.51.100.2", 4002));
  PktMsg ok, refuse;
  Pkt_ResultAck(ok, PKT_DevLgnAck, 0);
  Pkt_ResultAck(refuse, PKT_P2PReqAck, ERROR_NATP_SVR_FE);
  inject(*d, server, ok, now);
  inject(*d, server, refuse, now);
  int reqAck = 99;
  EXPECT_EQ(d->statusGet(&reqAck), 3);
  EXPECT_EQ(reqAck, 0);
}

TEST_F(Net, RelayHandshakeMessages) {
  const sockaddr_in ca = A("198.51.100.1", 4001), relay = A("198.51.100.50", 5000);
  auto c = make(TYPE_CLIENT, ca);
  // The same relay three times in a row: one RlyHello per walk.
  PktMsg list;
  const sockaddr_in three[3] = {relay, relay, relay};
  Pkt_ListReqAck(list, three, 3);
  inject(*c, server, list, now);
  EXPECT_EQ(countSent(PKT_RlyHello, &relay), 2u);
  EXPECT_EQ(c->statusGet(), 3);
  // A ListReqAck whose count exceeds its entries reads only the entries present.
  list.data[4] = 0xFF;
  inject(*c, server, list, now);
  EXPECT_EQ(countSent(PKT_RlyHello, &relay), 4u);

  PktMsg hack;
  Pkt_Empty(hack, PKT_RlyHelloAck);
  inject(*c, relay, hack, now);
  EXPECT_EQ(c->statusGet(), 2);
  EXPECT_EQ(countSent(PKT_RlyPort, &relay), 2u);

  const uint8_t magic[4] = {'W', 'X', 'Y', 'Z'};
  PktMsg pack;
  Pkt_RlyPortAck(pack, magic, htons(6000));
  inject(*c, relay, pack, now);
  EXPECT_EQ(c->statusGet(), 1);
  ASSERT_EQ(countSent(PKT_RlyReq, &server), 2u);
  const Datagram& req = wire.back();
  EXPECT_EQ(req.bytes[26], uint8_t(6000 & 0xFF));  // the port that RlyPortAck carried, LE
  // Within 2 s at status 1: ignored; after 2 s: one more RlyReq.
  now = ZO_TimeAddMs(now, 1500);
  inject(*c, relay, pack, now);
  EXPECT_EQ(countSent(PKT_RlyReq), 2u);
  now = ZO_TimeAddMs(now, 600);
  inject(*c, relay, pack, now);
  EXPECT_EQ(countSent(PKT_RlyReq), 3u);

  // HelloTo with another magic is ignored; with ours it answers HelloToAck twice.
  const uint8_t wrong[4] = {'B', 'A', 'D', '!'};
  PktMsg ht;
  Pkt_HelloTo(ht, relay, wrong);
  inject(*c, server, ht, now);
  EXPECT_EQ(countSent(PKT_HelloToAck), 0u);
  Pkt_HelloTo(ht, relay, magic);
  inject(*c, server, ht, now);
  EXPECT_EQ(countSent(PKT_HelloToAck, &relay), 2u);

  // RlyRdy reflected from our own WAN address is ignored; from the relay it connects.
  PktMsg wanAck;
  Pkt_HelloAck(wanAck, relay);  // pretend the server saw us at the relay's address
  inject(*c, server, wanAck, now);
  P2PDid did{};
  ZO_DidFromText(kDid, &did);
  PktMsg rdy;
  Pkt_DidOnly(rdy, PKT_RlyRdy, did);
  inject(*c, relay, rdy, now);
  EXPECT_EQ(c->statusGet(), 1);
  Pkt_HelloAck(wanAck, ca);
  inject(*c, server, wanAck, now);
  inject(*c, relay, rdy, now);
  EXPECT_EQ(c->statusGet(), 0);
  EXPECT_EQ(c->bMode, MODE_RELAY);
}

TEST_F(Net, MalformedAndHostileDatagramsChangeNothing) {
  const sockaddr_in ca = A("198.51.100.1", 4001), da = A("198.51.100.2", 4002);
  auto c = make(TYPE_CLIENT, ca);
  auto d = make(TYPE_DEVICE, da);
  punchBoth(*c, ca, *d, da);
  // Drw on a channel beyond the count, a Drw far ahead, a DrwAck lying about its count.
  PktMsg drw;
  uint8_t b = 1;
  Pkt_Drw(drw, 9, 0, &b, 1);
  inject(*c, da, drw, now);
  Pkt_Drw(drw, 0, 2000, &b, 1);
  inject(*c, da, drw, now);
  PktMsg ack;
  const uint16_t s = 3;
  Pkt_DrwAck(ack, 0, &s, 1);
  ack.data[7] = 0xFF;
  inject(*c, da, ack, now);
  uint32_t readable = 1;
  EXPECT_EQ(c->channelBuffer(0, nullptr, &readable), 0);
  EXPECT_EQ(readable, 0u);
  EXPECT_EQ(c->statusGet(), 0);
  c->drwAckFlush(0);
  EXPECT_EQ(countSent(PKT_DrwAck), 0u);  // nothing was acknowledged
}

// A cycle's resend goes out ahead of its new data (in the same batch), and alone when there is
// no new data; the scan still resends one segment a cycle.
TEST_F(Net, ResendLeadsTheCyclesNewDataAndGoesAloneWithout) {
  auto [c, d] = connectedPair();
  const std::vector<uint8_t> data(2 * kSegmentSize, 0x42);
  ASSERT_EQ(c->write(0, data.data(), data.size()), int(data.size()));
  now = ZO_TimeAddMs(now, 20);
  c->sendCycle();
  ASSERT_EQ(drwSeqs(), (std::vector<int>{0, 1}));
  pending.clear();  // both lost
  ASSERT_EQ(c->write(0, data.data(), kSegmentSize), int(kSegmentSize));
  now = ZO_TimeAddMs(now, 300);  // past the resend interval
  wire.clear();
  c->sendCycle();
  EXPECT_EQ(drwSeqs(), (std::vector<int>{0, 2}));
  pending.clear();
  now = ZO_TimeAddMs(now, 300);
  wire.clear();
  c->sendCycle();
  EXPECT_EQ(drwSeqs(), (std::vector<int>{1}));
}

// A lost DrwAck costs no resend when the next one comes through: the receiver repeats each
// sequence in the following DrwAck, so the sender never resends data the receiver already holds
// (before, each of the lost DrwAck's sequences was resent, one a cycle, as if its data were lost).
TEST_F(Net, LostDrwAckCostsNoResendOfDataAlreadyReceived) {
  auto [c, d] = connectedPair();
  const std::vector<uint8_t> data(3 * kSegmentSize, 0x42);
  ASSERT_EQ(c->write(0, data.data(), data.size()), int(data.size()));
  now = ZO_TimeAddMs(now, 20);
  c->sendCycle();
  ASSERT_EQ(drwSeqs(), (std::vector<int>{0, 1, 2}));
  deliver(1);  // the data arrives
  ASSERT_EQ(d->drwAckFlush(0), 3);
  ASSERT_EQ(pending.size(), 1u);
  pending.clear();  // its acknowledgement is lost
  ASSERT_EQ(c->write(0, data.data(), data.size()), int(data.size()));
  wire.clear();
  for (int cycle = 0; cycle < 8; ++cycle) {
    now = ZO_TimeAddMs(now, 20);
    c->sendCycle();
    deliver(1);
    d->drwAckFlush(0);
    deliver(1);
  }
  EXPECT_EQ(drwSeqs(), (std::vector<int>{3, 4, 5}));  // the new data only, each once
  EXPECT_EQ(c->cycleCounts().scanResends.load(), 0u);
  EXPECT_EQ(c->sendControl().inFlight, 0);
  ChannelStatus recv{};
  d->channelStatus(0, &recv, nullptr);
  EXPECT_EQ(recv.lastPushed, 5);  // no duplicate arrived after the new data
}

// Whatever the cycle's burst, a DrwAck lost between two that arrive costs no resend: each
// acknowledgement goes out again in the very next DrwAck, however full the two are. Bursts above
// 12 segments leave a DrwAck no room for all of the previous one's sequences; those then go out in
// a second DrwAck of the same flush instead of waiting behind later ones (before, they lagged and
// the sender resent data the receiver held, at once when later acknowledgements skipped them).
TEST_F(Net, LostDrwAckBetweenTwoThatArriveCostsNoResendWhateverTheBurst) {
  struct Case {
    int segments;   // written in one go; the window ramps up to send them
    int lostEvery;  // every lostEvery-th DrwAck of the device is lost (never two in a row)
  };
  for (const Case& k : {Case{100, 2}, Case{600, 2}, Case{600, 3}, Case{600, 5}, Case{1000, 7}}) {
    SCOPED_TRACE(std::to_string(k.segments) + " segments, 1 in " + std::to_string(k.lostEvery) +
                 " DrwAcks lost");
    wire.clear();
    pending.clear();
    auto [c, d] = connectedPair();
    const std::vector<uint8_t> data(size_t(k.segments) * kSegmentSize, 0x42);
    int written = 0, drwAcks = 0, widest = 0;
    std::map<int, int> drwSent;  // sequence -> times sent
    std::vector<uint8_t> got(data.size());
    size_t have = 0;
    for (int cycle = 0; cycle < 400 && have < data.size(); ++cycle) {
      if (written < int(data.size())) {
        const int n = c->write(0, data.data() + written, data.size() - size_t(written));
        ASSERT_GE(n, 0);
        written += n;
      }
      now = ZO_TimeAddMs(now, 20);
      c->sendCycle();
      widest = std::max(widest, c->sendControl().cwnd);
      for (const Datagram& g : pending)
        if (g.type() == PKT_Drw && g.bytes.size() >= 8) ++drwSent[(g.bytes[6] << 8) | g.bytes[7]];
      deliver(1);
      d->drwAckFlush(0);
      // The last DrwAcks of the transfer stay whole: nothing follows them to carry them again.
      for (auto it = pending.begin(); it != pending.end();) {
        const bool ack = it->type() == PKT_DrwAck;
        if (ack && ++drwAcks % k.lostEvery == 0 && written < int(data.size()))
          it = pending.erase(it);
        else
          ++it;
      }
      deliver(1);
      int n;
      while ((n = d->read(0, got.data() + have, got.size() - have)) > 0) have += size_t(n);
    }
    ASSERT_EQ(have, data.size());
    EXPECT_GT(widest, 12);  // bursts too large for one DrwAck and its repeats
    EXPECT_EQ(c->cycleCounts().scanResends.load(), 0u);
    for (const auto& [seq, times] : drwSent) EXPECT_EQ(times, 1) << "sequence " << seq;
    EXPECT_EQ(int(drwSent.size()), k.segments);
  }
}

class Transfer : public Net, public ::testing::WithParamInterface<std::tuple<double, double, double>> {};

TEST_P(Transfer, BytesArriveInOrderDespiteLossDuplicationAndReordering) {
  auto pair = connectedPair();  // named, not bound: a lambda below takes c
  auto& c = pair.first;
  auto& d = pair.second;
  ASSERT_EQ(c->statusGet(), 0);
  std::tie(loss, dup, reorder) = GetParam();

  std::vector<uint8_t> in(300 * 1024 + 17);
  std::mt19937 g(3);
  for (auto& x : in) x = static_cast<uint8_t>(g());
  std::vector<uint8_t> out;
  size_t written = 0;
  // Cycles with nothing queued or in flight are no part of the send statistics.
  const auto busyCycles = [&] { return c->cycleCounts().busyCycles.load(); };
  for (int i = 0; i < 3; ++i) c->sendCycle();
  EXPECT_EQ(busyCycles(), 0u);
  for (int cycle = 0; cycle < 20000 && out.size() < in.size(); ++cycle) {
    if (written < in.size()) {
      int n = c->write(3, in.data() + written, in.size() - written);
      ASSERT_GE(n, 0);
      written += static_cast<size_t>(n);
    }
    now = ZO_TimeAddMs(now, 10);
    c->sendCycle();
    deliver(1);
    for (int ch = 0; ch < 8; ++ch) d->drwAckFlush(ch);
    deliver(1);
    now = ZO_TimeAddMs(now, 10);
    uint8_t buf[8192];
    int n;
    while ((n = d->read(3, buf, sizeof buf)) > 0) out.insert(out.end(), buf, buf + n);
    if (cycle % 31 == 0) {  // keep the heartbeat fed like the response thread does
      d->maintain(true);
      c->maintain(true);
      deliver(1);
    }
  }
  ASSERT_EQ(out.size(), in.size());
  EXPECT_TRUE(out == in);
  EXPECT_EQ(c->statusGet(), 0);

  // The last acknowledgements come in; from then on the cycles are idle again.
  for (int cycle = 0; cycle < 2000 && c->sendControl().inFlight > 0; ++cycle) {
    now = ZO_TimeAddMs(now, 20);
    c->sendCycle();
    deliver(1);
    for (int ch = 0; ch < 8; ++ch) d->drwAckFlush(ch);
    deliver(1);
  }
  ASSERT_EQ(c->sendControl().inFlight, 0);
  const CSession::CycleCounts& n = c->cycleCounts();
  const uint64_t busy = busyCycles();
  for (int i = 0; i < 3; ++i) c->sendCycle();
  EXPECT_EQ(busyCycles(), busy);
  EXPECT_EQ(n.newSent.load(), (in.size() + kSegmentSize - 1) / kSegmentSize);
  EXPECT_LE(n.scanResends.load(), busy);  // at most one resend of the scan a cycle
  EXPECT_LE(n.blocked.load() + n.idle.load(), busy);
  if (loss == 0.0) {
    EXPECT_EQ(n.scanResends.load() + n.blindResends.load(), 0u);
  }
}

INSTANTIATE_TEST_SUITE_P(Impairments, Transfer,
                         ::testing::Values(std::make_tuple(0.0, 0.0, 0.0), std::make_tuple(0.05, 0.01, 0.05),
                                           std::make_tuple(0.2, 0.1, 0.3)));

TEST(SendPacing, StartingWindowsByPath) {
  struct Case {
    PathKind kind;
    int cwnd, cap, interval;
  } cases[] = {{kPathPrivate, 12, 32, 210}, {kPathPublic, 3, 24, 210}, {kPathRelay, 2, 12, 600}};
  for (auto& k : cases) {
    SendControl sc;
    SC_Setup(sc, k.kind, ZoTime{});
    EXPECT_EQ(sc.cwnd, k.cwnd);
    EXPECT_EQ(sc.cap, k.cap);
    EXPECT_EQ(sc.resendInterval, k.interval);
  }
}

TEST(SendPacing, SlowPathIsCappedAtEverySample) {
  SendControl sc;
  SC_Setup(sc, kPathPublic, ZoTime{});
  ZO_RttUpdate(sc.est, 250);
  SC_AfterScan(sc, kPathPublic, true);
  EXPECT_EQ(sc.baseRtt, 250);
  EXPECT_EQ(sc.cap, 6);
  EXPECT_EQ(sc.cwnd, 3);  // set to 2, then grown by one (not blocked)
  sc.cwnd = 5;
  SC_AfterScan(sc, kPathPublic, true);
  EXPECT_EQ(sc.cwnd, 3);
}

TEST(SendPacing, ThresholdAndRelayInterval) {
  SendControl sc;
  SC_Setup(sc, kPathPublic, ZoTime{});
  sc.curRtt = 100;
  sc.cwnd = 10;
  sc.cap = 24;
  sc.inFlight = 120;  // (2*5+2)*10 = 120: not above
  SC_AfterScan(sc, kPathPublic, false);
  EXPECT_FALSE(sc.blocked);
  EXPECT_EQ(sc.cwnd, 11);
  sc.cwnd = 10;
  sc.inFlight = 121;
  SC_AfterScan(sc, kPathPublic, false);
  EXPECT_TRUE(sc.blocked);
  EXPECT_EQ(sc.cwnd, 2);

  SendControl r;
  SC_Setup(r, kPathRelay, ZoTime{});
  r.curRtt = 500;
  SC_AfterScan(r, kPathRelay, false);
  EXPECT_EQ(r.resendInterval, 600);
  r.curRtt = 200;
  SC_AfterScan(r, kPathRelay, false);
  EXPECT_EQ(r.resendInterval, 300);
}

TEST(SendPacing, TwoIdleWindowsResetAndHalve) {
  SendControl sc;
  SC_Setup(sc, kPathPrivate, ZoTime{0, 0});
  sc.cwnd = 30;
  SC_WindowEnd(sc, kPathPrivate, ZoTime{1, 500000});  // first idle window: halves (no sample yet)
  EXPECT_EQ(sc.idleWindows, 1);
  EXPECT_EQ(sc.cwnd, 15);
  SC_WindowEnd(sc, kPathPrivate, ZoTime{2, 600000});  // second: set-up (12), then halved
  EXPECT_EQ(sc.cwnd, 6);
  EXPECT_EQ(sc.resendInterval, 210);
}

namespace {

sockaddr_in6 A6(const char* ip, uint16_t port) {
  sockaddr_in6 a{};
  a.sin6_family = AF_INET6;
  a.sin6_port = htons(port);
  inet_pton(AF_INET6, ip, &a.sin6_addr);
  return a;
}

std::string text6(const sockaddr_in6& a) {
  char b[INET6_ADDRSTRLEN] = {};
  inet_ntop(AF_INET6, &a.sin6_addr, b, sizeof b);
  return std::string(b) + "." + std::to_string(ntohs(a.sin6_port));
}

// A client in IPv6 mode (an IPv6-only network): it reaches its server and its peer at their
// IPv6 forms, learns the peer's IPv6 source, keeps to it for data, Alive and Close, and accepts a
// Close only from it.
class Ipv6Client : public ::testing::Test {
 protected:
  ZoTime now{1000, 0};
  std::vector<std::pair<std::string, std::vector<uint8_t>>> sent;  // destination text, bytes
  std::unique_ptr<CSession> c;

  void SetUp() override {
    SessionParams p;
    p.role = TYPE_CLIENT;
    p.did = kDid;
    p.serverCount = 1;
    p.servers[0] = A("192.0.2.1", 32100);
    p.realSocket = false;
    p.ipv6 = 1;
    SessionEnv env;
    env.now = [this] { return now; };
    env.sleepMs = [](int) {};
    env.sink = [](const uint8_t*, size_t, const sockaddr_in&) -> int {
      ADD_FAILURE() << "an IPv4 send in IPv6 mode";
      return -1;
    };
    env.sink6 = [this](const uint8_t* d, size_t n, const sockaddr_in6& to) {
      sent.emplace_back(text6(to), std::vector<uint8_t>(d, d + n));
      return static_cast<int>(n);
    };
    int code = 1;
    c = CSession::create(p, env, &code);
    ASSERT_EQ(code, 0);
    ASSERT_TRUE(c->ipv6());
  }
  // A datagram from an IPv6 source, with the IPv4 form the receive thread derives.
  void receive(const PktMsg& m, const sockaddr_in6& from) {
    auto p = std::make_unique<PktMsg>(m);
    p->peer6 = from;
    IOS_IPV6toIPV4(&from, &p->peer);
    p->lastSend = now;
    c->pktProc(std::move(p));
  }
  std::vector<std::string> destinationsOf(uint8_t type) const {
    std::vector<std::string> out;
    for (auto& [to, b] : sent)
      if (b.size() > 1 && b[1] == type) out.push_back(to);
    return out;
  }
};

}  // namespace

TEST_F(Ipv6Client, ServerRequestsGoToTheServersNat64Form) {
  c->S_Pkt_Hello();
  c->S_Pkt_P2PReq();
  c->S_Pkt_LanSearch();  // no IPv4 LAN to search: nothing is sent
  EXPECT_EQ(destinationsOf(PKT_Hello), std::vector<std::string>{"64:ff9b::c000:201.32100"});
  EXPECT_EQ(destinationsOf(PKT_P2PReq), std::vector<std::string>{"64:ff9b::c000:201.32100"});
  EXPECT_TRUE(destinationsOf(PKT_LanSearch).empty());
}

TEST_F(Ipv6Client, PunchedPeerIsReachedAtItsIpv6SourceForDataAliveAndClose) {
  // PunchTo names the device by its IPv4 form: the punch goes to its NAT64 form.
  PktMsg punchTo;
  Pkt_AddrOnly(punchTo, PKT_PunchTo, A("198.51.100.7", 40000));
  receive(punchTo, A6("64:ff9b::c000:201", 32100));
  EXPECT_EQ(destinationsOf(PKT_PunchPkt), std::vector<std::string>(2, "64:ff9b::c633:6407.40000"));
  // The device's own punch arrives from an IPv6 address that is not under the prefix.
  const sockaddr_in6 dev = A6("2001:db8::7", 40001);
  PktMsg punch;
  Pkt_DidOnly(punch, PKT_PunchPkt, c->did());
  receive(punch, dev);
  EXPECT_EQ(c->statusGet(), 0);
  EXPECT_EQ(text6(c->peer6()), "2001:db8::7.40001");
  EXPECT_EQ(destinationsOf(PKT_P2pRdy), std::vector<std::string>(3, "2001:db8::7.40001"));
  EXPECT_EQ(destinationsOf(PKT_Alive), std::vector<std::string>{"2001:db8::7.40001"});
  // Data and the heartbeat go to the same address.
  sent.clear();
  ASSERT_EQ(c->write(0, reinterpret_cast<const uint8_t*>("hello"), 5), 5);
  c->sendCycle();
  c->maintain(true);
  EXPECT_EQ(destinationsOf(PKT_Drw), std::vector<std::string>{"2001:db8::7.40001"});
  EXPECT_EQ(destinationsOf(PKT_Alive), std::vector<std::string>{"2001:db8::7.40001"});
  // A Close from another IPv6 address with the same last four bytes is not the peer's.
  PktMsg close;
  Pkt_Empty(close, PKT_Close);
  receive(close, A6("2001:db8:1::7", 40001));
  EXPECT_EQ(c->statusGet(), 0);
  receive(close, dev);
  EXPECT_EQ(c->statusGet(), ERROR_NATP_CLOSED_BY_PEER);
}

namespace {

// A resolver that answers every look-up with one address of the given family.
int g_family = AF_INET6;
int fakeLookup(const char* host, const char*, const addrinfo*, addrinfo** res) {
  if (std::string(host) == "192.0.2.99") return EAI_NONAME;
  auto* ai = new addrinfo{};
  if (g_family == AF_INET6) {
    auto* a = new sockaddr_in6{};
    a->sin6_family = AF_INET6;
    in_addr v4{};
    inet_pton(AF_INET, host, &v4);
    a->sin6_addr.s6_addr[0] = 0x20;
    a->sin6_addr.s6_addr[1] = 0x01;
    a->sin6_addr.s6_addr[2] = 0x0d;
    a->sin6_addr.s6_addr[3] = 0xb8;
    std::memcpy(a->sin6_addr.s6_addr + 12, &v4, 4);
    ai->ai_family = AF_INET6;
    ai->ai_addr = reinterpret_cast<sockaddr*>(a);
    ai->ai_addrlen = sizeof *a;
  } else {
    auto* a = new sockaddr_in{};
    a->sin_family = AF_INET;
    inet_pton(AF_INET, host, &a->sin_addr);
    ai->ai_family = AF_INET;
    ai->ai_addr = reinterpret_cast<sockaddr*>(a);
    ai->ai_addrlen = sizeof *a;
  }
  *res = ai;
  return 0;
}
void fakeFree(addrinfo* ai) {
  if (ai && ai->ai_family == AF_INET6) delete reinterpret_cast<sockaddr_in6*>(ai->ai_addr);
  if (ai && ai->ai_family == AF_INET) delete reinterpret_cast<sockaddr_in*>(ai->ai_addr);
  delete ai;
}

}  // namespace

// The servers' IPv6 forms come from the resolver (a synthesising one answers with IPv6); an IPv4
// answer for a reachable server keeps IPv4; a failed look-up is an error.
TEST(Nat64, ServerConversionFollowsTheResolver) {
  ZO_SetAddrInfoForTest(&fakeLookup, &fakeFree);
  const sockaddr_in servers[2] = {A("127.0.0.1", 32100), A("127.0.0.2", 32100)};
  sockaddr_in6 v6[2] = {};
  g_family = AF_INET6;
  EXPECT_EQ(IOS_Server_IPV4toIPV6(2, servers, v6), 1);
  EXPECT_EQ(text6(v6[0]), "2001:db8::7f00:1.32100");
  EXPECT_EQ(text6(v6[1]), "2001:db8::7f00:2.32100");
  g_family = AF_INET;
  EXPECT_EQ(IOS_Server_IPV4toIPV6(2, servers, v6), 0);
  const sockaddr_in bad[1] = {A("192.0.2.99", 32100)};
  EXPECT_EQ(IOS_Server_IPV4toIPV6(1, bad, v6), -1);
  EXPECT_EQ(IOS_Server_IPV4toIPV6(0, servers, v6), -1);
  ZO_SetAddrInfoForTest(nullptr, nullptr);
}

TEST(Nat64, SynthesisAndItsInverse) {
  const uint8_t wellKnown[12] = {0x00, 0x64, 0xff, 0x9b};
  const sockaddr_in6 a = ZO_Nat64Synth(wellKnown, A("192.0.2.33", 5000));  // the RFC 6052 example
  EXPECT_EQ(text6(a), "64:ff9b::c000:221.5000");
  sockaddr_in back{};
  ASSERT_EQ(IOS_IPV6toIPV4(&a, &back), 0);
  EXPECT_TRUE(ZO_SameAddr(back, A("192.0.2.33", 5000)));
}
