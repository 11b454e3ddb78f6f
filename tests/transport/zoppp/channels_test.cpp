// Channel queues: segmentation, ordered reassembly, the receive window, acknowledgement batching,
// the resend schedule and fast resend, and the session list, with a fake clock and send sink.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <map>
#include <numeric>
#include <vector>

#include "transport/zoppp/ZOPPP_PktAck.h"
#include "transport/zoppp/ZOPPP_PktQue.h"
#include "transport/zoppp/ZOPPP_SessionQueue.h"

using namespace zo::p2p;

namespace {

PktPtr drw(uint8_t ch, uint16_t seq, size_t n, uint8_t fill) {
  auto p = std::make_unique<PktMsg>();
  std::vector<uint8_t> d(n, fill);
  Pkt_Drw(*p, ch, seq, d.data(), n);
  return p;
}

std::vector<uint8_t> readAll(PktQueue& q, size_t max = 1 << 16) {
  std::vector<uint8_t> out(max);
  int n = q.dataRead(out.data(), max);
  out.resize(static_cast<size_t>(n));
  return out;
}

// The receive queue after its next expected sequence was moved to `seq` (by reading empties).
void advanceTo(PktQueue& q, uint16_t seq) {
  uint16_t s = 0;
  while (s != seq) {
    q.pktPush(drw(0, s, 0, 0));
    uint8_t b;
    q.dataRead(&b, 1);
    s = static_cast<uint16_t>(s + 1);
  }
}

}  // namespace

TEST(SendQueue, SplitsIntoSegmentsWithConsecutiveSequences) {
  PktQueue q(8);
  std::vector<uint8_t> data(3000);
  std::iota(data.begin(), data.end(), 0);
  EXPECT_EQ(q.dataWrite(data.data(), data.size(), 4), 3000);
  std::vector<size_t> lens;
  std::vector<uint16_t> seqs;
  while (auto p = q.takeFront()) {
    lens.push_back(p->drwDataLen());
    seqs.push_back(p->seq());
    EXPECT_EQ(p->channel(), 4);
  }
  EXPECT_EQ(lens, (std::vector<size_t>{1024, 1024, 952}));
  EXPECT_EQ(seqs, (std::vector<uint16_t>{0, 1, 2}));
}

TEST(SendQueue, FullQueueTakesNothingAndEmptyWriteQueuesOneEmptyDrw) {
  PktQueue q(2);
  std::vector<uint8_t> data(5000, 1);
  EXPECT_EQ(q.dataWrite(data.data(), data.size(), 0), 2048);
  EXPECT_EQ(q.dataWrite(data.data(), data.size(), 0), 0);
  PktQueue e(2);
  EXPECT_EQ(e.dataWrite(nullptr, 0, 0), 0);
  uint32_t n = 0;
  e.counts(&n, nullptr, nullptr);
  EXPECT_EQ(n, 1u);
}

TEST(ReceiveQueue, ReordersAndStopsAtGaps) {
  PktQueue q(16);
  EXPECT_EQ(q.pktPush(drw(0, 0, 3, 'a')), kPushInserted);
  EXPECT_EQ(q.pktPush(drw(0, 2, 3, 'c')), kPushInserted);
  EXPECT_EQ(readAll(q), std::vector<uint8_t>({'a', 'a', 'a'}));  // stops at the gap
  EXPECT_EQ(q.pktPush(drw(0, 1, 3, 'b')), kPushInserted);
  EXPECT_EQ(readAll(q), std::vector<uint8_t>({'b', 'b', 'b', 'c', 'c', 'c'}));
}

TEST(ReceiveQueue, DuplicatesReplaceAndAlreadyReadIsDroppedButAcknowledged) {
  PktQueue q(16);
  EXPECT_EQ(q.pktPush(drw(0, 1, 2, 'x')), kPushInserted);
  EXPECT_EQ(q.pktPush(drw(0, 1, 2, 'y')), kPushReplaced);
  EXPECT_EQ(q.pktPush(drw(0, 0, 1, 'a')), kPushInserted);
  EXPECT_EQ(readAll(q), std::vector<uint8_t>({'a', 'y', 'y'}));
  // Sequence 0 again, after it was read, into an empty queue: dropped, still acknowledged.
  EXPECT_EQ(q.pktPush(drw(0, 0, 1, 'a')), kPushInserted);
  uint32_t n = 9;
  q.counts(&n, nullptr, nullptr);
  EXPECT_EQ(n, 0u);
}

TEST(ReceiveQueue, WrapsFrom65535ToZero) {
  PktQueue q(16);
  advanceTo(q, 65535);
  q.pktPush(drw(0, 0, 1, 'z'));
  q.pktPush(drw(0, 65535, 1, 'y'));
  EXPECT_EQ(readAll(q), std::vector<uint8_t>({'y', 'z'}));
}

TEST(ReceiveQueue, RefusesSegmentsFarAheadSoAPeerCannotGrowIt) {
  PktQueue q(16);
  EXPECT_EQ(q.pktPush(drw(0, kRecvAheadLimit - 1, 1, 'a')), kPushInserted);
  EXPECT_EQ(q.pktPush(drw(0, kRecvAheadLimit, 1, 'a')), kPushRefused);
  EXPECT_EQ(q.pktPush(drw(0, 30000, 1, 'a')), kPushRefused);
  uint32_t n = 0;
  q.counts(&n, nullptr, nullptr);
  EXPECT_EQ(n, 1u);
}

TEST(ReceiveQueue, PartialReadsContinueInsideTheSegment) {
  PktQueue q(16);
  std::vector<uint8_t> d(10);
  std::iota(d.begin(), d.end(), 0);
  auto p = std::make_unique<PktMsg>();
  Pkt_Drw(*p, 0, 0, d.data(), d.size());
  q.pktPush(std::move(p));
  uint8_t out[4];
  EXPECT_EQ(q.dataRead(out, 4), 4);
  EXPECT_EQ(out[3], 3);
  uint32_t bytes = 0;
  q.counts(nullptr, &bytes, nullptr);
  EXPECT_EQ(bytes, 6u);
  EXPECT_EQ(readAll(q), std::vector<uint8_t>({4, 5, 6, 7, 8, 9}));
}

std::vector<std::vector<uint16_t>> datagrams(const DrwAcks& a) {
  std::vector<std::vector<uint16_t>> out;
  for (size_t i = 0; i < a.count; ++i) out.emplace_back(a.seqs[i], a.seqs[i] + a.n[i]);
  return out;
}

std::vector<uint16_t> range(uint16_t from, uint16_t to) {
  std::vector<uint16_t> v(to - from);
  std::iota(v.begin(), v.end(), from);
  return v;
}

std::vector<uint16_t> concat(std::vector<uint16_t> a, const std::vector<uint16_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(AckBatch, TwentyFifthAcknowledgementFlushesTheFirst24) {
  DrwAckList l;
  std::vector<std::vector<uint16_t>> sent;
  auto flush = [&](const DrwAcks& a) {
    for (auto& d : datagrams(a)) sent.push_back(d);
  };
  for (uint16_t i = 0; i < 24; ++i) EXPECT_EQ(l.add(i, flush), i + 1);
  EXPECT_TRUE(sent.empty());
  EXPECT_EQ(l.add(24, flush), 1);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0], range(0, 24));
  // A full DrwAck leaves the next no room for a new sequence besides its 24: they go alone, and
  // the new one follows in a second DrwAck of the same flush.
  DrwAcks rest;
  EXPECT_EQ(l.takeAll(rest), 25);
  EXPECT_EQ(datagrams(rest), (std::vector<std::vector<uint16_t>>{range(0, 24), {24}}));
}

// Every sequence goes out in two DrwAcks (new, then repeated in the next one), never more, so that
// one lost DrwAck does not make the sender resend data the receiver already has.
TEST(AckBatch, EachSequenceIsRepeatedOnceInTheNextDrwAck) {
  DrwAckList l;
  DrwAcks out;
  EXPECT_EQ(l.takeAll(out), 0);  // nothing new: no DrwAck, not even of repeats
  EXPECT_EQ(out.count, 0u);
  std::map<uint16_t, int> carried;
  std::vector<std::vector<uint16_t>> acks;
  uint16_t seq = 0;
  for (int batch = 0; batch < 6; ++batch) {
    for (int i = 0; i < 10; ++i) l.add(seq++, nullptr);
    ASSERT_GT(l.takeAll(out), 0);
    ASSERT_EQ(out.count, 1u);  // ten new and the ten before fit in one
    acks.push_back(datagrams(out)[0]);
    for (uint16_t s : acks.back()) ++carried[s];
  }
  // The first carries its 10 only; each later one its 10 new, then the 10 of the one before.
  EXPECT_EQ(acks[0], range(0, 10));
  for (uint16_t k = 1; k < acks.size(); ++k)
    EXPECT_EQ(acks[k], concat(range(10 * k, 10 * k + 10), range(10 * (k - 1), 10 * k))) << k;
  for (auto& [s, times] : carried) EXPECT_EQ(times, s < 50 ? 2 : 1) << s;
  EXPECT_EQ(l.takeAll(out), 0);  // the last ten wait for a DrwAck with something new
  l.add(seq, nullptr);
  EXPECT_EQ(l.takeAll(out), 11);
  EXPECT_EQ(datagrams(out), (std::vector<std::vector<uint16_t>>{concat({seq}, range(50, 60))}));
}

// Whatever arrives between flushes (bursts up to a window of 32 and beyond, so that some flush on
// the 25th), each DrwAck carries all of the previous one's new sequences: when one is lost, the
// next brings the sender everything it had, before any later acknowledgement can make the sender
// resend a skipped segment. A flush sends one DrwAck when its new sequences and the previous
// one's fit, else two, never more; no DrwAck carries more than 24.
TEST(AckBatch, EveryDrwAckRepeatsThePreviousOnesNewSequences) {
  const std::vector<std::vector<int>> bursts = {
      {13, 13, 13, 13, 13, 13}, {24, 24, 24, 24}, {5, 20, 5, 20, 3, 24, 1}, {1, 2, 3, 11, 12, 13, 23, 24},
      {30, 7, 49, 2, 32, 32},   {12, 12, 12, 12}, {25, 1, 48, 1, 17}};
  for (const auto& pattern : bursts) {
    SCOPED_TRACE(::testing::PrintToString(pattern));
    DrwAckList l;
    std::vector<std::vector<uint16_t>> sent;  // every DrwAck, in the order sent
    std::vector<size_t> newCount;             // how many of each were new
    std::map<uint16_t, int> times;
    size_t lastNew = 0;
    const auto take = [&](const DrwAcks& a, size_t held) {
      ASSERT_GE(a.count, 1u);
      ASSERT_LE(a.count, DrwAcks::kMax);
      EXPECT_EQ(a.count, held + lastNew <= kDrwAckMaxSeqs ? 1u : 2u)
          << "held " << held << ", last " << lastNew;
      for (const auto& d : datagrams(a)) {
        ASSERT_LE(d.size(), kDrwAckMaxSeqs);
        size_t fresh = 0;
        for (uint16_t s : d) fresh += ++times[s] == 1;
        sent.push_back(d);
        newCount.push_back(fresh);
        lastNew = fresh;
      }
    };
    uint16_t seq = 0;
    size_t held = 0;
    for (int n : pattern) {
      for (int i = 0; i < n; ++i) {
        l.add(seq++, [&](const DrwAcks& a) { take(a, held); });
        held = held == kDrwAckMaxSeqs ? 1 : held + 1;
      }
      DrwAcks a;
      l.takeAll(a);
      take(a, held);
      held = 0;
    }
    for (size_t i = 0; i + 1 < sent.size(); ++i) {
      // The first newCount[i] of a DrwAck are its new sequences; the next repeats exactly them.
      const std::vector<uint16_t> fresh(sent[i].begin(), sent[i].begin() + long(newCount[i]));
      const std::vector<uint16_t> repeated(sent[i + 1].begin() + long(newCount[i + 1]), sent[i + 1].end());
      EXPECT_EQ(repeated, fresh) << "DrwAck " << i + 1;
    }
    ASSERT_EQ(times.size(), size_t(seq));  // every sequence acknowledged
    for (auto& [s, n] : times) EXPECT_EQ(n, s < seq - newCount.back() ? 2 : 1) << s;
  }
}

TEST(AckSet, CountIsBoundedByTheDatagramAndTheCapacity) {
  PktAck set(3);
  PktMsg a;
  const uint16_t seqs[] = {1, 2, 3, 4};
  Pkt_DrwAck(a, 0, seqs, 4);
  EXPECT_EQ(set.ackSet(a.data, a.length, ZoTime{}), 3);  // capacity
  std::vector<AckRecord> out;
  EXPECT_EQ(set.takeAll(out), 3);
  // A count larger than the datagram is cut to what the datagram carries.
  a.data[7] = 200;
  EXPECT_EQ(set.ackSet(a.data, a.length, ZoTime{}), 3);
}

class InFlightTest : public ::testing::Test {
 protected:
  PktQueue q{64};
  std::vector<uint16_t> sentSeqs;
  PktSendFn send = [this](const PktMsg& m) {
    sentSeqs.push_back(m.seq());
    return static_cast<int>(m.length);
  };
  ZoRttState rtt;
  int32_t interval = 300;

  void addSent(uint8_t ch, uint16_t seq, ZoTime when, uint16_t sendCount = 1, uint16_t iv = 300) {
    auto p = drw(ch, seq, 10, 0);
    p->lastSend = when;
    p->sendCount = sendCount;
    p->resendInterval = iv;
    std::vector<PktPtr> chain;
    chain.push_back(std::move(p));
    q.appendChain(chain);
  }
  static AckRecord ack(uint8_t ch, uint16_t seq, ZoTime at) {
    AckRecord r;
    r.channel = ch;
    r.seq = seq;
    r.arrival = at;
    return r;
  }
};

TEST_F(InFlightTest, TimedResendFollowsTheLinearSchedule) {
  addSent(0, 7, ZoTime{10, 0}, 2, 300);
  std::vector<AckRecord> none;
  // 600 ms after the last send: not yet (the schedule needs more than count x interval).
  auto r = q.resendScan(none, interval, rtt, ZoTime{10, 600000}, send);
  EXPECT_FALSE(r.resent);
  r = q.resendScan(none, interval, rtt, ZoTime{10, 601000}, send);
  EXPECT_TRUE(r.resent);
  EXPECT_EQ(sentSeqs, std::vector<uint16_t>({7}));
}

TEST_F(InFlightTest, AcknowledgementSamplesRoundTripOnlyForNeverResentPackets) {
  addSent(0, 1, ZoTime{5, 0});
  std::vector<AckRecord> acks{ack(0, 1, ZoTime{5, 50000})};
  auto r = q.resendScan(acks, interval, rtt, ZoTime{5, 60000}, send);
  EXPECT_TRUE(r.sampled);
  EXPECT_EQ(r.inFlight, 0u);
  EXPECT_EQ(interval, 250);  // first sample of 50 ms

  addSent(0, 2, ZoTime{6, 0});
  PktMsg copy;
  ASSERT_EQ(q.copyPacket(0, copy), 1);  // marks it resent
  const ZoRttState before = rtt;
  std::vector<AckRecord> acks2{ack(0, 2, ZoTime{6, 400000})};
  r = q.resendScan(acks2, interval, rtt, ZoTime{6, 500000}, send);
  EXPECT_FALSE(r.sampled);
  EXPECT_EQ(rtt.srtt8, before.srtt8);
}

TEST_F(InFlightTest, SkippedSegmentIsFastResentOnceAndOnlyForChannelsWithAcks) {
  const ZoTime t{1, 0};
  addSent(1, 10, t);
  addSent(1, 11, t);
  addSent(1, 12, t);
  addSent(2, 65000, t);  // a channel without acknowledgements takes no part
  std::vector<AckRecord> acks{ack(1, 12, ZoTime{1, 1000})};
  auto r = q.resendScan(acks, interval, rtt, ZoTime{1, 2000}, send);
  EXPECT_TRUE(r.fastSent);
  EXPECT_EQ(sentSeqs, std::vector<uint16_t>({10}));
  acks = {ack(1, 12, ZoTime{1, 3000})};  // a duplicate ack of 12 matches nothing now
  r = q.resendScan(acks, interval, rtt, ZoTime{1, 4000}, send);
  EXPECT_EQ(sentSeqs, std::vector<uint16_t>({10, 11}));  // 10 was resent already; 11 is next
  EXPECT_EQ(r.inFlight, 3u);
}

TEST(SessionList, RefusesASecondSessionToTheSameAddress) {
  SessionQueue sq(3);
  SessionInfo a{}, b{};
  a.Skt = 5;
  b.Skt = 6;
  a.RemoteAddr.sin_addr.s_addr = b.RemoteAddr.sin_addr.s_addr = htonl(0x0A000001);
  a.RemoteAddr.sin_port = b.RemoteAddr.sin_port = htons(9);
  EXPECT_EQ(sq.add(0, a), 1);
  EXPECT_EQ(sq.add(1, b), -1);
  EXPECT_EQ(sq.find(-1, a.RemoteAddr), 0);
  EXPECT_EQ(sq.find(5, a.RemoteAddr), -1);
  EXPECT_EQ(sq.removeSession(0), 0);
  EXPECT_EQ(sq.removeSession(0), -1);
}

// A reader waits for bytes it can read in order: held segments behind a gap do not count, a
// partly read front segment counts only its unread rest.
TEST(RecvQueue, HasReadableCountsOnlyTheInOrderBytes) {
  struct Case {
    const char* name;
    std::vector<std::pair<uint16_t, size_t>> pushed;  // sequence, bytes
    size_t readFirst;                                 // bytes read before asking
    uint32_t need;
    bool expect;
  };
  const Case cases[] = {
      {"empty", {}, 0, 1, false},
      {"one whole segment", {{0, 1024}}, 0, 1024, true},
      {"one short of need", {{0, 1024}}, 0, 1025, false},
      {"two in order", {{0, 1024}, {1, 1024}}, 0, 2048, true},
      {"gap before the rest", {{0, 1024}, {2, 1024}, {3, 1024}}, 0, 2048, false},
      {"only ahead of a gap", {{1, 1024}, {2, 1024}}, 0, 1, false},
      {"partly read front", {{0, 1024}, {1, 1024}}, 1000, 1048, true},
      {"partly read front, one more", {{0, 1024}, {1, 1024}}, 1000, 1049, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PktQueue q(64);
    for (auto [seq, n] : c.pushed) q.pktPush(drw(0, seq, n, 1));
    if (c.readFirst) {
      std::vector<uint8_t> b(c.readFirst);
      ASSERT_EQ(q.dataRead(b.data(), b.size()), static_cast<int>(c.readFirst));
    }
    EXPECT_EQ(q.hasReadable(c.need), c.expect);
  }
}
