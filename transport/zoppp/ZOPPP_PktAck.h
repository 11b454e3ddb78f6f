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
class DrwAckList {
 public:
  using FlushFn = std::function<void(const uint16_t* seqs, size_t n)>;
  // Adds seq; when 24 are held already, first hands those to flush and empties the list.
  int add(uint16_t seq, const FlushFn& flush);
  // Moves the held sequences into out (room for kDrwAckMaxSeqs); returns their number.
  int takeAll(uint16_t* out);

 private:
  std::mutex mu_;  // guards seqs_ and n_
  uint16_t seqs_[kDrwAckMaxSeqs] = {};
  size_t n_ = 0;
};

}  // namespace zo::p2p
