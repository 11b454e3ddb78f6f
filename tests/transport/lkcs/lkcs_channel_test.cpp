// Packet lists and the channel machine, driven without sockets: a recording sink stands for the
// socket and the idle and send passes are called by hand.
#include "transport/lkcs/lkcs_channel.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <vector>

using namespace lkcs;

namespace {

// Drives ChannelCore by hand and inspects both its lists and what it would have sent. The Channels
// fixture builds payloads and feeds them in as if they came from the peer; answers and segments
// land in Recorder, whose helpers pick them apart by type and number. Written data moves from the
// stage through queued, ready and inflight until an acknowledgement removes it, and incoming data
// waits in received or datagrams for a read. Nothing runs in the background, so a test decides
// when a send or idle pass happens. The first tests cover the wrapping sequence numbers and the
// sorted PktList beneath these lists.
struct Recorder : SendSink {
  std::vector<std::vector<uint8_t>> sent;
  void send(const Dgram& d) override { sent.emplace_back(d.b, d.b + d.n); }
  // Byte 1 of a sent datagram holds its packet type.
  size_t count(uint8_t type) const {
    size_t n = 0;
    for (auto& s : sent) n += s[1] == type;
    return n;
  }
  // The number sits at offset 6: four header bytes, then the 0xD1 marker, the channel and the
  // 16-bit number. Sending order is kept, so resends show up as repeated or lower numbers.
  std::vector<uint16_t> drwSeqs() const {
    std::vector<uint16_t> out;
    for (auto& s : sent)
      if (s[1] == PKT_Drw) out.push_back(getU16(s.data() + 6));
    return out;
  }
};

std::vector<int> seqs(const PktList& l) {
  std::vector<int> v;
  for (PktNode* n = l.head(); n; n = n->next) v.push_back(n->seq);
  return v;
}

// Returns 1 when the node was stored, 0 for a number already held and -1 for one too far from the
// list. With the default length of 1, bytes() equals the node count.
int insert(PktList& l, int seq, uint32_t len = 1) { return l.insert(PktList::make(seq, len)); }

TEST(SeqArithmetic, WrapsAtSixteenBits) {
  EXPECT_EQ(seqDiff(0, 0xFFFF), 1);
  EXPECT_EQ(seqDiff(0xFFFF, 0), -1);
  EXPECT_EQ(seqDiff(10, 7), 3);
  // 16 steps lead from 0xFFF0 to the wrap and 16 more to 0x10, together 0x20.
  EXPECT_EQ(seqDistance(0xFFF0, 0x10), 0x20);
}

TEST(PktList, SortsAcrossTheWrapAndRefusesFarNumbers) {
  PktList l;
  l.init(kSeqModulus);
  for (int s : {0xFFFE, 1, 0xFFFF, 0, 3, 2}) EXPECT_EQ(insert(l, s), 1) << s;
  EXPECT_EQ(seqs(l), (std::vector<int>{0xFFFE, 0xFFFF, 0, 1, 2, 3}));
  EXPECT_EQ(insert(l, 0), 0);  // duplicate
  EXPECT_EQ(l.count(), 6);
  int idx = -1;
  ASSERT_NE(l.find(1, &idx), nullptr);
  EXPECT_EQ(idx, 3);
  EXPECT_EQ(l.find(7), nullptr);
  // A removed node belongs to the caller, who has to free it.
  PktList::free(l.removeSeq(0));
  EXPECT_EQ(seqs(l), (std::vector<int>{0xFFFE, 0xFFFF, 1, 2, 3}));
  PktList::free(l.removeAt(0));
  EXPECT_EQ(l.head()->seq, 0xFFFF);
  EXPECT_EQ(l.bytes(), 4u);

  PktList z;
  z.init(kSeqModulus);
  insert(z, 0);
  EXPECT_EQ(insert(z, 30000), -1);  // more than a third of the space ahead
  // A third of 65536 is 21845 when rounded down, so this is the largest step that still fits.
  EXPECT_EQ(insert(z, 21845), 1);
}

TEST(PktList, MatchesAModelUnderRandomInsertsAndRemovals) {
  std::mt19937 g(11);
  PktList l;
  l.init(kSeqModulus);
  // Keyed by offset because the map then sorts in the list's order even across the wrap: from base
  // 0xFF00, offset 255 is 0xFFFF and offset 256 is number 0.
  std::map<int, int> model;  // offset from the base → seq
  int base = 0xFF00;
  for (int i = 0; i < 5000; ++i) {
    // Offsets below 600 stay far under a third of the number space, so an insert here can only
    // give 1 or 0.
    int off = static_cast<int>(g() % 600);
    int seq = (base + off) & 0xFFFF;
    if (g() % 3) {
      int r = insert(l, seq);
      EXPECT_EQ(r, model.count(off) ? 0 : 1);
      model[off] = seq;
    } else {
      PktNode* n = l.removeSeq(seq);
      // The erase also updates the model, so both sides drop the number in the same step.
      EXPECT_EQ(n != nullptr, model.erase(off) == 1);
      PktList::free(n);
    }
  }
  std::vector<int> expect;
  for (auto& [off, seq] : model) expect.push_back(seq);
  EXPECT_EQ(seqs(l), expect);
}

class Channels : public ::testing::Test {
 protected:
  Channels() : core(flags) { core.init(); }
  // Payload of a Drw for `ch`, `seq` with n bytes.
  static std::vector<uint8_t> drw(uint8_t ch, uint16_t seq, size_t n, uint8_t fill = 0x5A) {
    // Four bytes come before the data: marker, channel and the 16-bit number. The four-byte packet
    // header is not part of it, since feed passes the type separately.
    std::vector<uint8_t> p(4 + n, fill);
    p[0] = 0xD1, p[1] = ch;
    putU16(p.data() + 2, seq);
    return p;
  }
  static std::vector<uint8_t> ack(uint8_t ch, std::vector<uint16_t> s) {
    // The count stands where a Drw has its number, followed by two bytes for each acknowledged
    // number.
    std::vector<uint8_t> p(4 + 2 * s.size());
    p[0] = 0xD1, p[1] = ch;
    putU16(p.data() + 2, static_cast<uint16_t>(s.size()));
    for (size_t i = 0; i < s.size(); ++i) putU16(p.data() + 4 + 2 * i, s[i]);
    return p;
  }
  void feed(uint8_t type, const std::vector<uint8_t>& p) { core.onDatagram(type, p.data(), p.size(), out); }
  // Declared before core, which is constructed with it; members are built in declaration order.
  SessionFlags flags;
  ChannelCore core;
  Recorder out;
};

TEST_F(Channels, WriteCutsSegmentsAndStagesTheRest) {
  std::vector<uint8_t> data(3000, 1);
  ASSERT_EQ(core.write(0, data.data(), 3000), 3000);
  EXPECT_EQ(seqs(core.channel(0).queued), (std::vector<int>{0, 1}));
  // 3000 bytes make two full segments of 1024, and the remaining 952 wait in the stage. The
  // unacknowledged count below covers only the segments already cut, 2 * 1024 = 2048, until the
  // send pass cuts the third.
  EXPECT_EQ(core.channel(0).wfill, 952);
  EXPECT_EQ(core.unacknowledged(0), 2048u);
  core.startSending();
  core.sendPass(out);  // the stage becomes segment 2 and all three go out
  EXPECT_EQ(out.drwSeqs(), (std::vector<uint16_t>{0, 1, 2}));
  EXPECT_EQ(core.unacknowledged(0), 3000u);
  feed(PKT_DrwAck, ack(0, {0, 1, 2}));
  EXPECT_TRUE(core.drained(0));
}

TEST_F(Channels, SendWindowLimitsTheInFlightSpan) {
  std::vector<uint8_t> data(300 * 1024, 2);
  core.write(1, data.data(), data.size());
  core.startSending();
  core.sendPass(out);
  // Credit 110 (already full), span credit + 10: segments 0..120 go out, the rest waits.
  EXPECT_EQ(out.count(PKT_Drw), 121u);
  // 300 KiB make 300 segments. 256 of them are in these two lists, of which 121 are in flight, and
  // the other 44 are held back.
  EXPECT_EQ(core.channel(1).ready.count() + core.channel(1).inflight.count(), 256);
}

TEST_F(Channels, AckOfALaterSegmentResendsTheEarlierOnes) {
  std::vector<uint8_t> data(11 * 1024, 3);
  core.write(0, data.data(), data.size());
  core.startSending();
  core.sendPass(out);
  feed(PKT_DrwAck, ack(0, {0, 1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(seqs(core.channel(0).inflight), (std::vector<int>{7, 8, 9, 10}));
  feed(PKT_DrwAck, ack(0, {10}));
  EXPECT_EQ(seqs(core.channel(0).ready), (std::vector<int>{7, 8, 9}));
  EXPECT_TRUE(core.channel(0).inflight.empty());
  // The credit drops by one for each of the three segments taken back for resending.
  EXPECT_EQ(core.channel(0).credit, kMaxCredit - 3);
  // Forget the first transmission, so that only the resend is compared.
  out.sent.clear();
  core.sendPass(out);
  EXPECT_EQ(out.drwSeqs(), (std::vector<uint16_t>{7, 8, 9}));
}

TEST_F(Channels, ReceiverDeliversInOrderOnceAndAcknowledgesDuplicates) {
  feed(PKT_Drw, drw(2, 1, 10, 'b'));
  feed(PKT_Drw, drw(2, 0, 10, 'a'));
  feed(PKT_Drw, drw(2, 0, 10, 'a'));  // duplicate: acknowledged again, stored once
  EXPECT_EQ(core.channel(2).received.count(), 2);
  uint8_t buf[64];
  bool waiting = false;
  EXPECT_EQ(core.read(2, buf, 64, &waiting), 20u);
  EXPECT_TRUE(waiting);
  EXPECT_EQ(buf[0], 'a');
  EXPECT_EQ(buf[10], 'b');
  feed(PKT_Drw, drw(2, 0, 10, 'a'));  // behind the reader: acknowledged, not stored
  EXPECT_EQ(core.channel(2).received.count(), 0);
  // All four acknowledgements were held until this pass, as they are below the number that forces
  // them out.
  core.sendPass(out);
  ASSERT_EQ(out.count(PKT_DrwAck), 1u);
  EXPECT_EQ(getU16(out.sent.back().data() + 6), 4);  // four acknowledgements in one DrwAck
}

TEST_F(Channels, AcknowledgementsLeaveAtOnceAboveSixteen) {
  for (uint16_t s = 0; s < 17; ++s) feed(PKT_Drw, drw(0, s, 1));
  // No send pass has run: the seventeenth acknowledgement made the receive call itself send them.
  ASSERT_EQ(out.count(PKT_DrwAck), 1u);
  EXPECT_EQ(getU16(out.sent.back().data() + 6), 17);
}

TEST_F(Channels, ReceiverHoldsBoundedBytesAheadOfTheReader) {
  uint16_t s = 1;  // 0 never comes, so nothing can be read
  // The loop stops with the first segment that takes the held bytes over the limit, so the next
  // one fed must be refused.
  for (; core.channel(0).received.bytes() <= kMaxAheadBytes; ++s) feed(PKT_Drw, drw(0, s, 1024));
  size_t acked = out.sent.size();
  int held = core.channel(0).received.count();
  feed(PKT_Drw, drw(0, s, 1024));
  EXPECT_EQ(core.channel(0).received.count(), held);  // dropped without acknowledgement
  core.sendPass(out);
  // At most one DrwAck may follow, for acknowledgements still pending from the loop.
  EXPECT_LE(out.sent.size(), acked + 1);
}

TEST_F(Channels, PeerProtocolErrorsClose) {
  struct Case {
    uint8_t type;
    std::vector<uint8_t> payload;
  };
  std::vector<uint8_t> bigAck = ack(0, std::vector<uint16_t>(81));
  // The buffer carries 81 numbers but claims 82. This closes the session, while the overstated
  // count of 40 in the next test is merely ignored, so the count is held against its limit before
  // the payload length.
  putU16(bigAck.data() + 2, 82);
  const Case cases[] = {{PKT_Drw, drw(8, 0, 4)},
                        {PKT_DrwAck, ack(9, {1})},
                        {PKT_DrwAck, bigAck},
                        {PKT_Datagram, drw(8, 0, 4)},
                        {PKT_Close, {}}};
  for (const Case& c : cases) {
    // Cleared for each case, otherwise the first error would make the later ones pass.
    flags.reset();
    feed(c.type, c.payload);
    EXPECT_TRUE(flags.closedByPeer && flags.stop) << int(c.type);
  }
}

TEST_F(Channels, MalformedChannelDataIsIgnored) {
  // A DrwAck whose count claims more numbers than it carries, a wrong marker, short payloads.
  std::vector<uint8_t> lying = ack(0, {1});
  putU16(lying.data() + 2, 40);
  std::vector<uint8_t> marker = drw(0, 0, 8);
  marker[0] = 0xD0;
  // The last two sizes lie just outside the accepted 1 to 1024 data bytes.
  for (auto& [t, p] : std::vector<std::pair<uint8_t, std::vector<uint8_t>>>{{PKT_DrwAck, lying},
                                                                            {PKT_Drw, marker},
                                                                            {PKT_Drw, {0xD1, 0}},
                                                                            {PKT_Drw, drw(0, 0, 0)},
                                                                            {PKT_Drw, drw(0, 0, 1025)}})
    feed(t, p);
  EXPECT_FALSE(flags.stop);
  EXPECT_EQ(core.channel(0).received.count(), 0);
}

TEST_F(Channels, DatagramsAreBoundedAndNeverGoBack) {
  for (uint16_t s = 0; s < 40; ++s) feed(PKT_Datagram, drw(3, s, 4));
  EXPECT_EQ(core.channel(3).datagrams.count(), kMaxDatagramsQueued + 1);
  uint8_t buf[8];
  // The whole datagram leaves the queue although only 2 of its 4 bytes were read, so the rest of
  // it is lost. That is why the count below is one lower.
  EXPECT_EQ(core.readDatagram(3, buf, 2), 2u);  // cut to the buffer
  feed(PKT_Datagram, drw(3, 0, 4));             // behind the expected number
  EXPECT_EQ(core.channel(3).datagrams.count(), kMaxDatagramsQueued);
}

TEST_F(Channels, KeepAliveClosesAfterSevenUnansweredAlives) {
  int64_t now = 0;
  // An Alive goes out on every kAliveEvery-th pass, so the loop ends one pass before the seventh
  // and only six are recorded.
  for (int pass = 0; pass < 7 * kAliveEvery - 1; ++pass) core.idlePass(false, now += 40, out);
  EXPECT_EQ(out.count(PKT_Alive), 6u);
  EXPECT_FALSE(flags.closedByTimeout);
  feed(PKT_AliveAck, {});  // an answer resets the count
  for (int pass = 0; pass < 6 * kAliveEvery; ++pass) core.idlePass(false, now += 40, out);
  EXPECT_FALSE(flags.closedByTimeout);
  // Six unanswered Alives have gone out since the answer, so one more round has to bring the
  // seventh and the close.
  for (int pass = 0; pass < kAliveEvery && !flags.stop; ++pass) core.idlePass(false, now += 40, out);
  EXPECT_TRUE(flags.closedByTimeout && flags.stop);
}

TEST_F(Channels, AliveIsAnsweredAndIdlePassResendsTheOldest) {
  feed(PKT_Alive, {});
  EXPECT_EQ(out.count(PKT_AliveAck), 1u);
  std::vector<uint8_t> data(4 * 1024, 4);
  core.write(0, data.data(), data.size());
  core.startSending();
  core.sendPass(out);
  core.idlePass(false, 40, out);
  EXPECT_FALSE(core.channel(0).ready.empty());
  // Segment 0, the oldest one in flight, was put back at the front of ready although nothing was
  // acknowledged.
  EXPECT_EQ(core.channel(0).ready.head()->seq, 0);
  core.idlePass(true, 80, out);  // a socket error moves nothing
}

}  // namespace
