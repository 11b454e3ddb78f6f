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

void DrwAckList::sentOnceLocked(const uint16_t* seqs, size_t n) {
  if (n >= kDrwAckMaxSeqs) {
    std::copy(seqs + (n - kDrwAckMaxSeqs), seqs + n, repeat_);
    nRepeat_ = kDrwAckMaxSeqs;
    return;
  }
  const size_t keep = std::min(nRepeat_, kDrwAckMaxSeqs - n);
  std::copy(repeat_ + (nRepeat_ - keep), repeat_ + nRepeat_, repeat_);
  std::copy(seqs, seqs + n, repeat_ + keep);
  nRepeat_ = keep + n;
}

int DrwAckList::add(uint16_t seq, const FlushFn& flush) {
  std::lock_guard lock(mu_);
  if (n_ >= kDrwAckMaxSeqs) {
    if (flush) flush(seqs_, n_);
    sentOnceLocked(seqs_, n_);
    n_ = 0;
  }
  seqs_[n_++] = seq;
  return static_cast<int>(n_);
}

int DrwAckList::takeAll(uint16_t* out) {
  if (!out) return -1;
  std::lock_guard lock(mu_);
  const size_t n = n_;
  if (n == 0) return 0;
  std::copy(seqs_, seqs_ + n, out);
  // The room left carries the oldest sequences not yet repeated; those that do not fit wait for
  // the next DrwAck (or give way to newer ones).
  const size_t rep = std::min(nRepeat_, kDrwAckMaxSeqs - n);
  std::copy(repeat_, repeat_ + rep, out + n);
  std::copy(repeat_ + rep, repeat_ + nRepeat_, repeat_);
  nRepeat_ -= rep;
  sentOnceLocked(seqs_, n);
  n_ = 0;
  return static_cast<int>(n + rep);
}

}  // namespace zo::p2p
