// The eight reliable ordered channels of a session: packet lists sorted by 16-bit sequence number,
// the write and read stages, acknowledgement batching, the send window and the keep-alive. This is
// a pure state machine: the caller holds the library lock, feeds it received datagrams, runs the
// send pass every 10 ms and the idle pass when a receive times out, and gets every outgoing
// datagram through a SendSink. Tests drive it with a recording sink and no sockets or clocks.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "transport/lkcs/lkcs_wire.h"

namespace lkcs {

inline constexpr int32_t kSeqModulus = 0x10000;
inline constexpr int kChannels = 8;
inline constexpr uint16_t kMaxCredit = 110;          // send credit per channel, +1 per 10 ms pass
inline constexpr uint16_t kSpanSlack = 10;           // in-flight span = credit + 10 sequence numbers
inline constexpr int32_t kMaxOutstanding = 256;      // ready + in-flight segments per channel
inline constexpr uint32_t kMaxAheadBytes = 0x20000;  // received bytes held ahead of the reader
inline constexpr uint16_t kAckFlushAbove = 16;       // a DrwAck leaves at once above this many
inline constexpr int kMaxDatagramsQueued = 32;       // received datagrams waiting per channel
inline constexpr int kAliveEvery = 25;               // idle passes (40 ms each: about 1 s) per Alive
inline constexpr int kMaxMissedAlive = 6;            // a seventh unanswered Alive closes the session
inline constexpr int64_t kIdlePassEveryMs = 2000;    // idle pass also runs this often under traffic

// Signed circular difference a - b of two 16-bit sequence numbers; its sign orders them.
int32_t seqDiff(int32_t a, int32_t b, int32_t m = kSeqModulus);
inline int32_t seqDistance(int32_t a, int32_t b, int32_t m = kSeqModulus) {
  int32_t d = seqDiff(a, b, m);
  return d < 0 ? -d : d;
}

struct PktNode {
  int32_t seq = 0;
  uint32_t len = 0;
  uint8_t* data = nullptr;
  PktNode* next = nullptr;
  PktNode* prev = nullptr;
};

// A list of segments or datagrams held sorted by sequence number in circular order (head oldest).
class PktList {
 public:
  PktList() = default;
  ~PktList() { clear(); }
  PktList(const PktList&) = delete;
  PktList& operator=(const PktList&) = delete;

  // Null when memory runs out; the data is zero-filled.
  static PktNode* make(int32_t seq, uint32_t len);
  static void free(PktNode* n);

  void init(int32_t modulus);
  void clear();
  // 1 inserted, 0 duplicate, -1 refused (more than a third of the sequence space away from the
  // ends); a node that is not inserted is freed.
  int insert(PktNode* n);
  PktNode* find(int32_t seq, int* index = nullptr) const;
  PktNode* at(int index) const;
  // Unlinks and returns the node (the caller frees it), or null.
  PktNode* removeSeq(int32_t seq);
  PktNode* removeAt(int index);
  void dump(int mode) const;

  PktNode* head() const { return head_; }
  PktNode* tail() const { return tail_; }
  int32_t count() const { return count_; }
  uint32_t bytes() const { return bytes_; }
  bool empty() const { return count_ == 0; }

 private:
  void unlink(PktNode* n);
  PktNode* head_ = nullptr;
  PktNode* tail_ = nullptr;
  int32_t count_ = 0;
  uint32_t bytes_ = 0;
  int32_t modulus_ = kSeqModulus;
};

struct ChannelState {
  PktList queued, ready, inflight, received, datagrams;
  uint16_t nextSend = 0;     // sequence number of the next queued segment
  uint16_t nextDeliver = 0;  // sequence number the reader takes next
  uint8_t wstage[kSegment];
  uint16_t wfill = 0;
  uint8_t rstage[kSegment];
  uint16_t roff = 0, rlen = 0;
  uint16_t acks[kMaxAcks];
  uint16_t nacks = 0;
  uint16_t credit = 0;
  uint16_t dgExpect = 0, dgNext = 0;
};

class SendSink {
 public:
  virtual ~SendSink() = default;
  virtual void send(const Dgram& d) = 0;
};

// Why a session stopped; set by the channel machine or the API, read without the lock.
struct SessionFlags {
  std::atomic<uint8_t> stop{0};
  std::atomic<uint8_t> closedByTimeout{0};
  std::atomic<uint8_t> closedByPeer{0};
  std::atomic<uint8_t> closedByCall{0};
  std::atomic<uint8_t> closedForMemory{0};
  void reset() { stop = 0, closedByTimeout = 0, closedByPeer = 0, closedByCall = 0, closedForMemory = 0; }
};

class ChannelCore {
 public:
  explicit ChannelCore(SessionFlags& flags) : flags_(flags) {}

  // Empties every list and stage, resets counters; the lists get modulus 0x10000.
  void init();
  void clear();

  // LKCS_Write's body: size, or -20 when a segment cannot be allocated (the session stops).
  int write(int channel, const uint8_t* data, size_t n);
  int queueSegment(int channel, const uint8_t* data, size_t n);
  // Moves up to `want` bytes for the reader: from the read stage, then from the received list
  // while the next segment is there. `waiting` is set when the next segment has not arrived.
  size_t read(int channel, uint8_t* out, size_t want, bool* waiting);
  // Takes the oldest received datagram (at most `cap` bytes); its length, 0 when none.
  size_t readDatagram(int channel, uint8_t* out, size_t cap);
  uint32_t unacknowledged(int channel) const;
  uint32_t unread(int channel) const;
  bool stageEmpty(int channel) const { return ch_[channel].wfill == 0; }
  bool drained(int channel) const;
  uint16_t nextDatagramSeq(int channel) { return ch_[channel].dgNext++; }

  // Receive thread: one datagram from the peer.
  void onDatagram(uint8_t type, const uint8_t* payload, size_t n, SendSink& out);
  // Receive thread: a pass after a receive without a datagram (or every 2 s).
  void idlePass(bool socketError, int64_t nowMs, SendSink& out);
  bool idleDue(int64_t nowMs) const { return nowMs - lastIdleMs_ >= kIdlePassEveryMs; }
  // Send thread: start (every credit full) and one 10 ms pass.
  void startSending();
  void sendPass(SendSink& out);

  const ChannelState& channel(int c) const { return ch_[c]; }
  int missedAlive() const { return missedAlive_; }

 private:
  void protocolError();
  void outOfMemory();
  void onDrw(const uint8_t* p, size_t n, SendSink& out);
  void onDrwAck(const uint8_t* p, size_t n);
  void onDatagramMsg(const uint8_t* p, size_t n);
  void flushAcks(int c, SendSink& out);

  SessionFlags& flags_;
  ChannelState ch_[kChannels];
  int idleCounter_ = 0;
  int missedAlive_ = 0;
  int64_t lastIdleMs_ = 0;
};

}  // namespace lkcs
