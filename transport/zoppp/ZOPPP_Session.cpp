/*
 * Runs one peer session, from finding the peer through servers, directly or over a relay, to
 * carrying channel data reliably over UDP. Received datagrams go from takeWaitingLocked to
 * pktProc, which picks a handler by status: positive while connecting, zero when connected,
 * negative once ended. Written data waits in a queue per channel until sendCycle moves it to the
 * shared in-flight queue, where it stays until acknowledged. statusMu_ guards the status, addrMu_
 * the addresses, and dispatchMu_ lets the send and receive threads take turns on the socket.
 */
#include "transport/zoppp/ZOPPP_Session.h"

#include <arpa/inet.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>

#include "transport/zoppp/ZO_Global.h"
#include "transport/zoppp/ZO_Socket.h"

namespace zo::p2p {

// ---- Send pacing ----------------------------------------------------------------------------------

void SC_Setup(SendControl& sc, PathKind kind, ZoTime now) {
  // Loads the starting values for a path: cwnd is the number of packets a cycle may send and cap
  // the limit of its growth by single steps. inFlight, the window counters and idleWindows are
  // left alone, so a reset from SC_WindowEnd does not forget that the session is idle.
  sc.sampled = sc.blocked = false;
  sc.cycleInterval = 20;
  switch (kind) {
    case kPathRelay:
      sc.cwnd = 2;
      sc.cap = 12;
      sc.resendInterval = 600;
      break;
    case kPathPrivate:
      sc.cwnd = 12;
      sc.cap = 32;
      sc.resendInterval = 210;
      break;
    case kPathPublic:
      sc.cwnd = 3;
      sc.cap = 24;
      sc.resendInterval = 210;
      break;
  }
  // srtt8 holds the smoothed round trip times eight, which is why readers shift it right by three.
  sc.est.srtt8 = 0;
  sc.est.rttvar = 10;
  sc.windowStart = now;
  // -1 means that no round trip has been measured yet; the first sample replaces it.
  sc.baseRtt = -1;
  sc.curRtt = 600;
  sc.windowLen = 1000;
  ZO_RttDecay(sc.est);
}

void SC_AfterScan(SendControl& sc, PathKind kind, bool sampled) {
  sc.sampled = sampled;
  if (sampled) {
    // The first sample after a setup becomes the yardstick for the later window decisions and
    // stays until the next SC_Setup.
    if (sc.baseRtt == -1) sc.baseRtt = sc.est.srtt8 >> 3;
    if (sc.baseRtt >= 201) {  // a slow path stays between 2 and 6
      sc.cwnd = 2;
      sc.cap = 6;
    }
  }
  const int32_t r = sc.curRtt;
  // Round trip counted in 20 ms cycles, at least 1 for short ones: 120 ms gives 6, and 35 ms gives
  // 1.
  const int32_t k = (r >= -19 && r <= 19) ? 1 : r / 20;
  int64_t threshold = 0;
  // The number of packets that may be in flight before sending pauses. With a round trip of 120 ms
  // (k = 6) and cwnd 2, the limit is 21 on a relay, 42 on a private path and 28 on a public one.
  switch (kind) {
    case kPathRelay:
      threshold = (int64_t(3 * k + 3) * sc.cwnd) / 2;
      break;
    case kPathPrivate:
      threshold = int64_t(3 * k + 3) * sc.cwnd;
      break;
    case kPathPublic:
      threshold = int64_t(2 * k + 2) * sc.cwnd;
      break;
  }
  if (kind == kPathRelay) {
    // One and a half round trips, at most 600 ms: 120 gives 180, and 500 gives 600. The negative
    // case occurs when curRtt was derived from a baseRtt of -1.
    int32_t iv = 3 * r / 2;
    sc.resendInterval = (iv < 0 || iv > 600) ? 600 : iv;
  }
  // Too much in flight stops new data for this cycle and drops the window to 2; otherwise the
  // window grows by one packet per cycle until it reaches cap.
  if (threshold > 0 && sc.inFlight > threshold) {
    sc.blocked = true;
    sc.cwnd = 2;
  } else {
    sc.blocked = false;
    if (sc.cwnd < sc.cap) sc.cwnd++;
  }
}

// Acts once per window of more than windowLen milliseconds and returns at once on the cycles in
// between.
void SC_WindowEnd(SendControl& sc, PathKind kind, ZoTime now) {
  if (ZO_TimeDiffMs(now, sc.windowStart) <= sc.windowLen) return;
  if (sc.sendsThisWindow > 0 && sc.acksThisWindow > 0) {
    sc.idleWindows = 0;
  } else {
    // The first window without both sends and acknowledgements is let pass; from the second in a
    // row on, the pacing starts afresh each time.
    if (sc.idleWindows++ >= 1) SC_Setup(sc, kind, now);
  }
  sc.curRtt = sc.est.srtt8 > 0 ? (sc.est.srtt8 >> 3) : 120;
  // Without a sample b is -1, so the comparisons below hold for any round trip and the window is
  // halved.
  const int32_t b = sc.baseRtt;
  // Never below 2: a window of 9 becomes 4, and one of 3 becomes 2.
  const int32_t halved = sc.cwnd < 4 ? 2 : sc.cwnd / 2;
  switch (kind) {
    case kPathRelay:
      // With a base of 80 ms the limit is 120: a measured 200 ms halves the window, and curRtt is
      // held at 120 so that the in-flight limit of the next cycles does not grow with the queueing
      // delay.
      if (sc.curRtt > b * 3 / 2) {
        sc.cwnd = halved;
        sc.curRtt = b * 3 / 2;
      }
      break;
    case kPathPublic:
      if (sc.curRtt > b * 2) sc.cwnd = halved;
      break;
    case kPathPrivate:
      if (sc.curRtt > b * 3)
        sc.cwnd = halved;
      else
        sc.cwnd += sc.curRtt <= b ? 2 : 1;
      break;
  }
  sc.sendsThisWindow = sc.acksThisWindow = 0;
  sc.windowStart = now;
}

// One batch of receive buffers. Where the kernel coalesces a sender's datagrams (UDP GRO), one
// buffer holds several of them, with their length in a control message beside the arrival stamp.
struct CSession::RecvBuffers {
  static constexpr unsigned kBatch = 32;
  // The cmsghdr member is there for its alignment, which the kernel's control messages need and a
  // plain byte array would not guarantee.
  union Control {
    cmsghdr align;
    uint8_t bytes[kGroControlSize];
  };
  bool gro = false;
  bool stamps = false;
  size_t bufSize = kMaxDatagram;
  // Not cleared: only the bytes a receive wrote are read, and untouched pages cost nothing.
  std::unique_ptr<uint8_t[]> bufs;
  Control ctrl[kBatch];
  sockaddr_storage from[kBatch];
  iovec iov[kBatch];
  mmsghdr msgs[kBatch];
};

// ---- Creation and release ---------------------------------------------------------------------------

std::unique_ptr<CSession> CSession::create(const SessionParams& p, SessionEnv env, int* code) {
  int dummy;
  // Lets the paths below store a result without testing for a caller that passed none.
  if (!code) code = &dummy;
  std::unique_ptr<CSession> s(new (std::nothrow) CSession());
  if (!s) {
    *code = ERROR_NATP_THREAD_FAILED;
    return nullptr;
  }
  s->env_ = std::move(env);
  s->role_ = p.role;
  s->lanFlag_ = p.lanFlag;
  s->channels_ = std::clamp(p.channels, 1, ZOPPP_MAX_CHANNELS);
  // The upper bound matches kRecvAheadLimit, so a peer built the same way never has more
  // outstanding than a receive queue takes.
  s->queueSize_ = std::clamp(p.queueSize, 1, 1024);
  s->serverCount_ = std::clamp(p.serverCount, 0, kMaxServers);
  std::memcpy(s->servers_, p.servers, sizeof s->servers_);
  s->nodeName_ = p.nodeName;
  s->natType_ = p.natType;
  ZO_RandBytes(s->magic_, 4);
  ZO_DidFromText(p.did.c_str(), &s->did_);
  s->start_ = s->env_.now();

  // Only a client takes IPv6 mode: the other roles answer and address their peers over IPv4.
  if (p.ipv6 == 1) {
    // The standard NAT64 prefix; its twelve bytes leave the last four of an IPv6 address for the
    // server's IPv4 address.
    static const uint8_t kWellKnown[12] = {0x00, 0x64, 0xff, 0x9b};
    for (int i = 0; i < s->serverCount_; ++i) s->servers6_[i] = ZO_Nat64Synth(kWellKnown, s->servers_[i]);
    s->ipv6_ = true;
  } else if (p.ipv6 < 0 && p.realSocket && s->role_ == TYPE_CLIENT && s->serverCount_ > 0) {
    // Three outcomes: negative is a failure, 1 switches the session to IPv6, and anything else
    // keeps IPv4.
    const int r = IOS_Server_IPV4toIPV6(s->serverCount_, s->servers_, s->servers6_);
    if (r < 0) {
      *code = ERROR_NATP_SOCKET_FAILED;
      return nullptr;
    }
    s->ipv6_ = r == 1;
    if (s->ipv6_) ZO_LOG_ALWAYS("[%s][%4d],%s:IOS_Server_IN_IPV6_MODE!!!!\n\n");
  }
  if (p.realSocket) {
    uint16_t port = 0;
    s->fd_ = s->ipv6_ ? Udp_ScktOpen_IPv6(&port) : Udp_ScktOpen(&port);
    // Descriptor 0 counts as not opened, in line with the destructor, which closes only values
    // above 0.
    if (s->fd_ <= 0) {
      *code = ERROR_NATP_SOCKET_FAILED;
      return nullptr;
    }
    GetIP(&s->lan_);
    s->lan_.sin_family = AF_INET;
    s->lan_.sin_port = htons(port);
    ZO_LOG("[%s][%4d],%s:-lanaddr----%s:%d--\n\n", ZO_AddrText(s->lan_).c_str(), int(port));
  }
  // The local address stands in for the public one until a server reports what it sees.
  s->wan_ = s->lan_;

  for (int i = 0; i < s->channels_; ++i) {
    s->sendQ_.push_back(std::make_unique<PktQueue>(s->queueSize_));
    s->recvQ_.push_back(std::make_unique<PktQueue>(s->queueSize_));
    s->ackLists_.push_back(std::make_unique<DrwAckList>());
  }
  // One in-flight queue serves the whole session, so queueSize_ limits the unacknowledged segments
  // of the channels together.
  s->inFlight_ = std::make_unique<PktQueue>(s->queueSize_);
  // The capacity is a 16-bit argument: a product of 64 x 1024 = 65536 would wrap to 0 without the
  // limit.
  s->pktAck_ = std::make_unique<PktAck>(static_cast<uint16_t>(std::min(s->channels_ * s->queueSize_, 65535)));
  s->ackBuf_.reserve(s->pktAck_->capacity());

  if (p.realSocket) {
    s->rx_ = std::make_unique<RecvBuffers>();
    s->rx_->gro = Udp_EnableGro(s->fd_);
    s->rx_->stamps = Udp_EnableArrivalStamps(s->fd_);
    s->rx_->bufSize = s->rx_->gro ? kGroBufferSize : kMaxDatagram;
    s->rx_->bufs.reset(new uint8_t[RecvBuffers::kBatch * s->rx_->bufSize]);
    s->lastHeard_ = ZO_Now();
    // Set before the thread starts, because its loop tests the flag first and would otherwise end
    // at once.
    s->recvRun_ = true;
    int rc = -1;
    // Up to four attempts with a second between them, so a failing creation blocks the caller for
    // about three seconds.
    for (int attempt = 0; attempt < 4 && rc != 0; ++attempt) {
      if (attempt) ZO_SleepMs(1000);
      rc = ZOCommoProcessCreate(s->recvThread_, [raw = s.get()] { raw->recvThread(); });
    }
    if (rc != 0) {
      ZO_LOG("[%s][%4d],%s:can not create _RecvThread!!!!!!!!!!!!!!!!!!!!!!!!\n");
      s->recvRun_ = false;
      *code = ERROR_NATP_THREAD_FAILED;
      return nullptr;  // the destructor closes the socket
    }
    s->sendRun_ = true;
    // If this fails, returning destroys s, and the destructor stops and joins the receive thread
    // that is already running.
    if (ZOCommoProcessCreate(s->sendThread_, [raw = s.get()] { raw->sendThread(); }) != 0) {
      s->sendRun_ = false;
      *code = ERROR_NATP_THREAD_FAILED;
      return nullptr;
    }
  }
  // Connecting counts down from here: the handlers move the status to 3, 2 and 1 as answers
  // arrive, and 0 means connected. Until then the send thread only polls.
  s->setStatus(4);
  *code = 0;
  return s;
}

// The order matters: clear the flags, wake both threads from their waits, join them, and only then
// close the socket. Closed earlier, its number could be reused by the system while a thread still
// reads from it.
CSession::~CSession() {
  sendRun_ = false;
  recvRun_ = false;
  kickSend();
  wakeRecv();
  if (sendThread_.joinable()) sendThread_.join();
  if (recvThread_.joinable()) recvThread_.join();
  if (fd_ > 0) Udp_ScktClose(fd_);
  fd_ = -1;
}

// Tells a connected peer three times, since a single datagram may be lost; a relay session says
// nothing. The socket stays open until the destructor. A second call finds nothing to join, but
// neither session thread may call this, as it would wait for itself.
void CSession::close() {
  if (statusGet() == 0) {
    sockaddr_in to = peer();
    for (int i = 0; i < 3; ++i) {
      if (!isSuper()) sendEmpty(PKT_Close, to);
      env_.sleepMs(10);
    }
  }
  sendRun_ = false;
  recvRun_ = false;
  kickSend();
  wakeRecv();
  if (sendThread_.joinable()) sendThread_.join();
  if (recvThread_.joinable()) recvThread_.join();
}

// ---- Status ---------------------------------------------------------------------------------------

int CSession::statusGet(int* reqAck, uint16_t* hb, ZoTime* start, int* idle) {
  // The values wanted are read under one lock, so they belong to the same moment; a null pointer
  // skips its field.
  std::lock_guard lock(statusMu_);
  if (reqAck) *reqAck = reqAck_;
  if (hb) *hb = hb_;
  if (start) *start = start_;
  if (idle) *idle = idle_;
  return status_;
}

void CSession::statusSet(const int* status, const int* reqAck, const uint16_t* hb, const ZoTime* start,
                         const int* idle) {
  sockaddr_in to = peer();
  {
    std::lock_guard lock(statusMu_);
    if (status) {
      // Only the step from connected to closed by the caller sends a Close, so setting the status
      // again stays silent. In IPv6 mode this send takes addrMu_ while statusMu_ is held; code
      // that holds addrMu_ must therefore not take statusMu_.
      if (*status == ERROR_NATP_CLOSED_BY_CALL && status_ == 0 && !isSuper()) sendEmpty(PKT_Close, to);
      status_ = *status;
    }
    // Once a server has accepted, a later refusal from another one no longer overwrites the 0.
    if (reqAck && reqAck_ != 0) reqAck_ = *reqAck;
    if (hb) hb_ = *hb;
    if (start) start_ = *start;
    if (idle) idle_ = *idle;
  }
  // Both callbacks run after the lock is released, so they may query the status themselves.
  if (status && *status < 0) wakeReaders();
  if (env_.stepEvent) env_.stepEvent();
}

void CSession::hbIncrement() {
  std::lock_guard lock(statusMu_);
  hb_++;
}

// Applies only if the counter still has the value the caller saw. Going from 3 by 4 steps gives 7,
// but if a datagram has reset it to 0 meanwhile, the reset wins.
void CSession::hbAdvance(uint16_t from, uint16_t steps) {
  std::lock_guard lock(statusMu_);
  if (hb_ == from) hb_ = uint16_t(hb_ + steps);
}

// ---- Addresses ------------------------------------------------------------------------------------

P2PDid CSession::did() const {
  std::lock_guard lock(addrMu_);
  return did_;
}

// A client talks to device_, every other role to client_; the result is a copy that may be used
// without the lock.
sockaddr_in CSession::peer() const {
  std::lock_guard lock(addrMu_);
  return role_ == TYPE_CLIENT ? device_ : client_;
}

sockaddr_in CSession::wanAddr() const {
  std::lock_guard lock(addrMu_);
  return wan_;
}

sockaddr_in CSession::lanAddr() const {
  std::lock_guard lock(addrMu_);
  return lan_;
}

void CSession::magicCopy(uint8_t out[4]) const {
  std::lock_guard lock(addrMu_);
  std::memcpy(out, magic_, 4);
}

sockaddr_in6 CSession::peer6() const {
  std::lock_guard lock(addrMu_);
  return peer6_;
}

// Needs addrMu_ held. The real IPv6 address is preferred where it is known: first the peer's, then
// a server's, then the source of the datagram last taken while connecting. Only then is one made
// up from the first server's leading 12 bytes and the IPv4 address.
sockaddr_in6 CSession::v6ForLocked(const sockaddr_in& a, bool asPeer) const {
  if (asPeer && peer6_.sin6_family == AF_INET6 && ZO_SameAddr(a, device_)) return peer6_;
  for (int i = 0; i < serverCount_; ++i)
    if (ZO_SameAddr(a, servers_[i])) return servers6_[i];
  if (curSrc6_.sin6_family == AF_INET6 && ZO_SameAddr(a, curSrc4_)) return curSrc6_;
  uint8_t prefix[12];
  std::memcpy(prefix, servers6_[0].sin6_addr.s6_addr, 12);
  return ZO_Nat64Synth(prefix, a);
}

void CSession::setDeviceLocked(const sockaddr_in& a) {
  device_ = a;
  // The flag must be false: device_ already equals a, so with true the lookup would return the
  // previous peer6_.
  if (ipv6_) peer6_ = v6ForLocked(a, false);
}

// Derives the broadcast address from the first byte alone, without asking for the real network
// mask: 10 keeps one byte, 172 keeps two and anything else keeps three.
sockaddr_in CSession::lanBroadcastFor(const sockaddr_in& lan) {
  uint32_t ip = ntohl(lan.sin_addr.s_addr);
  uint32_t a = ip >> 24, b = (ip >> 16) & 0xFF;
  uint32_t bc;
  if (a == 10)
    bc = 0x0AFFFFFF;
  else if (a == 172)
    bc = (172u << 24) | (b << 16) | 0xFFFF;
  else
    bc = (ip & 0xFFFFFF00u) | 0xFF;
  return ZO_MakeAddr(bc, kLanPort);
}

// ---- Sending ---------------------------------------------------------------------------------------

int CSession::sendPkt(const uint8_t* d, size_t n, const sockaddr_in& to) {
  // The address is looked up under the lock, but the send happens after it is released. When the
  // environment supplies a sink, it takes the datagram in place of the socket.
  if (ipv6_) {
    sockaddr_in6 t6;
    {
      std::lock_guard lock(addrMu_);
      t6 = v6ForLocked(to, true);
    }
    if (env_.sink6) return env_.sink6(d, n, t6);
    int r = Udp_PktSendExt(d, n, fd_, &t6);
    if (r < static_cast<int>(n)) ZO_LOG("[%s][%4d],%s:send error!!\n");
    return r;
  }
  if (env_.sink) return env_.sink(d, n, to);
  int r = Udp_PktSend(d, n, fd_, &to);
  if (r < static_cast<int>(n)) ZO_LOG("[%s][%4d],%s:send error!!\n");
  return r;
}

int CSession::sendTo(const PktMsg& m, const sockaddr_in& to) { return sendPkt(m.data, m.length, to); }

// Returns how many datagrams went out from the start of the list, not bytes. The sinks take one
// datagram at a time, and the first short send ends the loop, which matches the meaning of the
// socket's batch result.
int CSession::sendMany(const uint8_t* const* data, const size_t* lens, size_t n, const sockaddr_in& to) {
  if (env_.sink || env_.sink6) {
    size_t sent = 0;
    for (; sent < n; ++sent)
      if (sendPkt(data[sent], lens[sent], to) < static_cast<int>(lens[sent])) break;
    return static_cast<int>(sent);
  }
  sockaddr_in6 to6{};
  if (ipv6_) {
    std::lock_guard lock(addrMu_);
    to6 = v6ForLocked(to, true);
  }
  const sockaddr* dst =
      ipv6_ ? reinterpret_cast<const sockaddr*>(&to6) : reinterpret_cast<const sockaddr*>(&to);
  const socklen_t dstLen = ipv6_ ? sizeof to6 : sizeof to;
  const int r = Udp_PktSendMany(data, lens, n, fd_, dst, dstLen);
  if (r < static_cast<int>(n)) ZO_LOG("[%s][%4d],%s:send error!!\n");
  // A negative result becomes 0, so callers can treat the value as a count.
  return std::max(r, 0);
}

int CSession::sendChain(const std::vector<PktMsg>& resends, const std::vector<PktPtr>& chain,
                        const sockaddr_in& to) {
  const size_t total = resends.size() + chain.size();
  // Presents both lists as one sequence, resends first, so that one batch can hold the end of one
  // and the start of the other.
  const auto at = [&](size_t i) -> const PktMsg& {
    return i < resends.size() ? resends[i] : *chain[i - resends.size()];
  };
  // A resend that fails stops the batch as a new datagram would: what follows waits in the
  // in-flight queue for its own resend.
  constexpr size_t kBatch = 64;
  const uint8_t* data[kBatch];
  size_t lens[kBatch];
  size_t sent = 0;
  while (sent < total) {
    const size_t k = std::min(kBatch, total - sent);
    for (size_t i = 0; i < k; ++i) {
      data[i] = at(sent + i).data;
      lens[i] = at(sent + i).length;
    }
    const size_t r = static_cast<size_t>(sendMany(data, lens, k, to));
    sent += r;
    // A batch that was not sent in full ends the chain, which keeps the sent part one unbroken run
    // from the front.
    if (r < k) break;
  }
  // Counts only the new datagrams: with 3 resends and 7 sent in total the result is 4, and with 2
  // sent it is 0.
  return static_cast<int>(sent > resends.size() ? sent - resends.size() : 0);
}

void CSession::sendDrwAcks(uint8_t channel, const DrwAcks& acks, const sockaddr_in& to) {
  // The records stay on the stack until sendMany returns, because data points into them.
  PktMsg m[DrwAcks::kMax];
  const uint8_t* data[DrwAcks::kMax];
  size_t lens[DrwAcks::kMax];
  const size_t n = std::min(acks.count, DrwAcks::kMax);
  for (size_t i = 0; i < n; ++i) {
    Pkt_DrwAck(m[i], channel, acks.seqs[i], acks.n[i]);
    data[i] = m[i].data;
    lens[i] = m[i].length;
  }
  sendMany(data, lens, n, to);
}

// Writes the four header bytes directly, which avoids a full packet record for datagrams without a
// payload.
void CSession::sendEmpty(uint8_t type, const sockaddr_in& to) {
  uint8_t d[4] = {kPktMagic, type, 0, 0};
  sendPkt(d, 4, to);
}

void CSession::toServers(const PktMsg& m) {
  // Entries without an address are skipped; the others all get the same datagram.
  for (int i = 0; i < serverCount_; ++i)
    if (servers_[i].sin_addr.s_addr != 0) sendTo(m, servers_[i]);
}

void CSession::S_Pkt_Hello() {
  PktMsg m;
  Pkt_Empty(m, PKT_Hello);
  toServers(m);
}

void CSession::S_Pkt_P2PReq() {
  PktMsg m;
  Pkt_P2PReq(m, did(), lanAddr());
  toServers(m);
}

void CSession::S_Pkt_ListReq() {
  PktMsg m;
  Pkt_DidOnly(m, PKT_ListReq, did());
  toServers(m);
}

void CSession::S_Pkt_DevLgn() {
  PktMsg m;
  Pkt_DevLgn(m, did(), static_cast<uint16_t>(natType_), kStackVersionTag, lanAddr());
  toServers(m);
}

void CSession::S_Pkt_SDevLgn() {
  PktMsg m;
  Pkt_DidOnly(m, PKT_SdevLgn, did());
  toServers(m);
}

void CSession::S_Pkt_LanSearch() {
  if (ipv6_) return;  // an IPv6-only network has no IPv4 LAN to broadcast on
  sockaddr_in bc = lanBroadcastFor(lanAddr());
  ZO_LOG("[%s][%4d],%s:send broadcast to %s:%d\n\n", ZO_AddrText(bc).c_str(), int(kLanPort));
  PktMsg m;
  Pkt_Empty(m, PKT_LanSearch);
  // Sent twice, as a broadcast may get lost. Only the result of the second send decides whether
  // the general broadcast address is tried as well.
  sendTo(m, bc);
  if (sendTo(m, bc) < 4) sendTo(m, ZO_MakeAddr(0xFFFFFFFFu, kLanPort));
}

void CSession::S_Pkt_LanSearchTo(const char* ipv4) {
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(kLanPort);
  // A missing or unreadable address sends nothing and is not reported.
  if (!ipv4 || inet_pton(AF_INET, ipv4, &to.sin_addr) != 1) return;
  PktMsg m;
  Pkt_Empty(m, PKT_LanSearch);
  sendTo(m, to);
}

void CSession::S_Pkt_PunchPkt(const sockaddr_in& to) {
  PktMsg m;
  Pkt_DidOnly(m, PKT_PunchPkt, did());
  // Repeated because a lost datagram is not noticed here and nothing in this method waits for an
  // answer.
  for (int i = 0; i < 3; ++i) sendTo(m, to);
}

void CSession::S_Pkt_LanSearchExtAck(const sockaddr_in& to) {
  PktMsg m;
  Pkt_LanSearchExtAck(m, did(), nodeName_.c_str());
  for (int i = 0; i < 3; ++i) sendTo(m, to);
}

// ---- Dispatch ---------------------------------------------------------------------------------------

void CSession::pktProc(PktPtr m) {
  // The handlers read payload fields at fixed offsets without testing the length, so this check
  // has to come before any dispatch.
  if (!m || !Pkt_IsWellFormed(m->data, m->length)) return;  // malformed: dropped unread
  int reqAck;
  ZoTime start;
  const int status = statusGet(&reqAck, nullptr, &start, nullptr);
  if (ipv6_ && status > 0) {
    std::lock_guard lock(addrMu_);
    // Handlers reply to the IPv4 form of the source; v6ForLocked uses this pair to find the real
    // IPv6 address again.
    curSrc4_ = m->peer;
    curSrc6_ = m->peer6;
  }
  const uint8_t type = m->type();
  if (type != PKT_Drw && type != PKT_DrwAck && type != PKT_Alive && type != PKT_AliveAck)
    ZO_LOG("[%s][%4d],%s:sockfd=%d status[%d] get [%02x]--[%s:  %d]ack=%d\r\n\n", fd_, status,
           unsigned((m->data[0] << 8) | type), ZO_AddrText(m->peer).c_str(), int(ntohs(m->peer.sin_port)),
           reqAck);
  // Connecting and connected sessions accept different types, and once the status is negative no
  // handler runs at all.
  if (status > 0) {
    switch (type) {
      case PKT_HelloAck:
        onHelloAck(*m);
        break;
      case PKT_RlyTo:
        onRlyTo(*m);
        break;
      case PKT_DevLgnAck:
        onResultAck(*m, true);
        break;
      case PKT_P2PReqAck:
        onResultAck(*m, false);
        break;
      case PKT_PunchTo:
        onPunchTo(*m);
        break;
      case PKT_PunchPkt:
        onPunchPkt(*m);
        break;
      case PKT_P2pRdy:
        onP2pRdy(*m);
        break;
      case PKT_ListReqAck:
        onListReqAck(*m);
        break;
      case PKT_RlyHello:
        ZO_LOG_ALWAYS("[%s][%4d],%s:relayPort[%d] get relay CSession_RlyHello_Deal packet!!!!\n\n",
                      int(ntohs(lanAddr().sin_port)));
        sendEmpty(PKT_RlyHelloAck, m->peer);
        break;
      case PKT_RlyHelloAck:
        onRlyHelloAck(*m);
        break;
      case PKT_RlyPort: {
        PktMsg a;
        uint8_t magic[4];
        magicCopy(magic);
        // The port is passed in network order as held in wan_, the form in which onRlyPortAck
        // copies it back into an address.
        Pkt_RlyPortAck(a, magic, wanAddr().sin_port);
        sendTo(a, m->peer);
        break;
      }
      case PKT_RlyPortAck:
        onRlyPortAck(*m, status, start);
        break;
      case PKT_RlyReqAck:
        // Only status 1 means that a relay request is out, so an answer at any other time is
        // ignored.
        if (status == 1) onResultAck(*m, false);
        break;
      case PKT_HelloTo:
        onHelloTo(*m);
        break;
      case PKT_HelloToAck:
        onHelloToAck(*m, status);
        break;
      case PKT_RlyRdy:
        onRlyRdy(*m);
        break;
      case PKT_SdevRun:
        bSdev = 1;
        ZO_LOG("[%s][%4d],%s:cSession->bSdev=%d _g_params._netInf.NAT_Type=%d\n", 1, natType_);
        break;
      case PKT_SdevLgnAck: {
        loginAnswered = true;
        std::lock_guard lock(addrMu_);
        wan_ = ZO_SockAddrFromWire(m->data + 4);
        break;
      }
      case PKT_Alive:
        onAliveConnecting(*m);
        break;
      case PKT_AliveAck:
        onAliveAckConnecting(*m);
        break;
      // Drw segments that overtake the handshake end here without an acknowledgement, so the
      // sender keeps them in flight and sends them again.
      default:
        break;
    }
  } else if (status == 0) {
    switch (type) {
      case PKT_Drw:
        // Has to come before the move on the next line, which gives the record away.
        peerCheck(*m);
        onDrw(std::move(m));
        break;
      case PKT_DrwAck:
        peerCheck(*m);
        onDrwAck(*m);
        break;
      case PKT_Alive:
        peerCheck(*m);
        onAliveConnected(*m);
        break;
      case PKT_AliveAck:
        peerCheck(*m);
        if (isSuper()) forward(*m);
        break;
      case PKT_Close:
        onClose(*m);
        break;
      default:
        break;
    }
  }
}

// A datagram from the expected peer clears the heartbeat counter, which is what keeps maintain
// from closing the session.
bool CSession::peerCheck(const PktMsg& m) {
  bool match;
  {
    std::lock_guard lock(addrMu_);
    switch (role_) {
      case TYPE_CLIENT:
        // In IPv6 mode the full source addresses are compared, not the IPv4 forms derived from
        // them.
        match = ipv6_ ? ZO_SameAddr6(m.peer6, peer6_) : ZO_SameAddr(m.peer, device_);
        break;
      case TYPE_DEVICE:
      case TYPE_LAN_CONNECT:
      case TYPE_LAN_SEARCH:  // its peer is known once connected; without this check it would
                             // always run into the heartbeat limit
        match = ZO_SameAddr(m.peer, client_);
        break;
      case TYPE_SDEV:
        // A relay has two ends, and traffic from either one keeps the session alive.
        match = ZO_SameAddr(m.peer, client_) || ZO_SameAddr(m.peer, device_);
        break;
      default:
        match = false;
        break;
    }
  }
  if (match) {
    bool connecting;
    {
      std::lock_guard lock(statusMu_);
      hb_ = 0;
      connecting = status_ > 0;
    }
    // Only a connect step cares, and only while the session connects: a connected session's
    // datagrams cost nothing more.
    if (connecting && env_.stepEvent) env_.stepEvent();
  }
  return match;
}

void CSession::becomeConnected(const sockaddr_in& src) {
  {
    // The counter is cleared together with the status, so the silence limit runs from the moment
    // of connection.
    std::lock_guard lock(statusMu_);
    status_ = 0;
    hb_ = 0;
  }
  {
    std::lock_guard lock(addrMu_);
    // A relay session already knows both ends and keeps them; the other roles take the sender as
    // their peer.
    if (role_ == TYPE_CLIENT)
      setDeviceLocked(src);
    else if (role_ != TYPE_SDEV)
      client_ = src;
  }
  // After the peer's address is in: the step that sees the status returns the session at once.
  if (env_.stepEvent) env_.stepEvent();
}

void CSession::forward(const PktMsg& m) {
  sockaddr_in to;
  {
    std::lock_guard lock(addrMu_);
    // Whatever comes from the client goes to the device, and anything else goes to the client. The
    // datagram is passed on unchanged.
    to = ZO_SameAddr(m.peer, client_) ? device_ : client_;
  }
  if (m.type() == PKT_Drw || m.type() == PKT_DrwAck)
    ZO_LOG("[%s][%4d],%s:get packet for relay-----%02x [%s:%d]to[%s:%d]\r\n\n", unsigned(m.type()),
           ZO_AddrText(m.peer).c_str(), int(ntohs(m.peer.sin_port)), ZO_AddrText(to).c_str(),
           int(ntohs(to.sin_port)));
  if (sendTo(m, to) < m.length) ZO_LOG("[%s][%4d],%s:send error!!\n");
}

// ---- Handlers: connecting ----------------------------------------------------------------------------

void CSession::onHelloAck(const PktMsg& m) {
  sockaddr_in a = ZO_SockAddrFromWire(m.data + 4);
  {
    std::lock_guard lock(addrMu_);
    wan_ = a;
  }
  ZO_LOG("[%s][%4d],%s:get wan ip:%s:%d \n", ZO_AddrText(a).c_str(), int(ntohs(a.sin_port)));
}

void CSession::onResultAck(const PktMsg& m, bool isDevLgn) {
  int code = ZO_ResultWordCode(m.data + 4);
  if (isDevLgn) loginAnswered = true;
  if (isDevLgn && code == 0) {
    // An accepted login moves the status on as well; other answers only record their code.
    int st = 3, ra = 0;
    statusSet(&st, &ra);
    return;
  }
  statusSet(nullptr, &code);
  if (m.type() == PKT_RlyReqAck && code != 0)
    ZO_LOG_ALWAYS("[%s][%4d],%s:_RegAck_Deal=%d!!\n", code);
  else
    ZO_LOG("[%s][%4d],%s:_ReqAck=%d ret=%d \n", code, code);
}

void CSession::onPunchTo(const PktMsg& m) {
  sockaddr_in a = ZO_SockAddrFromWire(m.data + 4);
  if (role_ == TYPE_CLIENT)
    ZO_LOG("[%s][%4d],%s:device addr %s:%d\n", ZO_AddrText(a).c_str(), int(ntohs(a.sin_port)));
  else
    ZO_LOG("[%s][%4d],%s:client addr %s:%d\n", ZO_AddrText(a).c_str(), int(ntohs(a.sin_port)));
  // Sending to the address the server named opens this side's NAT for datagrams coming from there.
  PktMsg p;
  Pkt_DidOnly(p, PKT_PunchPkt, did());
  for (int i = 0; i < 2; ++i) {
    sendTo(p, a);
    env_.sleepMs(10);
  }
}

void CSession::onPunchPkt(const PktMsg& m) {
  const P2PDid mine = did();
  // A punch for another device identifier is ignored without an answer.
  if (std::memcmp(m.data + 4, &mine, kDidSize) != 0) return;
  PktMsg r;
  Pkt_DidOnly(r, PKT_P2pRdy, mine);
  for (int i = 0; i < 3; ++i) {
    sendTo(r, m.peer);
    env_.sleepMs(20);
  }
  // Set before becomeConnected: when the status turns 0, the send thread derives its path from
  // bMode, and it does so only once per session.
  bMode = MODE_P2P;
  // A client is connected at this point. The other roles only note the address and wait for the
  // client's Alive or AliveAck.
  if (role_ == TYPE_CLIENT) {
    becomeConnected(m.peer);
    sendEmpty(PKT_Alive, m.peer);
  } else {
    std::lock_guard lock(addrMu_);
    client_ = m.peer;
  }
  ZO_LOG("[%s][%4d],%s:get 41 send 42 send live\n");
}

// Leaves the status as it is: the Alive sent here asks for an AliveAck, and onAliveAckConnecting
// completes the connection.
void CSession::onP2pRdy(const PktMsg& m) {
  const P2PDid mine = did();
  if (std::memcmp(m.data + 4, &mine, kDidSize) != 0) return;
  if (role_ == TYPE_DEVICE) {
    ZO_LOG("[%s][%4d],%s:send alive to client %s:%d\n", ZO_AddrText(m.peer).c_str(),
           int(ntohs(m.peer.sin_port)));
    sendEmpty(PKT_Alive, m.peer);
    {
      std::lock_guard lock(addrMu_);
      client_ = m.peer;
    }
    bMode = MODE_P2P;
  } else if (role_ == TYPE_CLIENT) {
    for (int i = 0; i < 2; ++i) {
      sendEmpty(PKT_Alive, m.peer);
      env_.sleepMs(10);
    }
    bMode = MODE_P2P;
  }
}

void CSession::onListReqAck(const PktMsg& m) {
  setStatus(3);
  uint32_t n = uint32_t(m.data[4]) | (uint32_t(m.data[5]) << 8) | (uint32_t(m.data[6]) << 16) |
               (uint32_t(m.data[7]) << 24);
  // A datagram of 56 bytes has room for (56 - 8) / 16 = 3 entries, whatever count it claims. The
  // minimum payload of 4 keeps the subtraction from wrapping.
  n = std::min<uint32_t>(n, (m.length - 8u) / kSockAddrSize);  // only entries inside the datagram
  // Two passes over the list give each relay a second chance if its first hello is lost.
  for (int walk = 0; walk < 2; ++walk) {
    for (uint32_t i = 0; i < n; ++i) {
      const uint8_t* e = m.data + 8 + i * kSockAddrSize;
      // Only a repeat directly after its equal is skipped; equal entries further apart are both
      // contacted.
      if (i > 0 && std::memcmp(e, e - kSockAddrSize, kSockAddrSize) == 0) continue;
      sockaddr_in a = ZO_SockAddrFromWire(e);
      if (walk == 0)
        ZO_LOG("[%s][%4d],%s:-relay_addr[%d]----%s:%d--\n\n", int(i + 1), ZO_AddrText(a).c_str(),
               int(ntohs(a.sin_port)));
      sendEmpty(PKT_RlyHello, a);
    }
  }
}

void CSession::onRlyHelloAck(const PktMsg& m) {
  {
    // Each relay that answers replaces the one before, so the latest answer decides device_.
    std::lock_guard lock(addrMu_);
    setDeviceLocked(m.peer);
  }
  for (int i = 0; i < 2; ++i) {
    sendEmpty(PKT_RlyPort, m.peer);
    env_.sleepMs(10);
  }
  setStatus(2);
}

void CSession::onRlyPortAck(const PktMsg& m, int status, ZoTime start) {
  int times;
  if (status == 1) {
    // A request is already out, so further answers are ignored for two seconds after it: at 1500
    // ms nothing happens, at 2500 ms the request is repeated once.
    if (ZO_TimeDiffMs(env_.now(), start) <= 2000) return;
    ZO_LOG_ALWAYS("[%s][%4d],%s:relay timeout, send rlyReq again!!!\n\n");
    times = 1;
  } else {
    ZO_LOG("[%s][%4d],%s:nono %.4s relay request------------%s!!!\n\n",
           reinterpret_cast<const char*>(m.data + 4), ZO_AddrText(m.peer).c_str());
    times = 2;
  }
  // The relay's address is the answering host combined with the port from the payload, which may
  // differ from the port the answer came from.
  sockaddr_in relay = m.peer;
  std::memcpy(&relay.sin_port, m.data + 8, 2);  // carried in network order
  PktMsg req;
  Pkt_RlyReq(req, did(), relay, m.data + 4);
  for (int i = 0; i < times; ++i) {
    toServers(req);
    if (times > 1) env_.sleepMs(10);
  }
  {
    std::lock_guard lock(addrMu_);
    // The relay's magic becomes the session's own; onHelloTo and onHelloToAck later compare
    // against it.
    std::memcpy(magic_, m.data + 4, 4);
  }
  int st = 1;
  ZoTime now = env_.now();
  // Moving the start time restarts the two-second wait tested above.
  statusSet(&st, nullptr, nullptr, &now);
}

void CSession::onHelloTo(const PktMsg& m) {
  // A direct path that has been found is not given up for a relay.
  if (role_ == TYPE_CLIENT && bMode == MODE_P2P) {
    ZO_LOG_ALWAYS("[%s][%4d],%s:should be p2p,so reject relay\n");
    return;
  }
  sockaddr_in relay = ZO_SockAddrFromWire(m.data + 4);
  const uint8_t* magic = m.data + 20;
  {
    std::lock_guard lock(addrMu_);
    if (role_ == TYPE_CLIENT) {
      // A client made the request and knows the magic, so a different one is refused. The other
      // roles have not seen it before and adopt it below.
      if (std::memcmp(magic, magic_, 4) != 0) {
        ZO_LOG("[%s][%4d],%s:invalid---pkt-magic:%.4s ,myown:%.4s, from %s\n\n",
               reinterpret_cast<const char*>(magic), reinterpret_cast<const char*>(magic_),
               ZO_AddrText(m.peer).c_str());
        return;
      }
      setDeviceLocked(relay);
    } else {
      std::memcpy(magic_, magic, 4);
      client_ = relay;
    }
  }
  PktMsg a;
  // A client reports 0 and any other role its nonzero number, which is how onHelloToAck tells the
  // two ends apart.
  Pkt_HelloToAck(a, magic, did(), role_ == TYPE_CLIENT ? 0u : uint32_t(role_));
  for (int i = 0; i < 2; ++i) {
    sendTo(a, relay);
    env_.sleepMs(10);
  }
  ZO_LOG("[%s][%4d],%s:nono my pack_helloToAck to relay addr %s:%d\n\n", ZO_AddrText(relay).c_str(),
         int(ntohs(relay.sin_port)));
}

void CSession::onHelloToAck(const PktMsg& m, int status) {
  if (bMode == MODE_P2P) {
    ZO_LOG_ALWAYS("[%s][%4d],%s:should be P2Ptype, from %s\n\n", ZO_AddrText(m.peer).c_str());
    return;
  }
  uint8_t magic[4];
  magicCopy(magic);
  if (std::memcmp(magic, m.data + 4, 4) != 0) {
    ZO_LOG_ALWAYS("[%s][%4d],%s:get hellotoack from %d!! magic[%.4s][%.4s]\n", int(ntohs(m.peer.sin_port)),
                  reinterpret_cast<const char*>(m.data + 4), reinterpret_cast<const char*>(magic));
    return;
  }
  const uint32_t senderRole = uint32_t(m.data[28]) | (uint32_t(m.data[29]) << 8) |
                              (uint32_t(m.data[30]) << 16) | (uint32_t(m.data[31]) << 24);
  ZO_LOG("[%s][%4d],%s:my bCorD=%d get hellotoack from %s!![%s:%d]\n", role_,
         senderRole ? "device" : "client", ZO_AddrText(m.peer).c_str(), int(ntohs(m.peer.sin_port)));
  const P2PDid mine = did();
  const bool sameDid = std::memcmp(m.data + 8, &mine, kDidSize) == 0;
  switch (role_) {
    case TYPE_SDEV: {
      if (status <= 0) {
        forward(m);
        return;
      }
      sockaddr_in dev, cli;
      {
        std::lock_guard lock(addrMu_);
        // Both ends say hello to the relay in either order, and the role in the datagram decides
        // which address is filled in.
        if (senderRole != 0)
          device_ = m.peer;
        else
          client_ = m.peer;
        dev = device_;
        cli = client_;
        // Until the second end has reported there is nobody to pair, so nothing is sent yet.
        if (dev.sin_addr.s_addr == 0 || cli.sin_addr.s_addr == 0) return;
        std::memcpy(&did_, m.data + 8, kDidSize);
      }
      PktMsg r;
      Pkt_DidOnly(r, PKT_RlyRdy, ZO_DidFromWire(m.data + 8));
      sendTo(r, dev);
      sendTo(r, cli);
      break;
    }
    case TYPE_DEVICE:
      if (!sameDid) return;
      // The session is not connected yet; that follows with the peer's Alive or AliveAck, whose
      // source must match the address stored here.
      sendEmpty(PKT_Alive, m.peer);
      {
        std::lock_guard lock(addrMu_);
        client_ = m.peer;
      }
      bMode = MODE_RELAY;
      break;
    case TYPE_CLIENT:
      if (!sameDid) return;
      sendEmpty(PKT_Alive, m.peer);
      {
        std::lock_guard lock(addrMu_);
        setDeviceLocked(m.peer);
      }
      bMode = MODE_RELAY;
      break;
    default:
      break;
  }
}

void CSession::onRlyRdy(const PktMsg& m) {
  if (bMode == MODE_P2P) return;
  if (m.peer.sin_addr.s_addr == wanAddr().sin_addr.s_addr) return;  // our own datagram reflected
  const P2PDid mine = did();
  if (std::memcmp(m.data + 4, &mine, kDidSize) != 0) return;
  if (role_ == TYPE_CLIENT) {
    for (int i = 0; i < 2; ++i) {
      sendEmpty(PKT_Alive, m.peer);
      env_.sleepMs(10);
    }
  } else {
    sendEmpty(PKT_Alive, m.peer);
  }
  // As with a direct path, the mode must be in place before the status turns 0, because the send
  // thread picks its pacing from it.
  bMode = MODE_RELAY;
  becomeConnected(m.peer);
}

void CSession::onAliveConnecting(const PktMsg& m) {
  {
    std::lock_guard lock(addrMu_);
    // A client or device accepts the handshake only from the address it already stored.
    if (role_ == TYPE_CLIENT && !ZO_SameAddr(m.peer, device_)) return;
    if (role_ == TYPE_DEVICE && !ZO_SameAddr(m.peer, client_)) return;
  }
  becomeConnected(m.peer);
  if (isSuper())
    forward(m);
  else
    sendEmpty(PKT_AliveAck, m.peer);
}

void CSession::onAliveAckConnecting(const PktMsg& m) {
  // Only the expected peer may complete a client's or a device's handshake: a stranger's AliveAck
  // would otherwise make the session adopt the stranger as its peer.
  {
    std::lock_guard lock(addrMu_);
    if (role_ == TYPE_CLIENT && !ZO_SameAddr(m.peer, device_)) return;
    if (role_ == TYPE_DEVICE && !ZO_SameAddr(m.peer, client_)) return;
  }
  if (isSuper()) forward(m);
  becomeConnected(m.peer);
  if (isSuper()) forward(m);
}

void CSession::onRlyTo(const PktMsg& m) {
  ZO_LOG("[%s][%4d],%s:relayPort[%d] get relay detect packet!!!!\n\n", int(ntohs(lanAddr().sin_port)));
  sockaddr_in c = ZO_SockAddrFromWire(m.data + 4), d = ZO_SockAddrFromWire(m.data + 20);
  ZO_LOG("[%s][%4d],%s:-client_addr----%s:%d--\n\n", ZO_AddrText(c).c_str(), int(ntohs(c.sin_port)));
  sendEmpty(PKT_RlyToAck, c);
  ZO_LOG("[%s][%4d],%s:-dev_addr----%s:%d--\n\n", ZO_AddrText(d).c_str(), int(ntohs(d.sin_port)));
  sendEmpty(PKT_RlyToAck, d);
}

// ---- Handlers: connected ------------------------------------------------------------------------------

void CSession::onDrw(PktPtr m) {
  // A relay passes segments on without acknowledging them; the acknowledgement comes from the far
  // end.
  if (isSuper()) {
    forward(*m);
    return;
  }
  const int ch = m->channel();
  if (ch >= channels_) return;
  // Read before the push, which takes the record over and may free it.
  const uint16_t seq = m->seq();
  const int r = recvQ_[ch]->pktPush(std::move(m));
  // readWait sets the number of bytes a reader waits for. The exchange lets a wait fire once only,
  // and testing the amount saves wake-ups: a reader that needs 4096 bytes is woken by the fourth
  // full segment, not by each one.
  if (r > 0 && readNeed_[ch].load(std::memory_order_acquire) != 0) {
    const uint32_t need = readNeed_[ch].load(std::memory_order_acquire);
    if (need && recvQ_[ch]->hasReadable(need) && readNeed_[ch].exchange(0) != 0 && env_.readable)
      env_.readable();
  }
  // Covers duplicates of segments already read as well. They must be acknowledged again, or the
  // peer, whose first acknowledgement was lost, would go on resending them.
  if (r > 0) {
    // The flush captures one pointer, so that it fits in the function object without a heap
    // allocation for every datagram.
    const struct {
      CSession* self;
      sockaddr_in to;
      uint8_t ch;
    } ctx{this, peer(), static_cast<uint8_t>(ch)};
    ackLists_[ch]->add(seq, [c = &ctx](const DrwAcks& acks) { c->self->sendDrwAcks(c->ch, acks, c->to); });
  } else if (r < 0) {
    ZO_LOG_ALWAYS("[%s][%4d],%s:error ret=%d\n", r);
    setStatus(r);
  }
}

void CSession::onDrwAck(const PktMsg& m) {
  if (isSuper()) {
    forward(m);
    return;
  }
  // For a received datagram lastSend is its arrival time, which gives the round-trip sample its
  // end point.
  int r = pktAck_->ackSet(m.data, m.length, m.lastSend);
  if (r <= 0 && ((m.data[6] << 8) | m.data[7]) > 0) {  // an empty DrwAck adds nothing and is no failure
    ZO_LOG_ALWAYS("[%s][%4d],%s:can not push Ack------ret[%d]\n", r);
  }
}

void CSession::onAliveConnected(const PktMsg& m) {
  if (isSuper()) {
    forward(m);
    return;
  }
  const sockaddr_in p = peer();
  // The answer goes to the known peer rather than to the sender. A client or device tells a sender
  // at another address to close.
  sendEmpty(PKT_AliveAck, p);
  if ((role_ == TYPE_CLIENT || role_ == TYPE_DEVICE) && !ZO_SameAddr(p, m.peer)) sendEmpty(PKT_Close, m.peer);
}

void CSession::onClose(const PktMsg& m) {
  if (isSuper()) {
    // Passed on before the status changes, so the far end learns of the close too.
    forward(m);
    setStatus(ERROR_NATP_CLOSED_BY_PEER);
    return;
  }
  bool fromPeer;
  {
    std::lock_guard lock(addrMu_);
    if (ipv6_ && role_ == TYPE_CLIENT)
      fromPeer = ZO_SameAddr6(m.peer6, peer6_);
    else
      fromPeer = ZO_SameAddr(m.peer, client_) || ZO_SameAddr(m.peer, device_);
  }
  // A Close from any other address has no effect.
  if (fromPeer) setStatus(ERROR_NATP_CLOSED_BY_PEER);
}

// ---- Heartbeat, acknowledgements, information ---------------------------------------------------------

int CSession::maintain(bool sendAlive) {
  const int st = maintainLocked(sendAlive);
  // Called once statusMu_ is free again, since it runs the environment's callback.
  if (st < 0) wakeReaders();
  return st;
}

int CSession::maintainLocked(bool sendAlive) {
  // hb_ counts the calls since the peer was last heard. On a direct path the twelfth silent call
  // finds 11 and closes the session; on another path the seventeenth finds 16.
  const int limit = bMode == MODE_P2P ? 10 : 15;
  const sockaddr_in to = peer();
  std::lock_guard lock(statusMu_);
  if (hb_ >= 11) ZO_LOG("[%s][%4d],%s:pHBCounter=%d _Status=%d yes\n", int(hb_), status_);
  if (status_ != 0) return status_;
  if (hb_ > limit) {
    ZO_LOG_ALWAYS("[%s][%4d],%s:%s pHBCounter=%d session close\n", bMode == MODE_P2P ? "P2P" : "Relay",
                  int(hb_));
    if (!isSuper()) sendEmpty(PKT_Close, to);
    status_ = ERROR_NATP_CLOSED_TIMEOUT;
  } else if (sendAlive && !isSuper()) {
    sendEmpty(PKT_Alive, to);
  }
  hb_++;
  return status_;
}

// Sends what the channel's list has collected and returns the number taken, 0 for an unknown
// channel.
int CSession::drwAckFlush(int channel) {
  if (channel < 0 || channel >= channels_) return 0;
  DrwAcks acks;
  const int n = ackLists_[channel]->takeAll(acks);
  if (n > 0) sendDrwAcks(static_cast<uint8_t>(channel), acks, peer());
  return n;
}

int CSession::sessionInfo(SessionInfo* out) {
  if (!out) return ERROR_NATP_INVALID_SESSION;
  ZoTime start;
  int st = statusGet(nullptr, nullptr, &start, nullptr);
  out->bCorD = static_cast<int8_t>(role_);
  out->bMode = static_cast<int8_t>(bMode.load());
  // Whole seconds since start_, which onRlyPortAck moves forward, so the time is not always
  // counted from creation.
  out->ConnectTime = static_cast<uint32_t>(ZO_TimeDiffUs(env_.now(), start) / 1000000);
  std::memset(out->DID, 0, sizeof out->DID);
  ZO_DidToText(did(), out->DID, sizeof out->DID);
  {
    std::lock_guard lock(addrMu_);
    out->MyLocalAddr = lan_;
    out->MyWanAddr = wan_;
    out->RemoteAddr = role_ == TYPE_CLIENT ? device_ : client_;
  }
  out->Skt = fd_;
  return st;
}

// ---- Channels -------------------------------------------------------------------------------------------

int CSession::write(int channel, const uint8_t* data, size_t len) {
  if (channel < 0 || channel >= channels_) return ERROR_NATP_WRITE_FAILED;
  int r = sendQ_[channel]->dataWrite(data, len, static_cast<uint8_t>(channel));
  // The data is queued before the flag is read, while the send thread sets the flag before it
  // looks at the queues. One of the two therefore notices the other, and a running thread costs no
  // notification.
  if (r > 0 && sendIdle_.load()) kickSend();
  return r < 0 ? ERROR_NATP_WRITE_FAILED : r;
}

int CSession::read(int channel, uint8_t* dst, size_t n) {
  if (channel < 0 || channel >= channels_) return ERROR_NATP_CLOSED_BY_CALL;
  return recvQ_[channel]->dataRead(dst, n);
}

bool CSession::readWait(int channel, uint32_t need) {
  if (channel < 0 || channel >= channels_ || need == 0) return true;
  // The wait is announced before the queue is checked, so a segment arriving in between is seen
  // either here or by onDrw. Checking first could leave the reader asleep with its data present.
  readNeed_[channel].store(need, std::memory_order_release);
  if (recvQ_[channel]->hasReadable(need)) {
    readNeed_[channel].store(0, std::memory_order_release);
    return true;
  }
  return false;
}

void CSession::wakeReaders() {
  // Waits are cancelled before the callback, so woken readers find the ended status instead of
  // waiting for data that will not come.
  for (auto& n : readNeed_) n.store(0, std::memory_order_relaxed);
  if (env_.readable) env_.readable();
  if (sendIdle_.load()) kickSend();  // a sleeping send thread sees the end at once
}

int CSession::channelStatus(int channel, ChannelStatus* recv, ChannelStatus* send) {
  if (channel < 0 || channel >= channels_) return ERROR_NATP_WRITE_FAILED;
  if (recv) recvQ_[channel]->status(recv);
  if (send) sendQ_[channel]->status(send);
  return 0;
}

int CSession::channelBuffer(int channel, uint32_t* written, uint32_t* readable) {
  if (channel < 0 || channel >= channels_) return ERROR_NATP_WRITE_FAILED;
  uint32_t pk = 0, seg = 0;
  sendQ_[channel]->counts(&pk, nullptr, &seg);
  // Counts whole segments, not bytes: three queued writes of 10 bytes each report 3 x 1024 = 3072.
  if (written) *written = pk * seg;
  if (readable) recvQ_[channel]->counts(nullptr, readable, nullptr);
  return 0;
}

// ---- Send thread -----------------------------------------------------------------------------------------

PathKind CSession::pathKind() {
  if (bMode == MODE_RELAY) return kPathRelay;
  // Anything other than relay mode is judged by the peer's address alone.
  return ZO_IsPrivateIP(peer()) ? kPathPrivate : kPathPublic;
}

void CSession::sendCycle() {
  if (!scReady_) {
    path_ = pathKind();
    SC_Setup(sc_, path_, env_.now());
    scReady_ = true;
  }
  const ZoTime now = env_.now();
  const sockaddr_in to = peer();
  // Resends go out with the cycle's new data, first, in the same call: one wake-up of the peer
  // instead of two.
  resendBuf_.clear();
  // Only collects copies and reports them as fully sent, so the scan books them as resends. The
  // real send follows further down, and a copy that fails there is covered by a later resend of
  // the same segment.
  const PktSendFn send = [&](const PktMsg& m) {
    resendBuf_.push_back(m);
    return static_cast<int>(m.length);
  };

  // Acknowledgements and the resend scan.
  sc_.acksThisWindow += pktAck_->takeAll(ackBuf_);
  sc_.sampled = sc_.blocked = false;
  // Works on the acknowledgements just taken over, so the in-flight count that the pacing rules
  // use next is already up to date.
  ResendScanResult res = inFlight_->resendScan(ackBuf_, sc_.resendInterval, sc_.est, now, send);
  sc_.inFlight = static_cast<int32_t>(res.inFlight);
  sc_.resentThisCycle = res.resent ? 1 : 0;
  SC_AfterScan(sc_, path_, res.sampled);
  SC_WindowEnd(sc_, path_, now);
  cwndSum_.fetch_add(static_cast<uint64_t>(sc_.cwnd), std::memory_order_relaxed);
  cycles_.fetch_add(1, std::memory_order_relaxed);
  const auto count = [](std::atomic<uint64_t>& c, uint64_t n = 1) {
    c.fetch_add(n, std::memory_order_relaxed);
  };
  if (res.resent || res.fastSent) count(counts_.scanResends);
  if (sc_.blocked) count(counts_.blocked);
  const int32_t window = sc_.cwnd;

  // New data.
  int sent = 0;
  bool took = false;
  // A packet resent by the scan uses up one place of this cycle's window.
  const int room = sc_.cwnd - sc_.resentThisCycle;
  if (room > 0 && !sc_.blocked) {
    const int freeSlots = queueSize_ - sc_.inFlight;
    int allowed = room;
    if (room > freeSlots) {
      count(counts_.full);
      // The in-flight queue is nearly full, so part of the window goes to repeating its oldest
      // entries, two at most. With room 11 and 8 free slots, min(3, 2) = 2 copies are resent and 8
      // new segments are allowed.
      const int blind = std::min(room - freeSlots, 2);
      int taken = 0;
      PktMsg copy;
      for (; taken < blind && inFlight_->copyPacket(static_cast<size_t>(taken), copy); ++taken) send(copy);
      sc_.resentThisCycle = taken;
      count(counts_.blindResends, uint64_t(taken));
      allowed = std::max(freeSlots, 0);
    }
    std::vector<PktPtr> chain;
    chain.reserve(static_cast<size_t>(allowed));
    // One segment per channel and pass, so that a busy channel cannot starve the others: with 5
    // allowed and channels 0 and 1 full, the order is 0, 1, 0, 1, 0. A pass that finds nothing
    // ends the loop.
    while (static_cast<int>(chain.size()) < allowed) {
      bool pass = false;
      for (int ch = 0; ch < channels_ && static_cast<int>(chain.size()) < allowed; ++ch) {
        if (PktPtr p = sendQ_[ch]->takeFront()) {
          p->socket = fd_;
          p->peer = to;
          p->sendCount = 1;
          p->resent = 0;
          p->fastResend = 0;
          chain.push_back(std::move(p));
          pass = true;
        }
      }
      if (!pass) break;
    }
    // The record holds 16 bits, and the lower bound keeps the step of the resend schedule from
    // being zero.
    for (auto& p : chain) p->resendInterval = static_cast<uint16_t>(std::clamp(sc_.resendInterval, 1, 60000));
    // The chain goes out in order, as one batch; a datagram that fails stops it there, and the
    // ones from it on wait in the in-flight queue for their resend.
    sent = sendChain(resendBuf_, chain, to);
    resendBuf_.clear();
    if (sent < static_cast<int>(chain.size())) {
      const PktMsg& p = *chain[static_cast<size_t>(sent)];
      if (p.channel() == 1)
        ZO_LOG("[%s][%4d],%s:A---seq[%u]sendto error:[%d] %s,THEN SENDLEN IS %d\n\n", unsigned(p.seq()),
               errno, std::strerror(errno), int(p.length));
    }
    for (int i = 0; i < sent; ++i) chain[static_cast<size_t>(i)]->lastSend = now;
    // Noted before appendChain takes over the records.
    took = !chain.empty();
    // The segments that failed to go out are added as well. They have left the channel queue, so
    // without this they would be lost.
    inFlight_->appendChain(chain);
    // Room, and data in flight, but nothing queued: the writer has not kept up (or the transfer
    // is waiting for its last acknowledgements).
    if (!took && allowed > 0 && sc_.inFlight > 0) count(counts_.idle);
    count(counts_.newSent, uint64_t(sent));
  }
  // Reached with resends left when the window is used up or blocked; repeats are not held back by
  // the limit on new data.
  if (!resendBuf_.empty()) sendChain(resendBuf_, {}, to);  // a cycle without new data
  // Only the cycles that had data queued or in flight count as busy: the idle time around a
  // transfer says nothing about how the rules let it go.
  if (took || sc_.inFlight > 0) {
    count(counts_.busyCycles);
    count(counts_.busyCwndSum, uint64_t(window));
  }
  sc_.inFlight += sent;
  sc_.sendsThisWindow += sc_.resentThisCycle + sent;
  sc_.resentThisCycle = 0;
}

// Queued data, segments in flight and acknowledgements not yet processed each count as work, so
// the thread may sleep only when all three are absent.
bool CSession::sendQuiet() {
  for (auto& q : sendQ_)
    if (q->counts(nullptr, nullptr, nullptr) != 0) return false;
  return inFlight_->counts(nullptr, nullptr, nullptr) == 0 && pktAck_->empty();
}

// Makes the same pacing changes as a sendCycle that finds nothing, at the given time. A change to
// the order of steps there has to be repeated here.
void CSession::quietCycle(ZoTime at) {
  sc_.sampled = sc_.blocked = false;
  sc_.inFlight = 0;
  sc_.resentThisCycle = 0;
  SC_AfterScan(sc_, path_, false);
  SC_WindowEnd(sc_, path_, at);
  cwndSum_.fetch_add(static_cast<uint64_t>(sc_.cwnd), std::memory_order_relaxed);
  cycles_.fetch_add(1, std::memory_order_relaxed);
}

void CSession::kickSend() {
  {
    std::lock_guard lock(sendMu_);
    // Set under the mutex, so a kick that comes just before the wait is still seen by its
    // condition.
    sendKick_ = true;
  }
  sendCv_.notify_one();
}

void CSession::sendThread() {
  // Cycles slept through at most replayed after one wait: more than a few windows' worth leaves
  // the same state as these (an idle window resets the window to its start values).
  constexpr int kMaxReplay = 200;
  while (sendRun_) {
    int st = statusGet();
    if (st < 0) break;
    // Still connecting: the status is polled every 30 ms, and the path is chosen only after that,
    // when the mode is known.
    if (st > 0) {
      ZO_SleepMs(30);
      continue;
    }
    if (!scReady_) {
      path_ = pathKind();
      SC_Setup(sc_, path_, env_.now());
      scReady_ = true;
      lastCycle_ = env_.now();
    }
    // With nothing to send the cycles would only do the window's arithmetic: sleep until data is
    // written (at most a second), then do that arithmetic for the cycles slept through, at the
    // times they would have run. The writer sees sendIdle_ or this thread sees the data (both
    // sequentially consistent), so a write is never left waiting for the timeout.
    sendIdle_.store(true);
    if (sendQuiet()) {
      setSendBusy(false);  // the receive thread takes the datagrams while this one sleeps
      {
        std::unique_lock lock(sendMu_);
        sendCv_.wait_for(lock, std::chrono::seconds(1), [this] { return sendKick_ || !sendRun_; });
        sendKick_ = false;
      }
      sendIdle_.store(false);
      const ZoTime now = env_.now();
      // A sleep of 500 ms at 20 ms per cycle leaves 25 cycles to catch up on.
      int64_t missed = ZO_TimeDiffMs(now, lastCycle_) / sc_.cycleInterval;
      if (missed > kMaxReplay) {
        // Moves the starting point forward, so the cycles that are replayed end at the present and
        // not in the past.
        lastCycle_ = ZO_TimeAddMs(now, -int64_t(kMaxReplay) * sc_.cycleInterval);
        missed = kMaxReplay;
      }
      for (int64_t i = 0; i < missed; ++i) {
        lastCycle_ = ZO_TimeAddMs(lastCycle_, sc_.cycleInterval);
        quietCycle(lastCycle_);
      }
      continue;  // the next pass runs the cycle that finds the data
    }
    sendIdle_.store(false);
    // Announced before the sleep, so the receive thread can leave the socket alone while datagrams
    // gather for this thread.
    setSendBusy(true);
    ZO_SleepMs(sc_.cycleInterval);
    // Brings in the acknowledgements that arrived during the sleep, so that the cycle decides on
    // the latest state.
    takeWaitingBeforeCycle();
    sendCycle();
    lastCycle_ = env_.now();
  }
  // However the loop ends, the receive thread must not stay parked waiting for this one.
  setSendBusy(false);
}

// ---- Receive thread
// ----------------------------------------------------------------------------------------

int CSession::takeWaitingLocked(bool* data) {
  // The caller holds dispatchMu_, because both threads use these buffers and run the handlers.
  // Returns the number of buffers filled, or 0 or less when there was nothing to take.
  RecvBuffers& b = *rx_;
  for (unsigned i = 0; i < RecvBuffers::kBatch; ++i) {
    b.iov[i].iov_base = b.bufs.get() + i * b.bufSize;
    b.iov[i].iov_len = b.bufSize;
    // Rebuilt for each call, since the kernel writes the actual lengths of names and control data
    // back into the headers.
    std::memset(&b.msgs[i], 0, sizeof b.msgs[i]);
    b.msgs[i].msg_hdr.msg_name = &b.from[i];
    b.msgs[i].msg_hdr.msg_namelen = sizeof b.from[i];
    b.msgs[i].msg_hdr.msg_iov = &b.iov[i];
    b.msgs[i].msg_hdr.msg_iovlen = 1;
    if (b.gro || b.stamps) {
      b.msgs[i].msg_hdr.msg_control = b.ctrl[i].bytes;
      b.msgs[i].msg_hdr.msg_controllen = sizeof b.ctrl[i].bytes;
    }
  }
  const int n = Udp_PktRecvWaiting(fd_, b.msgs, RecvBuffers::kBatch);
  if (n <= 0) return n;
  const ZoTime now = env_.now();
  timespec wallNow{};
  // Arrival stamps are wall-clock times while the session uses its own clock. Reading both
  // together lets a stamp be turned into an age, which is then subtracted from now.
  if (b.stamps) clock_gettime(CLOCK_REALTIME, &wallNow);
  bool heard = false;
  ZoTime arrival = now;
  sockaddr_in peer{};
  sockaddr_in6 peer6{};
  // Takes the source and arrival time from the variables above, so the loop must set them before
  // it cuts a buffer. The length l must fit the record; kMaxDatagram is the limit handed to
  // Udp_GroSplit.
  const std::function<void(const uint8_t*, size_t)> deliver = [&](const uint8_t* d, size_t l) {
    if (l < 4) return;
    heard = true;
    PktPtr m(new PktMsg);
    std::memcpy(m->data, d, l);
    m->length = static_cast<uint16_t>(l);
    m->peer = peer;
    m->peer6 = peer6;
    m->lastSend = arrival;
    // Looked at before the record is handed over. Only segments count as data here, which later
    // tells the receive thread whether to stay on the socket.
    if (data && m->type() == PKT_Drw) *data = true;
    pktProc(std::move(m));
  };
  for (int i = 0; i < n; ++i) {
    const msghdr& h = b.msgs[i].msg_hdr;
    peer = sockaddr_in{};
    peer6 = sockaddr_in6{};
    if (b.from[i].ss_family == AF_INET6 && h.msg_namelen >= sizeof(sockaddr_in6)) {
      // IPv6 mode: the handlers work on the IPv4 form; the IPv6 source stays with the record.
      peer6 = reinterpret_cast<const sockaddr_in6&>(b.from[i]);
      IOS_IPV6toIPV4(&peer6, &peer);
    } else if (b.from[i].ss_family == AF_INET && h.msg_namelen >= sizeof(sockaddr_in)) {
      peer = reinterpret_cast<const sockaddr_in&>(b.from[i]);
    }
    // A datagram taken a cycle after it came still counts from when it came (round-trip samples).
    timespec stamp{};
    arrival =
        b.stamps && Udp_ArrivalStamp(h, &stamp) ? ZO_TimeAddUs(now, -Udp_StampAgeUs(stamp, wallNow)) : now;
    // Bounds the length to the buffer, even if the reported length is larger.
    const size_t len = std::min<size_t>(b.msgs[i].msg_len, b.bufSize);
    const int seg = b.gro ? Udp_GroSegSize(h) : -1;
    Udp_GroSplit(static_cast<const uint8_t*>(b.iov[i].iov_base), len, seg, kMaxDatagram, deliver);
  }
  if (heard) {
    // What this batch brought is acknowledged now, in one DrwAck per channel: the peer hears
    // sooner than on the response thread's next tick, and no other thread wakes for it.
    for (int ch = 0; ch < channels_; ++ch) drwAckFlush(ch);
    lastHeard_ = ZO_Now();
  }
  return n;
}

void CSession::takeWaitingBeforeCycle() {
  bool data = false;
  {
    std::lock_guard lock(dispatchMu_);
    // A full batch means that more may be waiting; the first one that is not full has emptied the
    // socket.
    while (takeWaitingLocked(&data) == static_cast<int>(RecvBuffers::kBatch)) {
    }
  }
  // The peer is sending data too, so the receive thread is called back to take it without waiting
  // for the next cycle. This happens after dispatchMu_ is released, as that thread needs it.
  if (data) wakeRecv();
}

void CSession::setSendBusy(bool busy) {
  if (sendBusy_.load() == busy) return;
  {
    std::lock_guard lock(parkMu_);
    // Changed under the mutex that parkRecv waits with, so the change cannot slip between its test
    // and its sleep. Only the change to false needs a notification, because true does not end the
    // wait.
    sendBusy_.store(busy);
  }
  if (!busy) parkCv_.notify_one();
}

void CSession::wakeRecv() {
  {
    std::lock_guard lock(parkMu_);
    recvWake_ = true;
  }
  parkCv_.notify_one();
}

void CSession::parkRecv() {
  std::unique_lock lock(parkMu_);
  // A second at most: the receive-idle flag below still looks once a second.
  parkCv_.wait_for(lock, std::chrono::seconds(1), [this] { return !sendBusy_ || !recvRun_ || recvWake_; });
  // Uses up the wake-up, so that the next park waits again.
  recvWake_ = false;
}

void CSession::recvThread() {
  // Waits in 100 ms slices so that a close does not wait a whole second; the receive-idle flag is
  // still set only after a full second without any datagram. Datagrams waiting together are
  // taken with one call, each cut out of a coalesced buffer into a packet record of its own and
  // handed to the dispatcher as if it had come alone. A datagram too short for a header, or a
  // buffer that cannot be cut sound, is dropped. While this side sends and the peer sends only
  // acknowledgements, the thread leaves the socket to the send thread (see takeWaitingBeforeCycle).
  bool full = false, park = false;
  while (recvRun_) {
    int st = statusGet();
    if (st < 0) {
      ZO_LOG("[%s][%4d],%s:session_status=%d\n", st);
      ZO_SleepMs(10);
      break;
    }
    if (park) {
      parkRecv();
      park = false;
      continue;
    }
    // A take that did not fill the batch emptied the socket: the next one can go straight to the wait.
    const int ready = full ? 1 : Udp_WaitReadable(fd_, 100);
    if (ready < 0) ZO_SleepMs(10);  // a socket that cannot be waited on: no spinning
    if (ready > 0) {
      bool data = false;
      std::lock_guard lock(dispatchMu_);
      const int n = takeWaitingLocked(&data);
      full = n == static_cast<int>(RecvBuffers::kBatch);
      // Leaves the socket to the send thread only if it is drained, brought no data segment and
      // this side is sending; otherwise incoming data would wait for the next send cycle.
      park = !full && !data && sendBusy_;
      if (n > 0 && sendBusy_) counts_.recvTakesWhileSending.fetch_add(1, std::memory_order_relaxed);
      // An error also goes straight back to the loop; only an empty take falls through to the idle
      // check.
      if (n != 0) continue;
    } else {
      park = sendBusy_;
    }
    // The send thread also updates lastHeard_, under the same lock.
    std::lock_guard lock(dispatchMu_);
    const ZoTime now = ZO_Now();
    if (ZO_TimeDiffMs(now, lastHeard_) >= 1000) {
      int idle = 1;
      statusSet(nullptr, nullptr, nullptr, nullptr, &idle);
      // Starts the next second, so a lasting silence sets the flag once per second and not on each
      // pass.
      lastHeard_ = now;
    }
  }
}

}  // namespace zo::p2p
