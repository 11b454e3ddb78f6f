/*
 * Keeps Drw packets in a mutex-guarded queue that works in either direction. For sending,
 * dataWrite cuts bytes into numbered packets, takeFront and appendChain move packets out of and
 * into a queue, and resendScan drops the acknowledged ones and resends at most one of the rest.
 * For receiving, pktPush puts arrivals in sequence order and dataRead copies out the unbroken run
 * from the front. nextSeq_ is the next number to give in dataWrite, but the next one expected in
 * pktPush, dataRead and hasReadable.
 */
#include "transport/zoppp/ZOPPP_PktQue.h"

#include <algorithm>

#include "transport/zoppp/ZO_Global.h"

namespace zo::p2p {

PktQueue::PktQueue(uint32_t maxPackets, uint32_t segSize, uint16_t firstSeq)
    : segSize_(segSize), maxPackets_(maxPackets), nextSeq_(firstSeq) {}

// Returns the bytes queued, which is less than len once maxPackets_ is reached, so the caller must
// offer the rest again. With a segment size of 1000, 2500 bytes become packets of 1000, 1000 and
// 500.
int PktQueue::dataWrite(const uint8_t* data, size_t len, uint8_t channel) {
  std::lock_guard lock(mu_);
  size_t done = 0;
  bool first = true;
  // A zero length still queues one empty packet, if there is room.
  while (pkts_.size() < maxPackets_ && (done < len || (first && len == 0))) {
    first = false;
    size_t n = std::min<size_t>(len - done, segSize_);
    PktPtr p(new PktMsg);  // not value-initialised: Pkt_Drw writes every byte up to its length
    Pkt_Drw(*p, channel, nextSeq_, data + done, n);
    pkts_.push_back(std::move(p));
    bytesHeld_ += static_cast<uint32_t>(n);
    nextSeq_ = static_cast<uint16_t>(nextSeq_ + 1);
    readOffset_ = 0;
    done += n;
    if (done >= len) break;
  }
  return static_cast<int>(done);
}

PktPtr PktQueue::takeFront() {
  std::lock_guard lock(mu_);
  if (pkts_.empty()) {
    bytesHeld_ = 0;
    return nullptr;
  }
  PktPtr p = std::move(pkts_.front());
  pkts_.pop_front();
  return p;
}

// Takes ownership of the packets, skips null entries and leaves chain empty. maxPackets_ is not
// applied here, so limiting the count is up to the caller.
uint32_t PktQueue::appendChain(std::vector<PktPtr>& chain) {
  std::lock_guard lock(mu_);
  for (auto& p : chain) {
    if (!p) continue;
    bytesHeld_ += static_cast<uint32_t>(p->drwDataLen());
    pkts_.push_back(std::move(p));
  }
  chain.clear();
  return static_cast<uint32_t>(pkts_.size());
}

// The queued packet is marked before it is copied, so the copy carries the new count too. The
// resent mark keeps the packet out of fast resending and round-trip sampling.
int PktQueue::copyPacket(size_t n, PktMsg& dst) {
  std::lock_guard lock(mu_);
  if (n >= pkts_.size()) return 0;
  auto it = pkts_.begin();
  std::advance(it, n);
  PktMsg& p = **it;
  p.sendCount++;
  p.resent = 1;
  dst = p;
  return 1;
}

int PktQueue::pktPush(PktPtr pkt) {
  if (!pkt) return -1;
  std::lock_guard lock(mu_);
  const uint16_t seq = pkt->seq();
  // Recorded before any test, so even a dropped or refused packet shows up in status().
  lastPushed_ = seq;
  const int ahead = seqDistance(seq, nextSeq_);
  // Already read: drop, but acknowledge again so that a peer whose acknowledgement was lost stops.
  if (ahead < 0) return kPushInserted;
  if (ahead >= kRecvAheadLimit) return kPushRefused;
  const uint32_t len = static_cast<uint32_t>(pkt->drwDataLen());
  if (pkts_.empty()) {
    ZO_LOG("[%s][%4d],%s:curSeq=%u---pktSeq=%u------[%u]----\n", unsigned(nextSeq_), unsigned(seq), len);
    bytesHeld_ = len;
    pkts_.push_back(std::move(pkt));
    return kPushInserted;
  }
  // Searches from the back, so a packet that arrives in order is placed after one comparison.
  for (auto it = pkts_.end(); it != pkts_.begin();) {
    --it;
    const uint16_t s = (*it)->seq();
    if (s == seq) {
      // The front packet may be partly read; keep its read offset meaningful by keeping its bytes.
      bytesHeld_ = bytesHeld_ - static_cast<uint32_t>((*it)->drwDataLen()) + len;
      if (it == pkts_.begin() && readOffset_ > len) readOffset_ = len;
      ZO_LOG("[%s][%4d],%s:repeated packet[%d] -[%u]\n", int(s), unsigned(seq));
      *it = std::move(pkt);
      return kPushReplaced;
    }
    if (seqNewer(seq, s)) {
      pkts_.insert(std::next(it), std::move(pkt));
      bytesHeld_ += len;
      return kPushInserted;
    }
  }
  // Older than everything held, yet not before nextSeq_. A partly read front has exactly nextSeq_,
  // so nothing can land ahead of it and readOffset_ still belongs to the right packet.
  pkts_.push_front(std::move(pkt));
  bytesHeld_ += len;
  return kPushInserted;
}

// Copies up to wanted bytes without waiting, stopping at the first gap. With two packets of 1000
// bytes and wanted 1500, the first is used up and removed, and the second stays at the front with
// readOffset_ 500.
int PktQueue::dataRead(uint8_t* dst, size_t wanted) {
  std::lock_guard lock(mu_);
  size_t copied = 0;
  while (copied < wanted && !pkts_.empty()) {
    PktMsg& f = *pkts_.front();
    const int d = seqDistance(f.seq(), nextSeq_);
    if (d > 0) break;  // a gap: wait for the missing segment
    const uint32_t len = static_cast<uint32_t>(f.drwDataLen());
    if (d < 0) {
      bytesHeld_ -= std::min(bytesHeld_, len);
      pkts_.pop_front();
      continue;
    }
    const uint32_t off = std::min(readOffset_, len);
    const size_t remain = len - off;
    const size_t want = wanted - copied;
    if (want < remain) {
      std::memcpy(dst + copied, f.data + 8 + off, want);
      readOffset_ = off + static_cast<uint32_t>(want);
      bytesHeld_ -= std::min<uint32_t>(bytesHeld_, static_cast<uint32_t>(want));
      copied += want;
      break;
    }
    if (remain) std::memcpy(dst + copied, f.data + 8 + off, remain);
    copied += remain;
    bytesHeld_ -= std::min<uint32_t>(bytesHeld_, static_cast<uint32_t>(remain));
    // Advances only when a packet is used up, so a partly read one remains the expected sequence.
    nextSeq_ = static_cast<uint16_t>(f.seq() + 1);
    readOffset_ = 0;
    pkts_.pop_front();
  }
  if (pkts_.empty()) bytesHeld_ = 0;
  return static_cast<int>(copied);
}

// Walks the packets as dataRead would, but changes nothing. Bytes behind a gap do not count, and a
// need of 0 is met even by an empty queue.
bool PktQueue::hasReadable(uint32_t need) {
  std::lock_guard lock(mu_);
  uint64_t have = 0;
  uint16_t expect = nextSeq_;
  bool first = true;
  for (const auto& pp : pkts_) {
    if (have >= need) break;
    const int d = seqDistance(pp->seq(), expect);
    if (d < 0) continue;  // already read, dropped at the next read
    if (d > 0) break;     // a gap
    const uint32_t len = static_cast<uint32_t>(pp->drwDataLen());
    have += first ? len - std::min(readOffset_, len) : len;
    first = false;
    expect = static_cast<uint16_t>(expect + 1);
  }
  return have >= need;
}

uint32_t PktQueue::counts(uint32_t* packets, uint32_t* bytes, uint32_t* segSize) {
  std::lock_guard lock(mu_);
  if (packets) *packets = static_cast<uint32_t>(pkts_.size());
  if (bytes) *bytes = bytesHeld_;
  if (segSize) *segSize = segSize_;
  return static_cast<uint32_t>(pkts_.size());
}

int PktQueue::status(ChannelStatus* out) {
  if (!out) return -1;
  std::lock_guard lock(mu_);
  out->nextSeq = nextSeq_;
  out->frontSeq = pkts_.empty() ? 0 : pkts_.front()->seq();
  out->rearSeq = pkts_.empty() ? 0 : pkts_.back()->seq();
  out->lastPushed = lastPushed_;
  out->segSize = segSize_;
  out->bytesHeld = bytesHeld_;
  out->maxPackets = maxPackets_;
  out->packets = static_cast<uint32_t>(pkts_.size());
  return 0;
}

// Resends a packet at once when a later sequence on its channel has been acknowledged, and only if
// it was never resent before.
bool PktQueue::fastSendLocked(PktMsg& p, const int32_t* highest, ZoTime now, const PktSendFn& send) {
  const uint8_t ch = p.channel();
  if (ch >= ZOPPP_MAX_CHANNELS || highest[ch] < 0 || p.resent) return false;
  // The 16-bit subtraction survives wrap: highest 3 and sequence 65534 give 5. A packet newer than
  // the highest gives a huge distance, which the upper bound rejects.
  const uint16_t d = static_cast<uint16_t>(static_cast<uint16_t>(highest[ch]) - p.seq());
  if (d == 0 || d >= segSize_) return false;
  send(p);
  p.resent = 1;
  p.lastSend = now;
  p.fastResend++;
  p.resendInterval = 100;
  return true;
}

// send runs with mu_ held, so a slow send blocks other users of this queue. Matched records are
// marked handled in the caller's acks.
ResendScanResult PktQueue::resendScan(std::vector<AckRecord>& acks, int32_t& interval, ZoRttState& rtt,
                                      ZoTime now, const PktSendFn& send) {
  ResendScanResult r;
  std::lock_guard lock(mu_);
  // Highest acknowledged sequence per channel (wrap-aware); -1 for a channel without records,
  // which then takes no part in fast resending.
  int32_t highest[ZOPPP_MAX_CHANNELS];
  std::fill(std::begin(highest), std::end(highest), -1);
  ackKeys_.clear();
  for (size_t i = 0; i < acks.size(); ++i) {
    const AckRecord& a = acks[i];
    if (a.channel < ZOPPP_MAX_CHANNELS) {
      int32_t& h = highest[a.channel];
      if (h < 0 || seqNewer(a.seq, static_cast<uint16_t>(h))) h = a.seq;
    }
    ackKeys_.emplace_back((uint32_t(a.channel) << 16) | a.seq, static_cast<uint32_t>(i));
  }
  // Sorted by key, then by arrival: a packet takes the first record of its key not yet handled.
  std::sort(ackKeys_.begin(), ackKeys_.end());
  if (!acks.empty()) {
    for (auto it = pkts_.begin(); it != pkts_.end();) {
      PktMsg& p = **it;
      const uint32_t key = (uint32_t(p.channel()) << 16) | p.seq();
      size_t idx = SIZE_MAX;
      for (auto k = std::lower_bound(ackKeys_.begin(), ackKeys_.end(), std::make_pair(key, uint32_t(0)));
           k != ackKeys_.end() && k->first == key; ++k) {
        if (!acks[k->second].handled) {
          idx = k->second;
          break;
        }
      }
      if (idx == SIZE_MAX) {
        ++it;
        continue;
      }
      bytesHeld_ -= std::min<uint32_t>(bytesHeld_, static_cast<uint32_t>(p.drwDataLen()));
      // Only packets sent once give a round-trip time, because an acknowledgement does not tell
      // which of several sends it answers.
      if (!p.resent && !p.lastSend.isZero()) {
        int64_t ms = ZO_TimeDiffMs(acks[idx].arrival, p.lastSend);
        interval = ZO_RttUpdate(rtt, static_cast<int32_t>(std::clamp<int64_t>(ms, 0, 60000)));
        r.sampled = true;
      }
      acks[idx].handled = true;
      it = pkts_.erase(it);
    }
    if (r.sampled) ZO_RttDecay(rtt);
  }
  // Goes from the front and stops after one resend, fast or timed, so overSent covers only the
  // packets reached.
  for (auto& pp : pkts_) {
    PktMsg& p = *pp;
    if (p.sendCount > 3) r.overSent = true;
    if (!acks.empty() && fastSendLocked(p, highest, now, send)) {
      r.fastSent = true;
      break;
    }
    // The wait grows with each timed resend: at an interval of 100 and a sendCount of 2, more than
    // 200 ms must have passed.
    if (ZO_TimeDiffMs(now, p.lastSend) > int64_t(p.resendInterval) * p.sendCount) {
      p.resent = 1;
      p.sendCount++;
      p.lastSend = now;
      send(p);
      r.resent = true;
      break;
    }
  }
  r.inFlight = static_cast<uint32_t>(pkts_.size());
  return r;
}

}  // namespace zo::p2p
