/*
 * Bytes to send gather in a per-channel stage, are cut into numbered segments and move from queued
 * to ready to inflight, where they stay until an acknowledgement frees them or a suspected loss
 * puts them back in ready. Arriving segments are sorted into received, and read hands them out
 * strictly in number order through a stage of its own. A node belongs to one list at a time, so
 * whoever unlinks it must insert it elsewhere or free it. Errors, timeouts and a peer's close
 * raise flags in the shared SessionFlags, which the code here sets but does not test.
 */
#include "transport/lkcs/lkcs_channel.h"

#include <cstdio>
#include <cstring>
#include <new>

namespace lkcs {

// Both numbers must lie in 0..m-1. A plain difference above half the modulus means the numbers
// wrapped, so one modulus is added or taken off: 2 against 65535 gives -65533, which becomes 3, so
// 2 counts as newer.
int32_t seqDiff(int32_t a, int32_t b, int32_t m) {
  int32_t d = a - b;
  int32_t ad = d < 0 ? -d : d;
  if (ad <= m / 2) return d;
  return a > b ? d - m : d + m;
}

// ---- PktList ----

PktNode* PktList::make(int32_t seq, uint32_t len) {
  PktNode* n = new (std::nothrow) PktNode;
  if (!n) return nullptr;
  n->seq = seq;
  n->len = len;
  // A zero length leaves data null, which free() accepts because delete[] ignores null.
  if (len) {
    n->data = new (std::nothrow) uint8_t[len]();
    if (!n->data) {
      delete n;
      return nullptr;
    }
  }
  return n;
}

void PktList::free(PktNode* n) {
  if (!n) return;
  delete[] n->data;
  delete n;
}

void PktList::init(int32_t modulus) {
  clear();
  modulus_ = modulus;
}

void PktList::clear() {
  PktNode* n = head_;
  while (n) {
    PktNode* next = n->next;
    free(n);
    n = next;
  }
  head_ = tail_ = nullptr;
  count_ = 0;
  bytes_ = 0;
}

// Takes ownership of the node whatever the result, so the caller must not touch it after a return
// of 0 or -1.
int PktList::insert(PktNode* n) {
  if (!head_) {
    n->next = n->prev = nullptr;
    head_ = tail_ = n;
    count_ = 1;
    bytes_ = n->len;
    return 1;
  }
  // With modulus 65536 the window is 21845. Keeping head and tail within it holds the list's span
  // below half the modulus, where the sign of seqDiff still gives a consistent order.
  const int32_t window = modulus_ / 3;
  int32_t dh = seqDiff(n->seq, head_->seq, modulus_);
  int32_t dt = seqDiff(n->seq, tail_->seq, modulus_);
  if (dh > window || dt < -window) {
    free(n);
    return -1;
  }
  if (dh == 0 || dt == 0) {
    free(n);
    return 0;
  }
  if (dh < 0) {  // new head
    n->prev = nullptr;
    n->next = head_;
    head_->prev = n;
    head_ = n;
  } else if (dt > 0) {  // new tail
    n->next = nullptr;
    n->prev = tail_;
    tail_->next = n;
    tail_ = n;
  } else if (dh + dt > 0) {  // nearer the tail: walk back to the first smaller node
    // Here dh is positive and dt negative, so their sum tells which end is closer. With head 10,
    // tail 20 and a new 18, dh is 8 and dt is -2, so the walk starts at the tail.
    PktNode* p = tail_;
    while (p && seqDiff(p->seq, n->seq, modulus_) > 0) p = p->prev;
    if (!p || p->seq == n->seq) {
      free(n);
      return p ? 0 : -1;
    }
    n->prev = p;
    // The new node lies strictly before the tail, so p is not the tail and p->next is not null.
    n->next = p->next;
    p->next->prev = n;
    p->next = n;
  } else {  // nearer the head: walk forward to the first greater node
    PktNode* p = head_;
    while (p && seqDiff(p->seq, n->seq, modulus_) < 0) p = p->next;
    if (!p || p->seq == n->seq) {
      free(n);
      return p ? 0 : -1;
    }
    n->next = p;
    n->prev = p->prev;
    p->prev->next = n;
    p->prev = n;
  }
  ++count_;
  bytes_ += n->len;
  return 1;
}

PktNode* PktList::find(int32_t seq, int* index) const {
  if (!head_) return nullptr;
  int32_t dh = seqDiff(seq, head_->seq, modulus_);
  int32_t dt = seqDiff(seq, tail_->seq, modulus_);
  // A number before the head or after the tail cannot be in a sorted list, so no walk is needed.
  if (dh < 0 || dt > 0) return nullptr;
  if (dt == 0) {
    if (index) *index = count_ - 1;
    return tail_;
  }
  if (dh == 0) {
    if (index) *index = 0;
    return head_;
  }
  if (dh + dt > 0) {
    int i = count_ - 1;
    for (PktNode* p = tail_; p; p = p->prev, --i) {
      if (p->seq == seq) {
        if (index) *index = i;
        return p;
      }
      // The walk has passed the place where the number would be, so it is absent.
      if (seqDiff(p->seq, seq, modulus_) < 0) return nullptr;
    }
  } else {
    int i = 0;
    for (PktNode* p = head_; p; p = p->next, ++i) {
      if (p->seq == seq) {
        if (index) *index = i;
        return p;
      }
      if (seqDiff(p->seq, seq, modulus_) > 0) return nullptr;
    }
  }
  return nullptr;
}

PktNode* PktList::at(int index) const {
  if (index < 0 || index >= count_) return nullptr;
  PktNode* p = head_;
  while (index-- > 0 && p) p = p->next;
  return p;
}

// Updates the totals but does not free the node. Clearing its links lets it go straight into
// another list.
void PktList::unlink(PktNode* n) {
  if (n->prev)
    n->prev->next = n->next;
  else
    head_ = n->next;
  if (n->next)
    n->next->prev = n->prev;
  else
    tail_ = n->prev;
  n->next = n->prev = nullptr;
  --count_;
  bytes_ -= n->len;
}

PktNode* PktList::removeSeq(int32_t seq) {
  PktNode* n = find(seq);
  if (n) unlink(n);
  return n;
}

PktNode* PktList::removeAt(int index) {
  PktNode* n = at(index);
  if (n) unlink(n);
  return n;
}

// Mode 1 adds the two ends and mode 2 up to 200 nodes from the head; other modes print just the
// totals.
void PktList::dump(int mode) const {
  printf("Total num = %d, Total Size=%d, Max_I=%d\n", count_, static_cast<int>(bytes_), modulus_);
  if (mode == 1 && head_) {
    printf("Head: Idx=%06d, DataBuf=0x%08lX, Size=%d\n", head_->seq,
           reinterpret_cast<unsigned long>(head_->data), static_cast<int>(head_->len));
    printf("Tail: Idx=%06d, DataBuf=0x%08lX, Size=%d\n", tail_->seq,
           reinterpret_cast<unsigned long>(tail_->data), static_cast<int>(tail_->len));
  } else if (mode == 2) {
    int i = 0;
    for (PktNode* p = head_; p && i < 200; p = p->next, ++i)
      printf("%d: Idx=%06d, DataBuf=0x%08lX, Size=%d\n", i, p->seq, reinterpret_cast<unsigned long>(p->data),
             static_cast<int>(p->len));
  }
}

// ---- ChannelCore ----

void ChannelCore::init() {
  for (ChannelState& c : ch_) {
    for (PktList* l : {&c.queued, &c.ready, &c.inflight, &c.received, &c.datagrams}) l->init(kSeqModulus);
    c.nextSend = c.nextDeliver = 0;
    c.wfill = c.roff = c.rlen = c.nacks = c.credit = 0;
    c.dgExpect = c.dgNext = 0;
  }
  idleCounter_ = missedAlive_ = 0;
  lastIdleMs_ = 0;
}

// Frees the nodes but leaves stages, sequence numbers and credit as they are; init() resets those
// too.
void ChannelCore::clear() {
  for (ChannelState& c : ch_)
    for (PktList* l : {&c.queued, &c.ready, &c.inflight, &c.received, &c.datagrams}) l->clear();
}

void ChannelCore::protocolError() {
  // The reason is set before stop. Both are sequentially consistent atomics, so a thread that sees
  // stop set here can also see why.
  flags_.closedByPeer = 1;
  flags_.stop = 1;
}

void ChannelCore::outOfMemory() {
  flags_.closedForMemory = 1;
  flags_.stop = 1;
}

int ChannelCore::queueSegment(int channel, const uint8_t* data, size_t n) {
  ChannelState& c = ch_[channel];
  PktNode* node = PktList::make(c.nextSend, static_cast<uint32_t>(n));
  if (!node) return -1;
  if (n) memcpy(node->data, data, n);
  c.queued.insert(node);
  // The number advances after the allocation has succeeded, so a failed call leaves no gap in the
  // sequence. It wraps from 65535 to 0, matching the list modulus.
  ++c.nextSend;
  return static_cast<int>(n);
}

int ChannelCore::write(int channel, const uint8_t* data, size_t n) {
  ChannelState& c = ch_[channel];
  // A stage filled exactly to kSegment is kept here too; the next non-empty write or the next send
  // pass queues it.
  if (c.wfill + n <= kSegment) {
    memcpy(c.wstage + c.wfill, data, n);
    c.wfill = static_cast<uint16_t>(c.wfill + n);
    return static_cast<int>(n);
  }
  // Top up the stage first so that byte order is kept. With 10 bytes of room and n = 25, 10 bytes
  // complete the segment and 15 start the next stage.
  size_t used = kSegment - c.wfill;
  memcpy(c.wstage + c.wfill, data, used);
  if (queueSegment(channel, c.wstage, kSegment) < 0) {
    c.wfill = kSegment;
    outOfMemory();
    return -20;
  }
  c.wfill = 0;
  while (n - used >= kSegment) {
    if (queueSegment(channel, data + used, kSegment) < 0) {
      outOfMemory();
      return -20;
    }
    used += kSegment;
  }
  memcpy(c.wstage, data + used, n - used);
  c.wfill = static_cast<uint16_t>(n - used);
  return static_cast<int>(n);
}

size_t ChannelCore::read(int channel, uint8_t* out, size_t want, bool* waiting) {
  ChannelState& c = ch_[channel];
  size_t got = 0;
  *waiting = false;
  while (got < want) {
    if (c.roff < c.rlen) {
      size_t take = c.rlen - c.roff;
      if (take > want - got) take = want - got;
      memcpy(out + got, c.rstage + c.roff, take);
      c.roff = static_cast<uint16_t>(c.roff + take);
      got += take;
      continue;
    }
    PktNode* h = c.received.head();
    // A head with a later number means a gap: the bytes behind it must wait until the missing
    // segment arrives.
    if (!h || h->seq != c.nextDeliver) {
      *waiting = true;
      break;
    }
    c.received.removeAt(0);
    size_t len = h->len < kSegment ? h->len : kSegment;
    memcpy(c.rstage, h->data, len);
    c.roff = 0;
    c.rlen = static_cast<uint16_t>(len);
    PktList::free(h);
    ++c.nextDeliver;
  }
  return got;
}

size_t ChannelCore::readDatagram(int channel, uint8_t* out, size_t cap) {
  PktNode* h = ch_[channel].datagrams.removeAt(0);
  if (!h) return 0;
  // Bytes beyond cap are lost, because the node is freed whole.
  size_t n = h->len < cap ? h->len : cap;
  memcpy(out, h->data, n);
  PktList::free(h);
  return n;
}

// Staged bytes are not counted: after a 5-byte write on an idle channel this is still 0, while
// drained() is already false.
uint32_t ChannelCore::unacknowledged(int channel) const {
  const ChannelState& c = ch_[channel];
  return c.queued.bytes() + c.ready.bytes() + c.inflight.bytes();
}

// Includes segments behind a gap, so read() may return less than this.
uint32_t ChannelCore::unread(int channel) const {
  const ChannelState& c = ch_[channel];
  return c.received.bytes() + static_cast<uint32_t>(c.rlen - c.roff);
}

bool ChannelCore::drained(int channel) const {
  const ChannelState& c = ch_[channel];
  return c.wfill == 0 && c.queued.empty() && c.ready.empty() && c.inflight.empty();
}

void ChannelCore::flushAcks(int ci, SendSink& out) {
  ChannelState& c = ch_[ci];
  if (c.nacks == 0) return;
  Dgram d;
  buildDrwAck(d, static_cast<uint8_t>(ci), c.acks, c.nacks);
  out.send(d);
  c.nacks = 0;
}

void ChannelCore::onDrw(const uint8_t* p, size_t n, SendSink& out) {
  if (!channelHeaderOk(p, n)) return;
  uint8_t ci = p[1];
  if (ci >= kChannels) return protocolError();
  if (n <= 4 || n - 4 > kSegment) return;  // empty or larger than any segment: not data
  ChannelState& c = ch_[ci];
  uint16_t seq = getU16(p + 2);
  int32_t ahead = seqDiff(seq, c.nextDeliver);
  // The segment is dropped before it is acknowledged, so the peer still holds it as unsent. The
  // one the reader needs next (ahead == 0) is let through even when the list is full, or the gap
  // could never close.
  if (c.received.bytes() > kMaxAheadBytes && ahead > 0) return;  // comes again by retransmission
  // Old duplicates are acknowledged too, since the earlier acknowledgement may have been lost.
  if (c.nacks < kMaxAcks) c.acks[c.nacks++] = seq;
  if (c.nacks > kAckFlushAbove) flushAcks(ci, out);
  if (ahead >= 0) {
    PktNode* node = PktList::make(seq, static_cast<uint32_t>(n - 4));
    if (!node) return outOfMemory();
    memcpy(node->data, p + 4, n - 4);
    c.received.insert(node);
  }
  idleCounter_ = 0;
  missedAlive_ = 0;
}

void ChannelCore::onDrwAck(const uint8_t* p, size_t n) {
  if (!channelHeaderOk(p, n)) return;
  uint8_t ci = p[1];
  uint16_t count = getU16(p + 2);
  if (ci >= kChannels || count >= kMaxAcks) return protocolError();
  // This must come before the loop, which reads two bytes per entry from p + 4 on.
  if (4 + 2 * size_t{count} > n) return;  // the count claims more than the datagram holds
  ChannelState& c = ch_[ci];
  for (uint16_t i = 0; i < count; ++i) {
    uint16_t seq = getU16(p + 4 + 2 * i);
    PktList::free(c.inflight.removeSeq(seq));
    // A segment may already be back in ready, put there by the idle pass or by an earlier entry of
    // this same datagram; removing it here prevents a needless resend.
    PktList::free(c.ready.removeSeq(seq));
    // Segments older than an acknowledged one were lost or reordered: send them again.
    while (PktNode* h = c.inflight.head()) {
      // With 5, 6, 7, 8 in flight, an acknowledgement of 7 frees 7, moves 5 and 6 back to ready,
      // lowers credit by 2 and leaves 8 in flight.
      if (seqDiff(h->seq, seq) > 0) break;
      c.inflight.removeAt(0);
      c.ready.insert(h);
      if (c.credit > 0) --c.credit;
    }
  }
  idleCounter_ = 0;
  missedAlive_ = 0;
}

void ChannelCore::onDatagramMsg(const uint8_t* p, size_t n) {
  if (!channelHeaderOk(p, n)) return;
  uint8_t ci = p[1];
  if (ci >= kChannels) return protocolError();
  if (n <= 4) return;
  ChannelState& c = ch_[ci];
  uint16_t seq = getU16(p + 2);
  // Order is kept by dropping late arrivals, not by waiting. Once 10 is accepted dgExpect is 11,
  // so a late 9 gives -2 and is discarded. Nothing is acknowledged.
  if (c.datagrams.count() <= kMaxDatagramsQueued && seqDiff(seq, c.dgExpect) >= 0) {
    PktNode* node = PktList::make(seq, static_cast<uint32_t>(n - 4));
    if (!node) return outOfMemory();
    memcpy(node->data, p + 4, n - 4);
    if (c.datagrams.insert(node) == 1) c.dgExpect = static_cast<uint16_t>(seq + 1);
  }
  idleCounter_ = 0;
  missedAlive_ = 0;
}

void ChannelCore::onDatagram(uint8_t type, const uint8_t* payload, size_t n, SendSink& out) {
  switch (type) {
    case PKT_Drw:
      onDrw(payload, n, out);
      break;
    case PKT_DrwAck:
      onDrwAck(payload, n);
      break;
    case PKT_Datagram:
      onDatagramMsg(payload, n);
      break;
    case PKT_Alive: {
      Dgram d;
      buildEmpty(d, PKT_AliveAck);
      out.send(d);
      missedAlive_ = 0;
      break;
    }
    case PKT_AliveAck:
      missedAlive_ = 0;
      break;
    case PKT_Close:
      flags_.closedByPeer = 1;
      flags_.stop = 1;
      break;
    default:
      break;
  }
}

void ChannelCore::idlePass(bool socketError, int64_t nowMs, SendSink& out) {
  if (!socketError) {
    for (ChannelState& c : ch_) {
      int budget = 3;
      while (PktNode* h = c.inflight.removeAt(0)) {
        // Saved before insert, which frees the node if it does not take it.
        int32_t moved = h->seq;
        c.ready.insert(h);
        PktNode* next = c.inflight.head();
        if (!next) break;
        if (moved == ((next->seq + 1) & 0xFFFF))
          budget -= 1;
        else
          budget /= 2;
        if (budget <= 0) break;
      }
    }
  }
  // The counter restarts on data, acknowledgements and datagrams, so with a limit of 25 the first
  // Alive leaves on the 25th pass after the last of them.
  if (idleCounter_ % kAliveEvery == kAliveEvery - 1) {
    Dgram d;
    buildEmpty(d, PKT_Alive);
    out.send(d);
    // The count rises as each Alive is sent and falls to zero when a sign of life arrives, so the
    // seventh send in a row without one stops the session.
    if (++missedAlive_ > kMaxMissedAlive) {
      flags_.closedByTimeout = 1;
      flags_.stop = 1;
    }
  }
  ++idleCounter_;
  lastIdleMs_ = nowMs;
}

void ChannelCore::startSending() {
  // After init() credit is 0 and would otherwise grow by just one per pass.
  for (ChannelState& c : ch_) c.credit = kMaxCredit;
}

void ChannelCore::sendPass(SendSink& out) {
  for (int ci = 0; ci < kChannels; ++ci) {
    ChannelState& c = ch_[ci];
    if (c.credit < kMaxCredit) ++c.credit;
    // A partly filled stage becomes a short segment, so small writes wait no longer than the next
    // pass.
    if (c.wfill > 0) {
      if (queueSegment(ci, c.wstage, c.wfill) < 0) return outOfMemory();
      c.wfill = 0;
    }
    while (c.ready.count() + c.inflight.count() < kMaxOutstanding && !c.queued.empty()) {
      PktNode* h = c.queued.removeAt(0);
      c.ready.insert(h);
    }
    while (PktNode* r = c.ready.head()) {
      if (PktNode* f = c.inflight.head()) {
        // The span is measured from the oldest segment in flight. With credit 110 and 100 the
        // oldest, 220 may leave (distance 120) but 221 must wait. With nothing in flight the first
        // segment passes unchecked.
        if (seqDistance(r->seq, f->seq) > c.credit + kSpanSlack) break;
      }
      // Unlink before inserting into inflight, because both lists use the same next and prev
      // fields.
      c.ready.removeAt(0);
      Dgram d;
      buildDrw(d, static_cast<uint8_t>(ci), static_cast<uint16_t>(r->seq), r->data, r->len);
      if (c.inflight.insert(r) != 1) continue;  // cannot happen for our own numbers; dropped
      out.send(d);
    }
    // Sends the acknowledgements that onDrw left below its flush limit.
    flushAcks(ci, out);
  }
}

}  // namespace lkcs
