// Session setup: the connect and listen procedures, the per-session server thread that reacts to
// server and peer messages, the LAN thread of a listening device, the super-node (relay) thread,
// and the receive and send threads that carry a connected session's channels.
#include <arpa/inet.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "transport/lkcs/lkcs_codec.h"
#include "transport/lkcs/lkcs_net.h"
#include "transport/lkcs/lkcs_session.h"

namespace lkcs {
namespace {

// Upper bound on how long the server and LAN threads take to notice setupStop while no datagram
// arrives.
constexpr int kServerThreadWaitMs = 50;
constexpr size_t kServerThreadBuffer = 1280;
constexpr int kRecvWaitMs = 40;
constexpr size_t kRecvBuffer = 1600;
constexpr int kSendPassMs = 10;
constexpr int64_t kRefreshAfterMs = 86400LL * 1000;
// UDP may drop a datagram, so the messages that no timer repeats are sent several times at once.
constexpr int kPunchRepeat = 4;
constexpr int kSocketBuffer = 2 * 1024 * 1024;  // bytes; the kernel may cap it (net.core.rmem_max)

void sleepMs(int ms) { usleep(static_cast<useconds_t>(ms) * 1000); }

void joinIfRunning(std::thread& t) {
  if (t.joinable()) t.join();
}

bool sameAddr(const sockaddr_in& a, const sockaddr_in& b) {
  return a.sin_addr.s_addr == b.sin_addr.s_addr && a.sin_port == b.sin_port;
}

// Searches round robin from the slot after the last one taken, so a handle just released is reused
// late. The second modulo keeps the index from going negative: nextSlot -1 with i 1 gives slot 0.
int takeSlot() {
  Library& L = lib();
  std::lock_guard<std::mutex> lock(L.lock);
  for (int i = 1; i <= LKCS_MAX_SESSIONS; ++i) {
    int slot = ((L.nextSlot + i) % LKCS_MAX_SESSIONS + LKCS_MAX_SESSIONS) % LKCS_MAX_SESSIONS;
    if (L.sessions[slot].socket.load() == kSlotFree) {
      // Marked under the same lock that found it free, so two callers cannot get the same slot.
      L.sessions[slot].socket = kSlotSetup;
      L.nextSlot = slot;
      return slot;
    }
  }
  return LKCS_ERROR_NATP_MAX_SESSION;
}

void sendToServers(Session& s, const Dgram& d) {
  for (const sockaddr_in& a : s.servers) sendDgram(s.key, d, s.socket.load(), a);
}

// The string is copied out and resolved without the lock, so running sessions are not held up. The
// finished table then goes in under the lock in one step.
void refreshServers() {
  Library& L = lib();
  char init[kMaxServerString + 1];
  {
    std::lock_guard<std::mutex> lock(L.lock);
    memcpy(init, L.initString, sizeof init);
  }
  sockaddr_in servers[kServers];
  resolveServerString(init, servers);
  std::lock_guard<std::mutex> lock(L.lock);
  memcpy(L.servers, servers, sizeof servers);
}

// Opens and binds the session socket and fills its local and WAN addresses.
int openSessionSocket(Session& s, uint16_t port) {
  int sock = openUdp();
  if (sock < 0) {
    printf("socket create failed!!, errno=%d\n", errno);
    return LKCS_ERROR_NATP_SOCKET_FAILED;
  }
  allowBroadcast(sock);
  // A full send window of every channel can arrive at once (8 x 120 segments): let the kernel hold
  // it rather than drop it while the receive thread waits for the library lock.
  int buffer = kSocketBuffer;
  setsockopt(sock, SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
  setsockopt(sock, SOL_SOCKET, SO_SNDBUF, &buffer, sizeof buffer);
  sockaddr_in local{};
  if (bindSocket(sock, port, &local) < 0) {
    close(sock);
    return LKCS_ERROR_NATP_SOCKET_FAILED;
  }
  Library& L = lib();
  std::lock_guard<std::mutex> lock(L.lock);
  // bindSocket supplies the port actually bound, which matters when `port` is 0; the address part
  // is then replaced by the known LAN address.
  s.local = local;
  inet_pton(AF_INET, L.netInfo.MyLanIP, &s.local.sin_addr);
  // The WAN port is assumed equal to the local one until a HelloAck reports what the server sees.
  s.wan = local;
  inet_pton(AF_INET, L.netInfo.MyWanIP, &s.wan.sin_addr);
  s.socket = sock;
  return 0;
}

// Call it only after the session's threads are joined, since they read this socket. The slot is
// freed last because a new owner may take it at once.
void closeSetupSocket(int handle) {
  Session& s = lib().sessions[handle];
  int sock = s.socket.load();
  if (sock >= 0) close(sock);
  freeSlot(handle);
}

// Sole reader of the session socket during setup. It ends when the setup procedure sets setupStop
// or when a handler reports the session connected; the procedure joins it before the channel
// threads start reading.
void serverThread(int handle) {
  Session& s = lib().sessions[handle];
  uint8_t payload[kServerThreadBuffer];
  while (!s.setupStop && !s.connected) {
    uint8_t type = 0;
    uint16_t plen = 0;
    sockaddr_in from{};
    int rc =
        recvParse(s.key, s.socket.load(), &from, kServerThreadWaitMs, &type, &plen, payload, sizeof payload);
    if (rc != kParsed) continue;
    handleSetupDatagram(handle, type, payload, plen, from);
  }
}

void lanThread(int handle) {
  Session& s = lib().sessions[handle];
  int sock = openBoundUdp(LKCS_LAN_PORT);
  // Without the LAN port the thread just ends; the listening session still works through the
  // servers.
  if (sock < 0) return;
  char key[kMaxKeyChars + 1];
  {
    std::lock_guard<std::mutex> lock(lib().lock);
    memcpy(key, lib().key, sizeof key);
  }
  uint8_t payload[kMaxDatagram];
  while (!s.setupStop) {
    uint8_t type = 0;
    uint16_t plen = 0;
    sockaddr_in from{};
    if (recvParse(key, sock, &from, kServerThreadWaitMs, &type, &plen, payload, sizeof payload) != kParsed)
      continue;
    if (type != PKT_LanSearch) continue;
    Dgram d;
    buildDidMsg(d, PKT_PunchPkt, s.didw);
    // The answer leaves through the session's socket, not the LAN one, so the searcher sees the
    // session's address as the source and sends its own punch there.
    sendDgram(s.key, d, s.socket.load(), from);
  }
  close(sock);
}

// Lets the channel core send to the session's peer without knowing about sockets. Both channel
// threads use it while holding the library lock.
class SessionSink : public SendSink {
 public:
  explicit SessionSink(Session& s) : s_(s) {}
  void send(const Dgram& d) override { sendDgram(s_.key, d, s_.socket.load(), s_.remote); }

 private:
  Session& s_;
};

// Waits for datagrams without the lock and takes it only to pass one to the core, so the send
// thread and other sessions can work meanwhile.
void recvThread(int handle) {
  Session& s = lib().sessions[handle];
  SessionSink sink(s);
  uint8_t payload[kRecvBuffer];
  sockaddr_in remote;
  {
    std::lock_guard<std::mutex> lock(lib().lock);
    remote = s.remote;
  }
  while (!s.flags.stop) {
    uint8_t type = 0;
    uint16_t plen = 0;
    sockaddr_in from{};
    int rc = recvParse(s.key, s.socket.load(), &from, kRecvWaitMs, &type, &plen, payload, sizeof payload);
    // Datagrams from other addresses are dropped, but the pass goes on so that the idle check
    // below still runs.
    bool fromPeer = rc == kParsed && sameAddr(from, remote);
    std::lock_guard<std::mutex> lock(lib().lock);
    if (fromPeer) s.core.onDatagram(type, payload, plen, sink);
    int64_t now = monoMs();
    // idleDue makes the idle pass happen under steady traffic too, when the receive wait does not
    // run out.
    if (rc == kNothing || rc == kSocketError || s.core.idleDue(now))
      s.core.idlePass(rc == kSocketError, now, sink);
  }
}

void sendThread(int handle) {
  Session& s = lib().sessions[handle];
  SessionSink sink(s);
  {
    std::lock_guard<std::mutex> lock(lib().lock);
    s.core.startSending();
  }
  while (!s.flags.stop) {
    // Sleeps before taking the lock, so the lock is free between passes.
    sleepMs(kSendPassMs);
    std::lock_guard<std::mutex> lock(lib().lock);
    s.core.sendPass(sink);
  }
}

// Hands a set-up session to its receive and send threads.
int startChannels(int handle) {
  Session& s = lib().sessions[handle];
  sleepMs(50);
  // Held while the threads are created: each of them takes this lock first, so neither touches the
  // core before both thread members are stored.
  std::lock_guard<std::mutex> lock(lib().lock);
  s.flags.stop = 0;
  s.core.init();
  try {
    s.recvThread = std::thread(recvThread, handle);
    s.sendThread = std::thread(sendThread, handle);
  } catch (...) {
    s.flags.stop = 1;
    return LKCS_ERROR_NATP_THREAD_FAILED;
  }
  return handle;
}

// Turns a negative server answer into a public error code; callers deal with pending and timed-out
// requests themselves.
int resultCode(int result) {
  switch (result) {
    case kResultFD:
      return LKCS_ERROR_NATP_SVR_FD;
    case kResultFE:
      return LKCS_ERROR_NATP_SVR_FE;
    case kResultFF:
      return LKCS_ERROR_NATP_INVALID_ID;
    default:
      return LKCS_ERROR_NATP_SVR_OTHER;
  }
}

void sendListReq(Session& s) {
  Dgram d;
  buildDidMsg(d, PKT_ListReq, s.didw);
  sendToServers(s, d);
}

// Takes the library lock for the address copy, so the caller must not hold it. Both the setup
// procedure and the server thread call it.
void sendRlyReq(Session& s) {
  Dgram d;
  sockaddr_in relay;
  {
    std::lock_guard<std::mutex> lock(lib().lock);
    relay = s.relay;
  }
  buildRlyReq(d, s.didw, relay, s.relayMagic);
  sendToServers(s, d);
}

void lanSearch(Session& s) {
  Dgram d;
  buildEmpty(d, PKT_LanSearch);
  std::lock_guard<std::mutex> lock(lib().lock);
  lanBroadcast(s.key, d.b, d.n, s.socket.load(), LKCS_LAN_PORT);
}

// Drives the way to a relay: list asked, list got, port asked, request sent, waiting for ready.
// The server thread moves s.relayState forward as answers come in; this loop sends the list
// request, repeats lost steps and starts over when the state stays put.
void relayPhase(Session& s, uint8_t flags) {
  Library& L = lib();
  // Goes back to asking for the list. The marker makes the next pass in that state send the
  // request again, and clearing hasPrev starts the stall count anew.
  auto restart = [&](bool& marker, int& stall, int& retry, bool& hasPrev) {
    s.relayState = kRelayListAsked;
    marker = true;
    stall = 0;
    retry = 0;
    hasPrev = false;
  };
  bool marker = true, hasPrev = false;
  int stall = 0, retry = 0, prev = 0;
  s.relayState = kRelayListAsked;
  // Zero means the counter is off. Once it is 1 it grows with each pass, and it also changes which
  // relays of a list are greeted.
  s.relayCounter = (flags & LKCS_FLAG_RELAY_EARLY) ? 1 : 0;
  // 44 passes of 100 ms, about 4.4 seconds in all.
  int budget = 44;
  while (budget > 0 && !(flags & LKCS_FLAG_NO_RELAY) && !setupBroken(L, s) && !s.connected &&
         s.reqResult >= 0) {
    if (s.relayCounter > 0) {
      int c = ++s.relayCounter;
      // With the counter running, the search restarts whenever it reaches a multiple of 20, about
      // every 2 seconds, whatever state it is in.
      if (c % 20 == 0) restart(marker, stall, retry, hasPrev);
    }
    // The budget falls to 24 after 20 passes, so without the early flag the counter starts about 2
    // seconds in.
    if (budget < 25 && s.relayCounter == 0) s.relayCounter = 1;
    int st = s.relayState;
    switch (st) {
      case kRelayListAsked:
        if (stall >= 5) restart(marker, stall, retry, hasPrev);
        if (marker) {
          sendListReq(s);
          marker = false;
        }
        break;
      case kRelayListGot:
      case kRelayPortAsked:
        if (stall >= 5) restart(marker, stall, retry, hasPrev);
        break;
      case kRelayReqSent:
        // Sends once on entering the state rather than on each pass. Coming back from waiting
        // counts as a retry.
        if (!hasPrev || prev != kRelayReqSent) {
          if (hasPrev && prev == kRelayWaitRdy) ++retry;
          sendRlyReq(s);
        }
        break;
      case kRelayWaitRdy:
        // True on the third pass in a row that finds the state waiting. The first time the relay
        // request is repeated; after a retry the search starts over from the list.
        if (hasPrev && prev == kRelayWaitRdy && stall >= 1) {
          if (retry == 0)
            s.relayState = kRelayReqSent;
          else
            restart(marker, stall, retry, hasPrev);
        }
        break;
      default:
        break;  // any other state: the pass still sleeps and spends its budget
    }
    --budget;
    sleepMs(100);
    int now = s.relayState;
    // `prev` is the state at the start of the previous pass, so stall grows only when nothing
    // changed over two passes.
    if (hasPrev && now == prev)
      ++stall;
    else
      stall = 0;
    prev = st;
    hasPrev = true;
  }
}

}  // namespace

// Blocks until the session is connected, refused, broken off or out of time. It takes a slot,
// settles the servers, opens the socket and starts the server thread, which handles all answers;
// this thread only sends requests and watches the results. Returns a handle or a negative code.
int connectProcedure(const Did& did, uint8_t flags, uint16_t port, const char* serverString) {
  Library& L = lib();
  if (!L.initialised) return LKCS_ERROR_NATP_NOT_INITIALIZED;
  int handle = takeSlot();
  if (handle < 0) return handle;
  Session& s = L.sessions[handle];
  {
    std::lock_guard<std::mutex> lock(L.lock);
    s.reqResult = kPending;
    s.loginResult = kPending;
    if (strchr(serverString, ':')) snprintf(s.key, sizeof s.key, "%s", serverStringKey(serverString).c_str());
    s.didw = did;
    snprintf(s.did, sizeof s.did, "%s", did.text().c_str());
  }
  L.connectBreak = 0;
  if (flags != LKCS_FLAGS_NO_REFRESH) {
    // A negative time means no detection has run yet; that, or one older than a day, makes the
    // library's servers be resolved again.
    int64_t last = L.lastDetectionMs;
    if (last < 0 || monoMs() - last > kRefreshAfterMs) refreshServers();
  }
  bool libraryString;
  {
    std::lock_guard<std::mutex> lock(L.lock);
    // The library's own string uses the addresses already resolved. Any other string is resolved
    // here, outside the lock.
    libraryString = strcmp(serverString, L.initString) == 0;
    if (libraryString) memcpy(s.servers, L.servers, sizeof s.servers);
  }
  if (!libraryString) {
    sockaddr_in servers[kServers];
    if (resolveServerString(serverString, servers) < 0) {
      freeSlot(handle);
      return LKCS_ERROR_NATP_NO_SERVER;
    }
    memcpy(s.servers, servers, sizeof servers);
  }
  if (int rc = openSessionSocket(s, port)) {
    freeSlot(handle);
    return rc;
  }
  s.bCorD = 0;
  // Both flags must be cleared before the thread starts, as its loop ends on either.
  s.setupStop = 0;
  s.connected = 0;
  try {
    s.serverThread = std::thread(serverThread, handle);
  } catch (...) {
    closeSetupSocket(handle);
    return LKCS_ERROR_NATP_THREAD_FAILED;
  }
  Dgram hello;
  buildEmpty(hello, PKT_Hello);
  sendToServers(s, hello);
  s.reqResult = kPending;
  Dgram req;
  sockaddr_in lan;
  {
    std::lock_guard<std::mutex> lock(L.lock);
    lan = s.local;
  }
  buildP2PReq(req, did, lan);

  if (flags == LKCS_FLAGS_QUERY) {
    // Makes the server thread ignore punch and ready messages, so asking about a device does not
    // open a connection to it.
    s.queryOnly = 1;
    sendToServers(s, req);
    // Up to 50 passes of 100 ms, 5 seconds. An FE answer costs double but does not end the wait,
    // since a later answer may replace it.
    for (int budget = 50; budget > 0;) {
      int r = s.reqResult;
      if (r == kResultFF || r == kResultFD || r == 0) break;
      budget -= (r == kResultFE) ? 2 : 1;
      sleepMs(100);
    }
    s.setupStop = 1;
    joinIfRunning(s.serverThread);
    // Read before the slot is released, because a new owner may reset it.
    int r = s.reqResult;
    closeSetupSocket(handle);
    if (r == kResultFF) return LKCS_ERROR_NATP_INVALID_ID;
    if (r == kResultFD) return LKCS_ERROR_NATP_SVR_FD;
    if (r == kResultFE) return LKCS_ERROR_NATP_SVR_FE;
    if (r == kPending) return LKCS_ERROR_NATP_TIME_OUT;
    return r < 0 ? LKCS_ERROR_NATP_SVR_OTHER : 0;
  }

  if (flags == LKCS_FLAGS_COMBINED) {
    // LAN search, server request and relay run side by side here, for at most 1000 passes of 10
    // ms, about 10 seconds.
    int online = -1;  // iterations since the device was first reported online
    bool fallback = false;
    int fallbackSteps = 0;
    for (int n = 0; n < 1000; ++n) {
      if (setupBroken(L, s) || s.connected || s.reqResult == kResultFF || s.reqResult == kResultFD) break;
      if (online < 0 && s.reqResult == 0) online = 0;
      // More than 400 passes after the device was reported online, about 4 seconds, the relay is
      // tried as well; direct attempts continue.
      if (online >= 0 && ++online > 400) fallback = true;
      if (n % 10 == 0) {
        lanSearch(s);
        sendToServers(s, req);
        if (fallback) {
          // A step is 100 ms, so the relay list is asked for at the first step and then every 2
          // seconds.
          if (fallbackSteps++ % 20 == 0) {
            s.relayState = kRelayListAsked;
            s.relayCounter = 1;
            sendListReq(s);
          }
          int st = s.relayState;
          if (st == kRelayReqSent || st == kRelayWaitRdy || st < 0x80) sendRlyReq(s);  // once per step
        }
      }
      sleepMs(10);
    }
  } else {
    // With LAN search on, 14 passes, about 1.4 seconds, look only on the local network before any
    // server request goes out at c = 0.
    int c = (flags & LKCS_FLAG_LAN_SEARCH) ? -14 : 0;
    // Four bits of the flags set the length of the direct phase: 3 gives a limit of 30, 0 gives
    // the default 45, and 15 leaves only the LAN passes.
    int bits = (flags >> 1) & 15;
    int limit = bits == 0 ? 45 : bits == 15 ? 0 : 10 * bits;
    while (c < limit && !setupBroken(L, s)) {
      if (flags & LKCS_FLAG_LAN_SEARCH) lanSearch(s);
      // Whether c grows by 1 or by 2, it meets a multiple of 5 on every fifth pass, so requests go
      // out about twice a second.
      if (c >= 0 && c % 5 == 0) sendToServers(s, req);
      int r = s.reqResult;
      if (s.connected || r == kResultFF || r == kResultFD) break;
      // Once a server has answered, the remaining time runs twice as fast: a limit of 45 then
      // lasts about 23 passes.
      c += (r == 0 || r == kResultFE) ? 2 : 1;
      sleepMs(100);
    }
    // Called in every case: its loop ends at once when the session is connected or the request was
    // refused.
    relayPhase(s, flags);
  }

  int result;
  // Tested first, so a connection made in the last pass counts even if a break came at the same
  // time.
  if (s.connected) {
    result = handle;
  } else {
    int r = s.reqResult;
    if (r >= 0)
      result = setupBroken(L, s) ? LKCS_ERROR_NATP_CONNECT_BREAK : LKCS_ERROR_NATP_TIME_OUT;
    else
      result = resultCode(r);
  }
  // The server thread must be gone before the socket is closed or handed to the receive thread.
  s.setupStop = 1;
  joinIfRunning(s.serverThread);
  if (result < 0) {
    closeSetupSocket(handle);
    return result;
  }
  return startChannels(handle);
}

// The device side: logs in to the servers and waits for a client to punch through, come by relay
// or find it on the LAN. Blocks for up to `seconds`, then returns a handle or a negative code.
int listenProcedure(const Did& did, uint32_t seconds, uint16_t port, uint8_t loginFlag) {
  Library& L = lib();
  if (!L.initialised) return LKCS_ERROR_NATP_NOT_INITIALIZED;
  if (seconds < 60 || seconds > 86400) return LKCS_ERROR_NATP_INVALID_PARAMETER;
  int handle = takeSlot();
  if (handle < 0) return handle;
  Session& s = L.sessions[handle];
  std::string payloadKey;
  bool hasPayloadKey;
  {
    std::lock_guard<std::mutex> lock(L.lock);
    s.loginResult = kPending;
    memcpy(s.key, L.key, sizeof L.key);
    s.didw = did;
    snprintf(s.did, sizeof s.did, "%s", did.text().c_str());
    memcpy(s.servers, L.servers, sizeof s.servers);
    payloadKey = L.payloadKey;
    hasPayloadKey = L.hasPayloadKey;
  }
  L.listenBreak = 0;
  // Kept in the library because the loop below reads it again on each pass, so a change takes
  // effect while listening.
  L.listenTimeout = seconds;
  int64_t last = L.lastDetectionMs;
  if (last < 0 || monoMs() - last > kRefreshAfterMs) {
    refreshServers();
    std::lock_guard<std::mutex> lock(L.lock);
    memcpy(s.servers, L.servers, sizeof s.servers);
  }
  if (int rc = openSessionSocket(s, port)) {
    freeSlot(handle);
    return rc;
  }
  s.bCorD = 1;
  s.setupStop = 0;
  s.connected = 0;
  try {
    s.serverThread = std::thread(serverThread, handle);
    s.lanThread = std::thread(lanThread, handle);
  } catch (...) {
    // If the second thread fails to start, the first is already running and must be stopped and
    // joined before its socket is closed.
    s.setupStop = 1;
    joinIfRunning(s.serverThread);
    joinIfRunning(s.lanThread);
    closeSetupSocket(handle);
    return LKCS_ERROR_NATP_THREAD_FAILED;
  }
  s.loginResult = kPending;
  Dgram hello;
  buildEmpty(hello, PKT_Hello);
  for (uint32_t j = 0; j < L.listenTimeout.load() * 10; ++j) {
    if (loginFlag && j == 0) sendToServers(s, hello);
    // Login goes out at once, after 3 seconds and then every 40 seconds. The repeat at 3 seconds
    // can carry the LAN address that a HelloAck has corrected by then.
    if (loginFlag && (j % 400 == 0 || j == 30)) {
      Dgram d;
      sockaddr_in lan;
      signed char nat;
      {
        std::lock_guard<std::mutex> lock(L.lock);
        lan = s.local;
        nat = L.netInfo.NAT_Type;
      }
      buildDevLgnExt(d, did, static_cast<uint8_t>(nat), lan, hasPayloadKey ? payloadKey.c_str() : nullptr);
      sendToServers(s, d);
    }
    if (s.connected || s.loginResult < 0) break;
    sleepMs(100);
  }
  int result;
  int login = s.loginResult;
  if (login < 0)
    result = login == kResultFD   ? LKCS_ERROR_NATP_SVR_FD
             : login == kResultFF ? LKCS_ERROR_NATP_INVALID_ID
                                  : LKCS_ERROR_NATP_SVR_OTHER;
  else if (s.connected)
    result = handle;
  else
    result = L.listenBreak ? LKCS_ERROR_NATP_LISTEN_BREAK : LKCS_ERROR_NATP_TIME_OUT;
  s.setupStop = 1;
  joinIfRunning(s.serverThread);
  joinIfRunning(s.lanThread);
  if (result < 0) {
    closeSetupSocket(handle);
    return result;
  }
  return startChannels(handle);
}

// Gives 0 with the ID, -1 when nobody answered, -2 for null arguments, -3 for a bad address and -4
// for a socket error or an unexpected answer.
int queryLanDid(const char* address, std::string* did) {
  if (!address || !did) return -2;
  did->clear();
  sockaddr_in dst{};
  dst.sin_family = AF_INET;
  dst.sin_port = htons(LKCS_LAN_PORT);
  if (inet_pton(AF_INET, address, &dst.sin_addr) != 1) return -3;
  int sock = openUdp();
  if (sock < 0) return -4;
  allowBroadcast(sock);
  char key[kMaxKeyChars + 1];
  {
    std::lock_guard<std::mutex> lock(lib().lock);
    memcpy(key, lib().key, sizeof key);
  }
  Dgram d;
  buildEmpty(d, PKT_LanSearch);
  int rc = -1;
  // 15 tries of 100 ms each, about 1.5 seconds. The first datagram received ends the loop, whether
  // or not it is the expected one.
  for (int attempt = 0; attempt < 15; ++attempt) {
    if (sendDgram(key, d, sock, dst) < 0) {
      rc = -4;
      break;
    }
    uint8_t type = 0;
    uint16_t plen = 0;
    uint8_t payload[kMaxDatagram];
    sockaddr_in from{};
    int r = recvParse(key, sock, &from, 100, &type, &plen, payload, sizeof payload);
    if (r == kNothing) continue;
    // A listening device's LAN thread answers a search with a punch packet that holds its ID.
    if (r == kParsed && type == PKT_PunchPkt && plen == kDidSize) {
      *did = getDid(payload).text();
      rc = 0;
    } else {
      rc = -4;
    }
    break;
  }
  close(sock);
  return rc;
}

// Joins two sessions of this process over the loopback interface, with no server and no setup
// threads. Index 0 becomes the client and index 1 the device.
int connectLoopbackPair(int* client, int* device) {
  Library& L = lib();
  if (!L.initialised) return LKCS_ERROR_NATP_NOT_INITIALIZED;
  int h[2];
  for (int i = 0; i < 2; ++i) {
    h[i] = takeSlot();
    if (h[i] < 0) {
      if (i == 1) closeSetupSocket(h[0]);
      return h[i];
    }
    Session& s = L.sessions[h[i]];
    s.didw = makeDid("LOOP", 1, "BACK");
    snprintf(s.did, sizeof s.did, "%s", s.didw.text().c_str());
    memcpy(s.key, L.key, sizeof L.key);
    // Port 0 lets the system choose, so the two sockets cannot clash.
    if (int rc = openSessionSocket(s, 0)) {
      freeSlot(h[i]);
      if (i == 1) closeSetupSocket(h[0]);
      return rc;
    }
    s.bCorD = static_cast<uint8_t>(i);
  }
  {
    std::lock_guard<std::mutex> lock(L.lock);
    // A separate loop, because each side needs the port of the other, known only after both
    // sockets are bound.
    for (int i = 0; i < 2; ++i) {
      Session& s = L.sessions[h[i]];
      s.remote = L.sessions[h[1 - i]].local;
      s.remote.sin_family = AF_INET;
      s.remote.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      s.connectTime = monoSec();
      s.connected = 1;
    }
  }
  for (int i = 0; i < 2; ++i)
    if (int rc = startChannels(h[i]); rc < 0) return rc;
  *client = h[0];
  *device = h[1];
  return 0;
}

// ---- Super-node (relay) thread ----

namespace {

// Serves one client and one device as a relay, then ends. State 1 is registering, 2 is pairing and
// forwarding, 3 is closing and 0 is idle; setting another state from outside ends the current loop
// after its receive wait.
void superNodeThread() {
  Library& L = lib();
  SuperNode& sn = L.superNode;
  int sock = openUdp();
  if (sock < 0) {
    sn.state = 0;
    return;
  }
  allowBroadcast(sock);
  sockaddr_in bound{};
  bindSocket(sock, 0, &bound);
  // Given out with the port and expected back in HelloToAck, which ties a caller to this run of
  // the relay.
  uint32_t magic = randomU32();
  char key[kMaxKeyChars + 1];
  std::string payloadKey;
  bool hasPayloadKey;
  sockaddr_in servers[kServers];
  {
    std::lock_guard<std::mutex> lock(L.lock);
    memcpy(key, L.key, sizeof key);
    payloadKey = L.payloadKey;
    hasPayloadKey = L.hasPayloadKey;
    memcpy(servers, L.servers, sizeof servers);
  }
  // Points into the local string, which lives as long as the thread, so no lock is needed later.
  const char* pk = hasPayloadKey ? payloadKey.c_str() : nullptr;
  // The bound port is only the first guess; a login answer from the server replaces it with the
  // port seen from outside.
  uint16_t publicPort = ntohs(bound.sin_port);
  sockaddr_in client{}, device{};
  bool haveClient = false, haveDevice = false;
  Did clientDid;
  uint8_t payload[kMaxDatagram];

  auto answerRlyTo = [&](const uint8_t* p, size_t n) {
    // Two socket addresses of 16 bytes each; both ends get the answer.
    if (n < 32) return;
    sockaddr_in a = getSockAddr(p), b = getSockAddr(p + 16);
    Dgram d;
    buildEmpty(d, PKT_RlyToAck);
    for (int i = 0; i < 4; ++i) {
      sendDgram(key, d, sock, a);
      sendDgram(key, d, sock, b);
      if (i < 3) sleepMs(10);
    }
  };

  // Registering.
  for (int count = 0; sn.state == 1 && sn.enabled; ++count) {
    // A pass waits at most 100 ms, so the login is repeated at least every 40 seconds or so;
    // arriving datagrams shorten that.
    if (count % 400 == 0) {
      Dgram d;
      buildSdevLgnExt(d, sn.served, pk);
      for (const sockaddr_in& a : servers) sendDgram(key, d, sock, a);
    }
    uint8_t type = 0;
    uint16_t plen = 0;
    sockaddr_in from{};
    if (recvParse(key, sock, &from, 100, &type, &plen, payload, sizeof payload) != kParsed) continue;
    if (type == PKT_RlyTo) {
      answerRlyTo(payload, plen);
    } else if (type == PKT_RlyHello && plen == 0) {
      Dgram d;
      buildEmpty(d, PKT_RlyHelloAck);
      sendDgram(key, d, sock, from);
    } else if (type == PKT_RlyPort && plen == 0) {
      Dgram d;
      // The client puts this magic and port in its relay request, and the servers' messages bring
      // both ends here.
      buildRlyPortAck(d, magic, publicPort);
      for (int i = 0; i < 4; ++i) {
        sendDgram(key, d, sock, from);
        if (i < 3) sleepMs(10);
      }
      // From here on the relay is reserved and no longer answers other clients' hellos.
      sn.state = 2;
    } else if (type == PKT_SdevLgn && plen >= kSockAddrSize) {
      publicPort = ntohs(getSockAddr(payload).sin_port);
    } else if (type == PKT_SdevLgnExt && plen >= kSockAddrSize + 4) {
      uint8_t plain[kMaxDatagram];
      if (payloadDecode(payload, plen, plain, sizeof plain, pk) >= static_cast<int>(kSockAddrSize))
        publicPort = ntohs(getSockAddr(plain).sin_port);
    }
  }

  // Pairing.
  for (int empty = 0; sn.state == 2 && sn.enabled && !(haveClient && haveDevice);) {
    uint8_t type = 0;
    uint16_t plen = 0;
    sockaddr_in from{};
    if (recvParse(key, sock, &from, 100, &type, &plen, payload, sizeof payload) != kParsed) {
      // More than 50 empty waits in a row, about 5 seconds, give up on the pair.
      if (++empty > 50) sn.state = 3;
      continue;
    }
    empty = 0;
    if (type == PKT_RlyTo) {
      answerRlyTo(payload, plen);
    } else if (type == PKT_HelloToAck && plen == 28 && getU32(payload) == magic) {
      // This byte is the sender's bCorD: zero for the client, nonzero for the device. Repeated
      // copies just store the same address again.
      if (payload[24] != 0) {
        device = from;
        haveDevice = true;
      } else {
        client = from;
        clientDid = getDid(payload + 4);
        haveClient = true;
      }
    }
  }

  // Forwarding.
  if (sn.state == 2) {
    Dgram rdy;
    // Carries the ID because both ends accept a ready message only when it matches their own.
    buildDidMsg(rdy, PKT_RlyRdy, clientDid);
    sendDgram(key, rdy, sock, client);
    sendDgram(key, rdy, sock, device);
    bool clientSpoke = false, deviceSpoke = false;
    uint8_t buf[kMaxDatagram];
    for (int empty = 0; sn.state == 2 && sn.enabled;) {
      sockaddr_in from{};
      int n = recvStep(key, sock, buf, sizeof buf, &from, 100);
      if (n < 0) break;
      if (n == 0) {
        if (++empty > 50) break;
        // During silence, every half second the ready message is repeated to a side not heard from
        // yet, as the first one may have been lost.
        if (empty % 5 == 0) {
          if (!clientSpoke) sendDgram(key, rdy, sock, client);
          if (!deviceSpoke) sendDgram(key, rdy, sock, device);
        }
        continue;
      }
      empty = 0;
      if (sameAddr(from, client)) {
        clientSpoke = true;
        sendStep(key, buf, static_cast<size_t>(n), sock, device);
      } else {
        if (sameAddr(from, device)) deviceSpoke = true;
        sendStep(key, buf, static_cast<size_t>(n), sock, client);
      }
    }
  }
  sn.state = 3;
  Dgram closeMsg;
  buildEmpty(closeMsg, PKT_Close);
  if (haveClient) sendDgram(key, closeMsg, sock, client);
  if (haveDevice) sendDgram(key, closeMsg, sock, device);
  close(sock);
  // Must stay the last step: a state of 0 lets a new relay start, and its starter joins this
  // thread while holding the library lock.
  sn.state = 0;
}

}  // namespace

void stopSuperNode() {
  SuperNode& sn = lib().superNode;
  std::thread t;
  {
    std::lock_guard<std::mutex> lock(lib().lock);
    if (!sn.thread.joinable()) return;
    sn.state = 3;
    // The thread is moved out and joined without the lock, because a relay that is just starting
    // needs that lock and the join would otherwise wait forever.
    t = std::move(sn.thread);
  }
  t.join();
  sn.state = 0;
}

// ---- The server thread's table ----

void handleSetupDatagram(int handle, uint8_t type, const uint8_t* p, size_t n, const sockaddr_in& from) {
  Library& L = lib();
  Session& s = L.sessions[handle];
  const int sock = s.socket.load();
  auto didMatches = [&](const uint8_t* q) { return n >= kDidSize && getDid(q) == s.didw; };
  auto becomeConnected = [&](uint8_t mode) {
    {
      // The peer address is stored before `connected` is set, because the setup thread acts on
      // that flag and the receive thread then copies the address.
      std::lock_guard<std::mutex> lock(L.lock);
      s.remote = from;
      s.remote.sin_family = AF_INET;
      s.connectTime = monoSec();
    }
    s.bMode = mode;
    if (mode == 1) s.relayState = kRelayReady;
    s.connected = 1;
    s.setupStop = 1;
  };
  switch (type) {
    case PKT_HelloAck: {
      if (n < kSockAddrSize) return;
      sockaddr_in wan = getSockAddr(p);
      // The local address that routes to this server becomes the LAN address. It is looked up
      // before the lock is taken.
      std::string lan = routeLookup(from);
      std::lock_guard<std::mutex> lock(L.lock);
      uint16_t port = s.local.sin_port;
      s.wan = wan;
      s.wan.sin_family = AF_INET;
      snprintf(L.netInfo.MyLanIP, sizeof L.netInfo.MyLanIP, "%s", lan.c_str());
      s.local.sin_family = AF_INET;
      s.local.sin_port = port;
      inet_pton(AF_INET, lan.c_str(), &s.local.sin_addr);
      return;
    }
    case PKT_DevLgnAck:
      if (n < 4) return;
      // Read as a signed byte, so 0xFF becomes -1 and any value from 0x80 up counts as a refusal.
      s.loginResult = static_cast<int8_t>(p[0]);
      if (p[0] == 0) L.lastServerContactMs = monoMs();
      return;
    case PKT_DevLgnExtAck: {
      uint8_t plain[kMaxDatagram];
      std::string pk;
      bool has;
      {
        std::lock_guard<std::mutex> lock(L.lock);
        pk = L.payloadKey;
        has = L.hasPayloadKey;
      }
      // A failed check and an empty result are both dropped here; only after this test does
      // plain[0] hold a value.
      if (payloadDecode(p, n, plain, sizeof plain, has ? pk.c_str() : nullptr) < 1) return;
      s.loginResult = static_cast<int8_t>(plain[0]);
      if (plain[0] == 0) L.lastServerContactMs = monoMs();
      return;
    }
    case PKT_P2PReqAck: {
      if (n < 4) return;
      int r = s.reqResult;
      // The first answer stands, except that FE may be replaced: FE then 0 gives 0, but 0 followed
      // by FF stays 0.
      if (r == kPending || r == kResultFE) s.reqResult = static_cast<int8_t>(p[0]);
      return;
    }
    case PKT_PunchTo: {
      if (s.queryOnly || n < kSockAddrSize) return;
      sockaddr_in to = getSockAddr(p);
      if (to.sin_addr.s_addr == 0 || to.sin_addr.s_addr == INADDR_BROADCAST) return;
      Dgram d;
      buildDidMsg(d, PKT_PunchPkt, s.didw);
      // Sending outwards makes this side's NAT let the other side's packets in, even if these
      // copies do not arrive.
      for (int i = 0; i < kPunchRepeat; ++i) sendDgram(s.key, d, sock, to);
      return;
    }
    // The client echoes the punch, which shows the device that the path works. The device then
    // answers with P2pRdy and is connected; the client is connected when that message reaches it.
    case PKT_PunchPkt: {
      if (s.queryOnly || !didMatches(p)) return;
      if (s.bCorD == 0) {
        Dgram d;
        buildDidMsg(d, PKT_PunchPkt, s.didw);
        sendDgram(s.key, d, sock, from);
      } else if (!s.connected) {
        Dgram d;
        buildDidMsg(d, PKT_P2pRdy, s.didw);
        for (int i = 0; i < kPunchRepeat; ++i) sendDgram(s.key, d, sock, from);
        becomeConnected(0);
      }
      return;
    }
    case PKT_P2pRdy:
      if (s.queryOnly || !didMatches(p)) return;
      becomeConnected(0);
      return;
    case PKT_ListReqAck: {
      if (n < 4) return;
      int st = s.relayState;
      // A second list is accepted only once the relay counter runs; otherwise each server's answer
      // would greet the relays again.
      if (!(st == kRelayListAsked || (st == kRelayListGot && s.relayCounter > 0))) return;
      s.relayState = kRelayListGot;
      size_t count = p[0];
      // A 36-byte payload with 16-byte addresses has room for (36 - 4) / 16 = 2 entries, even if
      // the count byte says 40.
      size_t fit = (n - 4) / kSockAddrSize;  // never read past the datagram
      if (count > fit) count = fit;
      if (count > kMaxRelays) count = kMaxRelays;
      Dgram d;
      buildEmpty(d, PKT_RlyHello);
      for (size_t i = 0; i < count; ++i) {
        sockaddr_in relay = getSockAddr(p + 4 + kSockAddrSize * i);
        // With the counter off all listed relays are greeted, with a short pause before the
        // eighth; with it on, only the eighth is.
        if (s.relayCounter == 0) {
          if (i == 7) sleepMs(100);
          sendDgram(s.key, d, sock, relay);
        } else if (i == 7) {
          sendDgram(s.key, d, sock, relay);
        }
      }
      return;
    }
    case PKT_RlyHelloAck: {
      // The first relay to answer is taken; the state change below makes later answers drop out
      // here.
      int st = s.relayState;
      if (st != kRelayListAsked && st != kRelayListGot) return;
      s.relayState = kRelayPortAsked;
      {
        std::lock_guard<std::mutex> lock(L.lock);
        s.relay = from;
      }
      Dgram d;
      buildEmpty(d, PKT_RlyPort);
      sendDgram(s.key, d, sock, from);
      return;
    }
    case PKT_RlyPortAck: {
      int st = s.relayState;
      // The relay sends this answer four times; the first copy moves the state on and the others
      // are ignored.
      if (n < 8 || (st != kRelayListAsked && st != kRelayListGot && st != kRelayPortAsked)) return;
      s.relayState = kRelayReqSent;
      {
        std::lock_guard<std::mutex> lock(L.lock);
        // Only the port changes: the address stays the one the relay answered from.
        s.relay.sin_port = htons(getU16(p + 4));
      }
      s.relayMagic = getU32(p);
      sendRlyReq(s);
      return;
    }
    case PKT_RlyReqAck:
      s.relayState = kRelayWaitRdy;
      // Starts the counter, so that relayPhase restarts the search if the ready message does not
      // come.
      if (s.relayCounter == 0) s.relayCounter = 1;
      return;
    case PKT_HelloTo: {
      if (n < 20) return;
      sockaddr_in relay = getSockAddr(p);
      Dgram d;
      // bCorD tells the relay which of its two ends is calling, and the magic shows that the call
      // is meant for it.
      buildHelloToAck(d, getU32(p + 16), s.didw, s.bCorD);
      for (int i = 0; i < kPunchRepeat; ++i) sendDgram(s.key, d, sock, relay);
      return;
    }
    case PKT_RlyRdy:
      if (!didMatches(p)) return;
      // The sender is the relay, so it becomes the session's remote address and all channel
      // traffic passes through it.
      becomeConnected(1);
      return;
    case PKT_SdevRun: {
      SuperNode& sn = L.superNode;
      std::lock_guard<std::mutex> lock(L.lock);
      if (!sn.enabled || sn.state != 0) return;
      // State 0 means the old thread has done its last step, so this join is short even under the
      // lock. Assigning over a thread not yet joined would end the program.
      if (sn.thread.joinable()) sn.thread.join();  // an earlier relay that has ended
      // Set before the thread starts, since its first loop runs only while the state is 1.
      sn.state = 1;
      sn.served = s.didw;
      try {
        sn.thread = std::thread(superNodeThread);
      } catch (...) {
        sn.state = 0;
      }
      return;
    }
    default:
      return;
  }
}

}  // namespace lkcs
