// Packet queue behind each channel: the send queue (Drw segments written, not yet sent), the
// receive queue (segments received, not yet read, kept in sequence order) and the session's
// in-flight queue (segments sent, not yet acknowledged) with its resend scan.
#pragma once

#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <vector>

#include "transport/zoppp/ZOPPP_API.h"
#include "transport/zoppp/ZOPPP_PktAck.h"
#include "transport/zoppp/ZOPPP_Protocol.h"

namespace zo::p2p {

using PktPtr = std::unique_ptr<PktMsg>;
// Sends one datagram (m.data, m.length) to m.peer / m.peer6; returns the bytes sent.
using PktSendFn = std::function<int(const PktMsg& m)>;

// A receive queue takes segments at most this far ahead of the next expected sequence; a further
// one is refused unacknowledged (the sender resends it later). 1024 is the largest queue size a
// stack can be set up with, so a conforming sender never has more than that outstanding, and a
// peer cannot make a queue hold more than 1024 segments (1 MiB).
inline constexpr int kRecvAheadLimit = 1024;

// pktPush results.
inline constexpr int kPushInserted = 1;  // queued, or dropped as already read: acknowledge
inline constexpr int kPushReplaced = 3;  // replaced an equal sequence: acknowledge
inline constexpr int kPushRefused = 0;   // too far ahead: do not acknowledge

struct ResendScanResult {
  uint32_t inFlight = 0;
  bool fastSent = false;
  bool resent = false;
  bool sampled = false;
  bool overSent = false;
};

class PktQueue {
 public:
  // firstSeq: the first sequence written (send queue) or expected (receive queue); 0 on the wire.
  PktQueue(uint32_t maxPackets, uint32_t segSize = kSegmentSize, uint16_t firstSeq = 0);

  // Send queue: splits data into Drw segments while room is left; returns the bytes queued (0
  // when full). A zero-length write queues one empty Drw.
  int dataWrite(const uint8_t* data, size_t len, uint8_t channel);
  PktPtr takeFront();
  // Appends packets in order; returns the packet count.
  uint32_t appendChain(std::vector<PktPtr>& chain);
  // Copies the n-th packet (raising its send count and setting its resent flag); 1 or 0.
  int copyPacket(size_t n, PktMsg& dst);

  // Receive queue: takes the packet in every case (freeing it when not kept).
  int pktPush(PktPtr pkt);
  // Copies up to wanted contiguous bytes in order; returns the bytes copied.
  int dataRead(uint8_t* dst, size_t wanted);
  // True when at least need bytes can be read in order now (the walk stops at the first gap or
  // once need is reached, so it costs at most need / segment size + 1 steps).
  bool hasReadable(uint32_t need);

  uint32_t counts(uint32_t* packets, uint32_t* bytes, uint32_t* segSize);
  int status(ChannelStatus* out);

  // In-flight queue: matches acknowledgements, samples the round trip, and resends at most one
  // packet (a skipped one at once, an overdue one by its schedule).
  ResendScanResult resendScan(std::vector<AckRecord>& acks, int32_t& interval, ZoRttState& rtt, ZoTime now,
                              const PktSendFn& send);

 private:
  bool fastSendLocked(PktMsg& p, const int32_t* highest, ZoTime now, const PktSendFn& send);

  const uint32_t segSize_;
  const uint32_t maxPackets_;
  std::mutex mu_;  // guards everything below
  std::list<PktPtr> pkts_;
  uint32_t bytesHeld_ = 0;
  uint16_t nextSeq_ = 0;
  uint32_t readOffset_ = 0;
  uint16_t lastPushed_ = 0;
  // The resend scan's acknowledgements by (channel, sequence) and arrival order; kept between
  // scans so that a scan allocates nothing.
  std::vector<std::pair<uint32_t, uint32_t>> ackKeys_;
};

}  // namespace zo::p2p
