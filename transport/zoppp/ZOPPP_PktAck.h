// Acknowledgement set (sequences of incoming DrwAck datagrams, for the send thread's resend scan)
// and the per-channel acknowledgement batch (sequences of incoming Drw datagrams, to be sent back
// as DrwAck).
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "transport/zoppp/ZOPPP_Protocol.h"

namespace zo::p2p {

// One acknowledged sequence: matches the Drw whose bytes 4..7 are {0xD1, channel, seq BE}.
struct AckRecord {
  uint8_t marker = 0xD1;
  uint8_t channel = 0;
  uint16_t seq = 0;
  ZoTime arrival;
  bool handled = false;
};

class PktAck {
 public:
  explicit PktAck(uint16_t capacity) : capacity_(capacity) { records_.reserve(capacity); }
  // Adds the sequences of one well-formed DrwAck datagram (count bounded by its length). Returns
  // the count held afterwards; sequences beyond the capacity are dropped (resent on time-out).
  int ackSet(const uint8_t* datagram, size_t len, ZoTime arrival);
  // Moves every record out; returns their number.
  int takeAll(std::vector<AckRecord>& out);
  bool empty();
  uint16_t capacity() const { return capacity_; }

 private:
  const uint16_t capacity_;
  std::mutex mu_;  // guards records_
  std::vector<AckRecord> records_;
};

// The DrwAcks of one flush of a DrwAckList, sent together: at most two.
struct DrwAcks {
  static constexpr size_t kMax = 2;
  uint16_t seqs[kMax][kDrwAckMaxSeqs];
  size_t n[kMax];  // sequences of each
  size_t count = 0;
};

// Per channel: received Drw sequences waiting to be acknowledged. A DrwAck carries at most 24.
//
// Each sequence is acknowledged twice: as new in one DrwAck, and again in the very next one, which
// carries all of the previous one's new sequences after its own. A lost DrwAck then costs the
// sender nothing as long as the next one comes through: without the repeat, every sequence the
// lost one carried (up to 24) is resent as if its data had been lost, at once when the next
// DrwAck acknowledges later sequences, and the resends crowd out new data. When the new sequences
// and the previous DrwAck's do not fit in one, the flush sends two (the second carrying the rest
// of the new ones), so that no repeat waits behind later acknowledgements. The window and resend
// rules are those of the sender; only the receiver's choice of what each DrwAck carries changes. A
// repeat of a sequence the sender has already matched is ignored there, as any duplicate is.
class DrwAckList {
 public:
  using FlushFn = std::function<void(const DrwAcks& acks)>;
  // Adds seq; when 24 are held already, first hands their DrwAcks to flush and empties the list.
  int add(uint16_t seq, const FlushFn& flush);
  // Builds the DrwAcks of the held sequences into out and empties the list; returns the sequences
  // they carry, repeats included (0 and no DrwAck when no new sequence is held: repeats never go
  // out alone).
  int takeAll(DrwAcks& out);

 private:
  // Builds the DrwAcks of seqs_ (mu_ held, n_ > 0).
  void planLocked(DrwAcks& out);

  std::mutex mu_;  // guards everything below
  uint16_t seqs_[kDrwAckMaxSeqs] = {};
  size_t n_ = 0;
  // The new sequences of the last DrwAck built, which the next one repeats.
  uint16_t last_[kDrwAckMaxSeqs] = {};
  size_t nLast_ = 0;
};

}  // namespace zo::p2p
