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

// Per channel: received Drw sequences waiting to be acknowledged. A DrwAck carries at most 24.
//
// Each sequence is acknowledged twice: once in the first DrwAck sent after it arrived, and once
// more in the room the next DrwAck leaves after its own new sequences. A lost DrwAck then costs
// the sender nothing as long as the next one comes through: without the repeat, every sequence
// the lost one carried (up to 24) is resent as if its data had been lost, one a send cycle, and
// the resends crowd out new data (the window and resend rules are those of the sender; only the
// receiver's choice of what each DrwAck carries changes). A repeat of a sequence the sender has
// already matched is ignored there, as any duplicate acknowledgement is.
class DrwAckList {
 public:
  using FlushFn = std::function<void(const uint16_t* seqs, size_t n)>;
  // Adds seq; when 24 are held already, first hands those to flush and empties the list.
  int add(uint16_t seq, const FlushFn& flush);
  // Moves the held sequences into out (room for kDrwAckMaxSeqs), followed by as many sequences of
  // earlier DrwAcks not yet repeated as fit, oldest first; returns their number (0 when no new
  // sequence is held: repeats never go out alone).
  int takeAll(uint16_t* out);

 private:
  // Notes seqs as sent once (mu_ held): they wait in repeat_ for the room of a later DrwAck.
  void sentOnceLocked(const uint16_t* seqs, size_t n);

  std::mutex mu_;  // guards everything below
  uint16_t seqs_[kDrwAckMaxSeqs] = {};
  size_t n_ = 0;
  // Sequences sent once and not yet repeated, oldest first; at most 24 (the oldest give way).
  uint16_t repeat_[kDrwAckMaxSeqs] = {};
  size_t nRepeat_ = 0;
};

}  // namespace zo::p2p
