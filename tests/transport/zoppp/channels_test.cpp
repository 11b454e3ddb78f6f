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

TEST(AckBatch, TwentyFifthAcknowledgementFlushesTheFirst24) {
  DrwAckList l;
  std::vector<std::vector<uint16_t>> sent;
  auto flush = [&](const uint16_t* s, size_t n) { sent.emplace_back(s, s + n); };
  for (uint16_t i = 0; i < 24; ++i) EXPECT_EQ(l.add(i, flush), i + 1);
  EXPECT_TRUE(sent.empty());
  EXPECT_EQ(l.add(24, flush), 1);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].size(), 24u);
  uint16_t rest[kDrwAckMaxSeqs];
  // The new sequence first, then the room filled with the oldest of the 24 not yet repeated.
  EXPECT_EQ(l.takeAll(rest), 24);
  EXPECT_EQ(rest[0], 24);
  for (uint16_t i = 1; i < 24; ++i) EXPECT_EQ(rest[i], i - 1);
}

// Every sequence goes out in two DrwAcks (new, then repeated in the next one's room), never more,
// so that one lost DrwAck does not make the sender resend data the receiver already has.
TEST(AckBatch, EachSequenceIsRepeatedOnceInTheNextDrwAck) {
  DrwAckList l;
  uint16_t out[kDrwAckMaxSeqs];
  EXPECT_EQ(l.takeAll(out), 0);  // nothing new: no DrwAck, not even of repeats
  std::map<uint16_t, int> carried;
  std::vector<std::vector<uint16_t>> acks;
  uint16_t seq = 0;
  for (int batch = 0; batch < 6; ++batch) {
    for (int i = 0; i < 10; ++i) l.add(seq++, nullptr);
    const int n = l.takeAll(out);
    ASSERT_GT(n, 0);
    ASSERT_LE(n, int(kDrwAckMaxSeqs));
    acks.emplace_back(out, out + n);
    for (int i = 0; i < n; ++i) ++carried[out[i]];
  }
  // The first carries its 10 only; each later one its 10 new, then the 10 of the one before.
  EXPECT_EQ(acks[0].size(), 10u);
  for (size_t k = 1; k < acks.size(); ++k) {
    ASSERT_EQ(acks[k].size(), 20u);
    for (int i = 0; i < 10; ++i) {
      EXPECT_EQ(acks[k][size_t(i)], uint16_t(10 * k + size_t(i)));
      EXPECT_EQ(acks[k][size_t(10 + i)], uint16_t(10 * (k - 1) + size_t(i)));
    }
  }
  for (auto& [s, times] : carried) EXPECT_EQ(times, s < 50 ? 2 : 1) << s;
  EXPECT_EQ(l.takeAll(out), 0);  // the last ten wait for a DrwAck with something new
  l.add(seq, nullptr);
  EXPECT_EQ(l.takeAll(out), 11);
  EXPECT_EQ(out[0], seq);
  EXPECT_EQ(out[1], 50);
}

// A full batch leaves no room: its 24 are repeated in the following DrwAcks, oldest first, and
// when more wait than fit, the oldest give way (at most 24 wait).
TEST(AckBatch, FullBatchesAreRepeatedLaterOldestFirst) {
  DrwAckList l;
  std::vector<std::vector<uint16_t>> sent;
  auto flush = [&](const uint16_t* s, size_t n) { sent.emplace_back(s, s + n); };
  for (uint16_t i = 0; i < 49; ++i) l.add(i, flush);  // 0..23 and 24..47 flushed full
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[1].size(), 24u);
  EXPECT_EQ(sent[1][0], 24);  // a full one carries no repeat
  uint16_t out[kDrwAckMaxSeqs];
  ASSERT_EQ(l.takeAll(out), 24);
  EXPECT_EQ(out[0], 48);
  for (int i = 1; i < 24; ++i) EXPECT_EQ(out[i], 24 + i - 1);  // 0..23 gave way to 24..47
  l.add(49, flush);
  ASSERT_EQ(l.takeAll(out), 3);
  EXPECT_EQ(out[0], 49);
  EXPECT_EQ(out[1], 47);  // the one that did not fit last time
  EXPECT_EQ(out[2], 48);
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
