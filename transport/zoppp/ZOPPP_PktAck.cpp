#include "transport/zoppp/ZOPPP_PktAck.h"

#include <algorithm>

#include "transport/zoppp/ZO_Global.h"

namespace zo::p2p {

int PktAck::ackSet(const uint8_t* d, size_t len, ZoTime arrival) {
  if (!d || len < 8) return 0;
  size_t n = (size_t(d[6]) << 8) | d[7];
  n = std::min(n, (len - 8) / 2);  // never read past the datagram, whatever the count says
  std::lock_guard lock(mu_);
  for (size_t i = 0; i < n; ++i) {
    if (records_.size() >= capacity_) {
      ZO_LOG("[%s][%4d],%s:pos=%d,i=%d,maxNmb=%d,nmb=%d\n\n", int(records_.size()), int(i), int(capacity_),
             int(n));
      break;
    }
    AckRecord r;
    r.channel = d[5];
    r.seq = uint16_t((d[8 + 2 * i] << 8) | d[9 + 2 * i]);
    r.arrival = arrival;
    records_.push_back(r);
  }
  return static_cast<int>(records_.size());
}

int PktAck::takeAll(std::vector<AckRecord>& out) {
  std::lock_guard lock(mu_);
  out.clear();
  out.swap(records_);
  records_.reserve(capacity_);
  return static_cast<int>(out.size());
}

bool PktAck::empty() {
  std::lock_guard lock(mu_);
  return records_.empty();
}

void DrwAckList::planLocked(DrwAcks& out) {
  // Each DrwAck: as many new sequences as leave room for the previous one's, then those. With at
  // most 24 held this takes two DrwAcks at most: the second has room for whatever the first left.
  out.count = 0;
  size_t done = 0;
  while (done < n_ && out.count < DrwAcks::kMax) {
    const size_t fresh = std::min(n_ - done, kDrwAckMaxSeqs - nLast_);
    uint16_t* d = out.seqs[out.count];
    std::copy(seqs_ + done, seqs_ + done + fresh, d);
    std::copy(last_, last_ + nLast_, d + fresh);
    out.n[out.count++] = fresh + nLast_;
    std::copy(seqs_ + done, seqs_ + done + fresh, last_);
    nLast_ = fresh;
    done += fresh;
  }
  n_ = 0;
}

int DrwAckList::add(uint16_t seq, const FlushFn& flush) {
  std::lock_guard lock(mu_);
  if (n_ >= kDrwAckMaxSeqs) {
    DrwAcks acks;
    planLocked(acks);
    if (flush) flush(acks);
  }
  seqs_[n_++] = seq;
  return static_cast<int>(n_);
}

int DrwAckList::takeAll(DrwAcks& out) {
  std::lock_guard lock(mu_);
  out.count = 0;
  if (n_ == 0) return 0;
  planLocked(out);
  size_t total = 0;
  for (size_t i = 0; i < out.count; ++i) total += out.n[i];
  return static_cast<int>(total);
}

}  // namespace zo::p2p
