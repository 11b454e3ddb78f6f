// One peer-to-peer session (CSession): a UDP socket, the servers and the peer, the channel queues,
// the handshake state machine (dispatch of every received datagram), the heartbeat and the send
// pacing. Threads only drive it: the receive thread feeds datagrams to pktProc and flushes the
// acknowledgements each received batch gathered, the send thread runs sendCycle every 20 ms, and
// the stack's response thread calls maintain and drwAckFlush. With a SessionEnv whose clock and
// send sink are fakes, every piece runs without sockets or threads.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "transport/zoppp/ZOPPP_API.h"
#include "transport/zoppp/ZOPPP_PktAck.h"
#include "transport/zoppp/ZOPPP_PktQue.h"
#include "transport/zoppp/ZOPPP_Protocol.h"
#include "transport/zoppp/ZO_Global.h"

namespace zo::p2p {

struct SessionEnv {
  std::function<ZoTime()> now = ZO_Now;
  std::function<void(int)> sleepMs = ZO_SleepMs;
  // When set, every datagram goes here instead of the socket.
  std::function<int(const uint8_t* d, size_t n, const sockaddr_in& to)> sink;
  // Called (from the receive thread, or whichever thread ends the session) when the bytes a
  // reader waits for have arrived (readWait) or the session has ended. Takes no session lock.
  std::function<void()> readable;
  // The same for a session in IPv6 mode, whose datagrams go to IPv6 addresses.
  std::function<int(const uint8_t* d, size_t n, const sockaddr_in6& to)> sink6;
  // Called when something a connect step looks at changes (the status, ReqAck, the idle flag, a
  // reset of hbCounter), so the caller stepping the session sleeps between its cycles and still
  // sees each change at once. Takes no session lock.
  std::function<void()> stepEvent;
};

struct SessionParams {
  int role = TYPE_CLIENT;
  int lanFlag = 0;
  std::string did;  // normalised text
  int channels = 8;
  int queueSize = 128;
  int serverCount = 0;
  sockaddr_in servers[kMaxServers] = {};
  std::string nodeName = "p2p_node";
  int natType = NAT_UNKNOWN;  // from the stack's last detection, carried in DevLgn
  bool realSocket = true;     // false: no socket and no threads (tests drive it)
  // IPv6 mode: -1 lets a client take it when its servers are reachable only over IPv6 (NAT64);
  // 1 forces it with the servers' well-known-prefix NAT64 forms (tests), 0 keeps IPv4.
  int ipv6 = -1;
};

// ---- Send pacing (congestion window), pure arithmetic ------------------------------------------

enum PathKind { kPathPrivate = 1, kPathPublic = 2, kPathRelay = 3 };

struct SendControl {
  int32_t windowLen = 1000;    // ms per adaptation window
  int32_t idleWindows = 0;     // windows in a row without both a send and an acknowledgement
  int32_t cycleInterval = 20;  // ms pause before each cycle
  int32_t cwnd = 2;            // datagrams one cycle may send
  int32_t cap = 12;            // per-cycle growth stops here
  int32_t acksThisWindow = 0;
  int32_t sendsThisWindow = 0;
  int32_t baseRtt = -1;  // smoothed round trip at the first sample
  int32_t curRtt = 600;  // smoothed round trip at the last window end
  int32_t resentThisCycle = 0;
  int32_t inFlight = 0;
  int32_t resendInterval = 600;  // given to newly sent packets
  ZoTime windowStart;
  bool sampled = false;
  bool blocked = false;
  ZoRttState est;
};

void SC_Setup(SendControl& sc, PathKind kind, ZoTime now);
// After the resend scan: base round trip, threshold and window growth/collapse.
void SC_AfterScan(SendControl& sc, PathKind kind, bool sampled);
// Once the window length has passed: idle detection and adaptation against the base round trip.
void SC_WindowEnd(SendControl& sc, PathKind kind, ZoTime now);

// ---- The session ---------------------------------------------------------------------------------

class CSession {
 public:
  // Builds a session; nullptr with *code -22 (memory, queue, thread) or -18 (socket).
  static std::unique_ptr<CSession> create(const SessionParams& p, SessionEnv env, int* code);
  ~CSession();

  // Sends Close to a connected peer (three times), stops both threads, closes the socket.
  void close();

  // Status, ReqAck, hbCounter, start time and the receive-idle flag, under the status mutex.
  int statusGet(int* reqAck = nullptr, uint16_t* hb = nullptr, ZoTime* start = nullptr, int* idle = nullptr);
  void statusSet(const int* status, const int* reqAck = nullptr, const uint16_t* hb = nullptr,
                 const ZoTime* start = nullptr, const int* idle = nullptr);
  void setStatus(int s) { statusSet(&s); }
  // Adds one to hbCounter (connect steps).
  void hbIncrement();
  // Adds `steps` to hbCounter when it still reads `from` (steps slept through); a counter that
  // the receive thread reset meanwhile stays as it is.
  void hbAdvance(uint16_t from, uint16_t steps);

  // Dispatches one received datagram (takes ownership).
  void pktProc(PktPtr m);
  // Heartbeat pass; returns the status afterwards.
  int maintain(bool sendAlive);
  // Sends the channel's pending acknowledgements (with the previous DrwAck's repeated, in one or
  // two DrwAcks); returns the sequences sent, repeats included.
  int drwAckFlush(int channel);
  int sessionInfo(SessionInfo* out);

  int write(int channel, const uint8_t* data, size_t len);  // bytes queued, or -30
  int read(int channel, uint8_t* dst, size_t n);            // bytes read, or -14
  // A reader is about to wait for need bytes on the channel: true when they can be read already;
  // otherwise env.readable is called once they have arrived (or the session ends).
  bool readWait(int channel, uint32_t need);
  int channelStatus(int channel, ChannelStatus* recv, ChannelStatus* send);
  int channelBuffer(int channel, uint32_t* written, uint32_t* readable);

  // One connected send-thread cycle: acknowledgements and resend scan, window end, new data.
  void sendCycle();
  const SendControl& sendControl() const { return sc_; }
  // Congestion window summed over connected send cycles, and their number (any thread).
  void windowStats(uint64_t* sum, uint64_t* cycles) const {
    if (sum) *sum = cwndSum_.load(std::memory_order_relaxed);
    if (cycles) *cycles = cycles_.load(std::memory_order_relaxed);
  }
  // The counters behind P2P_SendStats (any thread).
  struct CycleCounts {
    std::atomic<uint64_t> busyCycles{0}, busyCwndSum{0};
    std::atomic<uint64_t> blocked{0}, full{0}, scanResends{0}, blindResends{0}, newSent{0}, idle{0};
    // Batches of datagrams the receive thread took while the send thread was sending: each was a
    // wake-up of its own (the send thread takes what comes meanwhile at the start of its cycles).
    std::atomic<uint64_t> recvTakesWhileSending{0};
  };
  const CycleCounts& cycleCounts() const { return counts_; }

  // Session senders.
  void S_Pkt_Hello();
  void S_Pkt_P2PReq();
  void S_Pkt_ListReq();
  void S_Pkt_DevLgn();
  void S_Pkt_SDevLgn();
  void S_Pkt_LanSearch();
  void S_Pkt_LanSearchTo(const char* ipv4);
  void S_Pkt_PunchPkt(const sockaddr_in& to);
  void S_Pkt_LanSearchExtAck(const sockaddr_in& to);

  // Broadcast address used for LAN searches from a LAN address a.b.c.d.
  static sockaddr_in lanBroadcastFor(const sockaddr_in& lan);

  int role() const { return role_; }
  int lanFlag() const { return lanFlag_; }
  int channels() const { return channels_; }
  int socketFd() const { return fd_; }
  bool ipv6() const { return ipv6_; }
  sockaddr_in6 peer6() const;  // the client's peer in IPv6 mode
  P2PDid did() const;
  sockaddr_in peer() const;  // device side for a client, client side otherwise
  sockaddr_in wanAddr() const;
  sockaddr_in lanAddr() const;

  std::atomic<int> bMode{MODE_UNKNOWN};
  std::atomic<int> bReqCount{1};
  std::atomic<int> wakeFlag{0};
  std::atomic<int> bSdev{0};
  // A server answered the last login (DevLgnAck, SdevLgnAck); cleared when a login is sent.
  std::atomic<bool> loginAnswered{false};

 private:
  CSession() = default;
  int sendTo(const PktMsg& m, const sockaddr_in& to);
  int sendPkt(const uint8_t* d, size_t n, const sockaddr_in& to);
  // Sends a cycle's resends, then its new datagrams, in that order and in as few calls as the
  // socket allows; returns how many of the new ones went out in full.
  int sendChain(const std::vector<PktMsg>& resends, const std::vector<PktPtr>& chain, const sockaddr_in& to);
  // Sends n datagrams to one peer, in order, in as few calls as the socket allows; returns how
  // many went out in full (they stop at the first that did not).
  int sendMany(const uint8_t* const* data, const size_t* lens, size_t n, const sockaddr_in& to);
  // Sends the DrwAcks of one flush of a channel's acknowledgement batch, together.
  void sendDrwAcks(uint8_t channel, const DrwAcks& acks, const sockaddr_in& to);
  void sendEmpty(uint8_t type, const sockaddr_in& to);
  void toServers(const PktMsg& m);
  void becomeConnected(const sockaddr_in& src);
  void forward(const PktMsg& m);
  bool isSuper() const { return role_ == TYPE_SDEV; }
  // IPv6 mode: the IPv6 form of an IPv4 form, found as the peer, a server, the source of the
  // datagram being handled, or else by NAT64 synthesis with the servers' prefix.
  sockaddr_in6 v6ForLocked(const sockaddr_in& a, bool asPeer) const;
  // Stores the client's device-side address (and, in IPv6 mode, its IPv6 form). addrMu_ held.
  void setDeviceLocked(const sockaddr_in& a);
  void magicCopy(uint8_t out[4]) const;

  // Handlers.
  void onHelloAck(const PktMsg& m);
  void onResultAck(const PktMsg& m, bool isDevLgn);
  void onPunchTo(const PktMsg& m);
  void onPunchPkt(const PktMsg& m);
  void onP2pRdy(const PktMsg& m);
  void onListReqAck(const PktMsg& m);
  void onRlyHelloAck(const PktMsg& m);
  void onRlyPortAck(const PktMsg& m, int status, ZoTime start);
  void onHelloTo(const PktMsg& m);
  void onHelloToAck(const PktMsg& m, int status);
  void onRlyRdy(const PktMsg& m);
  void onAliveConnecting(const PktMsg& m);
  void onAliveAckConnecting(const PktMsg& m);
  void onRlyTo(const PktMsg& m);
  void onDrw(PktPtr m);
  void onDrwAck(const PktMsg& m);
  void onAliveConnected(const PktMsg& m);
  void onClose(const PktMsg& m);
  bool peerCheck(const PktMsg& m);

  void recvThread();
  void sendThread();
  PathKind pathKind();

  // Receiving. Whichever thread takes datagrams from the socket does so under dispatchMu_, into
  // the one set of buffers: the receive thread, or, while this side sends, the send thread at the
  // start of each cycle. The peer's acknowledgements of what this side sends then wake no thread of
  // their own: the send thread takes them when it would have looked at them anyway.
  struct RecvBuffers;
  std::mutex dispatchMu_;
  std::unique_ptr<RecvBuffers> rx_;  // dispatchMu_
  ZoTime lastHeard_;                 // dispatchMu_: when a datagram last came
  // Takes one batch of the datagrams waiting (without waiting), dispatches them and sends the
  // acknowledgements they gathered. Returns the messages taken (-1 on a failed receive); *data
  // tells whether data (Drw) came from the peer. dispatchMu_ held.
  int takeWaitingLocked(bool* data);
  // The send thread's take, before each cycle: everything waiting. Wakes the receive thread when
  // data came, for the peer's data is then taken as it comes.
  void takeWaitingBeforeCycle();
  // While the send thread takes the datagrams (sendBusy_) and no data comes from the peer, the
  // receive thread waits on parkCv_ instead of on the socket. parkMu_ guards the changes of
  // sendBusy_ and recvWake_ that end that wait.
  std::mutex parkMu_;
  std::condition_variable parkCv_;
  std::atomic<bool> sendBusy_{false};
  bool recvWake_ = false;  // parkMu_
  void setSendBusy(bool busy);
  void wakeRecv();
  void parkRecv();

  SessionEnv env_;
  int role_ = TYPE_CLIENT;
  int lanFlag_ = 0;
  int channels_ = 8;
  int queueSize_ = 128;
  int serverCount_ = 0;
  sockaddr_in servers_[kMaxServers] = {};
  std::string nodeName_;
  int natType_ = NAT_UNKNOWN;
  int fd_ = -1;
  // IPv6 mode (clients on IPv6-only networks), fixed at creation: the socket is IPv6, and every
  // datagram goes to the IPv6 form of its IPv4 destination. Handlers keep working on IPv4 forms.
  bool ipv6_ = false;
  sockaddr_in6 servers6_[kMaxServers] = {};

  // Status mutex: guards status_, reqAck_, hb_, start_, idle_. Lock order: slot mutex, then this,
  // then addrMu_, then the queue mutexes.
  mutable std::mutex statusMu_;
  int status_ = 99;
  int reqAck_ = 99;
  uint16_t hb_ = 0;
  ZoTime start_;
  int idle_ = 0;

  // Guards the addresses, the DID and the magic, written by the receive thread and read by others.
  mutable std::mutex addrMu_;
  P2PDid did_{};
  uint8_t magic_[4] = {};
  sockaddr_in lan_{}, wan_{}, client_{}, device_{};
  sockaddr_in6 peer6_{};   // IPv6 mode: the device-side address
  sockaddr_in curSrc4_{};  // IPv6 mode: the datagram being handled, both forms
  sockaddr_in6 curSrc6_{};

  // Bytes a waiting reader needs per channel (0: no reader waits).
  std::atomic<uint32_t> readNeed_[ZOPPP_MAX_CHANNELS] = {};
  void wakeReaders();
  int maintainLocked(bool sendAlive);

  std::vector<std::unique_ptr<PktQueue>> sendQ_, recvQ_;
  std::vector<std::unique_ptr<DrwAckList>> ackLists_;
  std::unique_ptr<PktQueue> inFlight_;
  std::unique_ptr<PktAck> pktAck_;
  std::vector<AckRecord> ackBuf_;
  std::vector<PktMsg> resendBuf_;  // the cycle's resends, sent with its new data

  // Send thread only.
  SendControl sc_;
  bool scReady_ = false;
  PathKind path_ = kPathPublic;
  ZoTime lastCycle_;  // when the last cycle ran (or would have run, for cycles slept through)
  // True when a cycle would find nothing to do: no data queued, none in flight, no acknowledgement.
  bool sendQuiet();
  // What a cycle does with nothing to do: the window's arithmetic only, as of time at.
  void quietCycle(ZoTime at);
  // A quiet send thread sleeps until data is written (sendKick_) or the session stops, instead of
  // waking every cycle; sendIdle_ tells a writer that it sleeps. sendMu_ guards sendKick_.
  std::atomic<bool> sendIdle_{false};
  std::mutex sendMu_;
  std::condition_variable sendCv_;
  bool sendKick_ = false;
  void kickSend();

  std::atomic<uint64_t> cwndSum_{0}, cycles_{0};
  CycleCounts counts_;
  std::atomic<bool> sendRun_{false}, recvRun_{false};
  std::thread sendThread_, recvThread_;
};

}  // namespace zo::p2p
