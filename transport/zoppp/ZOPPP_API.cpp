// Stack API, session table and connection establishment, the broadcast listener and response
// thread, network detection, LAN search, the wake-up client and the super-node switch.
#include "transport/zoppp/ZOPPP_API.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/time.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/lan_broadcast.h"
#include "transport/zoppp/ZOPPP_Protocol.h"
#include "transport/zoppp/ZOPPP_Session.h"
#include "transport/zoppp/ZOPPP_SessionQueue.h"
#include "transport/zoppp/ZO_CommonUtils.h"
#include "transport/zoppp/ZO_Encryption.h"
#include "transport/zoppp/ZO_Global.h"
#include "transport/zoppp/ZO_Socket.h"

using namespace zo::p2p;

namespace {

constexpr int kMaxSlots = 64;
// The full-cone marker: an answer from this private address and port says the NAT is full cone.
constexpr uint32_t kFullConeMarkerIp = 0x0A20C801;  // 10.32.200.1
constexpr uint16_t kFullConeMarkerPort = 32200;
// Connect and listen steps are 10 ms apart: a device logs in again every 3000 steps (30 s), and
// after 300 steps (3 s) when no server has answered its last login.
constexpr uint16_t kLoginRepeatSteps = 3000;
constexpr uint16_t kLoginRetrySteps = 300;

// One slot of the session table. The slot mutex guards used, session and gen; lock order: slot
// mutex, then the session's status mutex, then its queue mutexes. The table is static, so a
// thread that still holds a slot index after shutdown never touches freed memory.
struct Slot {
  std::mutex mu;
  int used = 0;
  std::unique_ptr<CSession> session;
  // Raised every time the slot takes a new session. A connect call steps, breaks and closes only
  // the session of the generation it created, so a slot freed by a break and taken by another
  // connect is never stepped, returned or closed by the first one.
  uint32_t gen = 0;
  // Readers waiting for data of this slot's session sleep on waitCv until waitSeq moves (new data
  // they asked for, or the session ended) or their time runs out. waitMu guards waitSeq only and
  // is taken after the slot mutex, never before it.
  std::mutex waitMu;
  std::condition_variable waitCv;
  uint64_t waitSeq = 0;
  // The connect call stepping the slot's session sleeps on stepCv between its cycles until
  // stepSeq moves (the session reported a change, or a wake-up query answered). stepMu guards
  // stepSeq only and is taken after every other lock, never before one.
  std::mutex stepMu;
  std::condition_variable stepCv;
  uint64_t stepSeq = 0;
};
Slot g_slots[kMaxSlots];

void raiseSlotStep(int slot) {
  Slot& s = g_slots[slot];
  {
    std::lock_guard lock(s.stepMu);
    ++s.stepSeq;
  }
  s.stepCv.notify_all();
}

uint64_t slotStepSeq(int slot) {
  Slot& s = g_slots[slot];
  std::lock_guard lock(s.stepMu);
  return s.stepSeq;
}

// Waits until the slot's step sequence moves past `seen`, or ms pass.
void waitSlotStep(int slot, uint64_t seen, int ms) {
  Slot& s = g_slots[slot];
  std::unique_lock lock(s.stepMu);
  s.stepCv.wait_for(lock, std::chrono::milliseconds(ms), [&] { return s.stepSeq != seen; });
}

void wakeSlotReaders(int slot) {
  Slot& s = g_slots[slot];
  {
    std::lock_guard lock(s.waitMu);
    ++s.waitSeq;
  }
  s.waitCv.notify_all();
}

struct Params {
  int maxSessions = 6;
  int channels = 8;
  int queueSize = 128;
  char nodeName[kNodeNameSize + 1] = "p2p_node";
  sockaddr_in servers[kMaxServers] = {};
  int serverCount = 0;
};
Params g_params;
std::atomic<bool> g_inited{false};
std::mutex g_lifeMu;  // serialises init and deinit

std::unique_ptr<SessionQueue> g_sessionQueue;

std::mutex g_netMu;  // guards g_netInf
NetInfo g_netInf{};

// Broadcast listener and response thread.
std::atomic<int> g_bcastFd{-1};
std::mutex g_bcastOpenMu;
std::atomic<bool> g_recvLoop{false}, g_respLoop{false};
std::thread g_recvThread, g_respThread;

// The response thread's clock: ticks every 10 ms on a grid from its start, but it sleeps through
// the ticks with nothing to do, until the heartbeat's tick; its timer fires early only to stop it.
// The timer is the process's for good.
constexpr int64_t kRespTickNs = 10'000'000;
std::atomic<int> g_respTimerFd{-1};

int64_t monotonicNs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

int respTimerFd() {
  static std::once_flag once;
  std::call_once(once, [] { g_respTimerFd = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK); });
  return g_respTimerFd;
}

// Arms the response thread's timer for `atNs` (monotonic); 0 fires it at once.
void armRespTimer(int64_t atNs) {
  const int fd = g_respTimerFd;
  if (fd < 0) return;
  itimerspec t{};
  t.it_value.tv_sec = atNs / 1'000'000'000;
  t.it_value.tv_nsec = atNs % 1'000'000'000;
  if (atNs <= 0) t.it_value.tv_nsec = 1;
  timerfd_settime(fd, atNs <= 0 ? 0 : TFD_TIMER_ABSTIME, &t, nullptr);
}

// Super-device state.
std::mutex g_superMu;  // guards g_super
struct {
  int bOnff = 0;
  int handle = -1;
  uint32_t gen = 0;  // generation of the slot's session when the handle was recorded
  char mDid[21] = {};
} g_super;
// The thread that steps the super-device session. g_superRunMu guards the running flag and the
// thread object; it is never held while g_superMu or a slot mutex is taken.
std::mutex g_superRunMu;
bool g_superRunning = false;
std::thread g_superThread;

// A program may end (return from main, exit) without P2P_DeInit. The stack threads above are
// joinable then, and a joinable std::thread destroyed at exit ends the process with
// std::terminate; the sessions' own threads would still run while the table goes away. This guard,
// defined after every piece of state the threads use and so destroyed before them, shuts the
// stack down the way P2P_DeInit does.
struct ExitGuard {
  ExitGuard() = default;
  ExitGuard(const ExitGuard&) = delete;
  ExitGuard& operator=(const ExitGuard&) = delete;
  ~ExitGuard();
};
ExitGuard g_exitGuard;

NetInfo netInfoCopy() {
  std::lock_guard lock(g_netMu);
  return g_netInf;
}

bool validHandle(int h) { return h >= 0 && h < g_params.maxSessions; }

int HandleCheck(int h) {
  if (!g_inited) return ERROR_NATP_NOT_INITIALIZED;
  if (h == ZOPPP_CHECK_ALL || validHandle(h)) return 0;
  ZO_LOG("[%s][%4d],%s:session[%d]\n", h);
  return ERROR_NATP_INVALID_SESSION;
}

// ---- Session table -------------------------------------------------------------------------------

int SessionCreate(int slot, const SessionParams& p, uint32_t* gen) {
  Slot& s = g_slots[slot];
  std::lock_guard lock(s.mu);
  if (s.used) return 99;
  int code = 0;
  SessionEnv env;
  env.readable = [slot] { wakeSlotReaders(slot); };
  env.stepEvent = [slot] { raiseSlotStep(slot); };
  s.session = CSession::create(p, std::move(env), &code);
  if (!s.session) return code ? code : ERROR_NATP_THREAD_FAILED;
  s.used = 1;
  *gen = ++s.gen;
  ZO_LOG("[%s][%4d],%s:_g_session[%d].bUsed=%d\n", slot, s.used);
  return 0;
}

int GetSession(int role, int lanFlag, const char* did, int serverCount, const sockaddr_in* servers,
               uint32_t* gen) {
  auto norm = ZO_NormalizeDid(did);
  if (!norm || norm->empty() || norm->size() > 20) {
    if (did)
      ZO_LOG("[%s][%4d],%s:invalid id [%s]\n", did);
    else
      ZO_LOG("[%s][%4d],%s:invalid id is NULL\n");
    return ERROR_NATP_INVALID_ID;
  }
  SessionParams p;
  p.role = role;
  p.lanFlag = lanFlag;
  p.did = *norm;
  p.channels = g_params.channels;
  p.queueSize = g_params.queueSize;
  p.serverCount = std::clamp(serverCount, 0, kMaxServers);
  if (servers) std::memcpy(p.servers, servers, sizeof(sockaddr_in) * static_cast<size_t>(p.serverCount));
  p.nodeName = g_params.nodeName;
  p.natType = netInfoCopy().NAT_Type;
  int last = 0;
  for (int i = 0; i < g_params.maxSessions; ++i) {
    last = SessionCreate(i, p, gen);
    if (last == 0) return i;
    ZO_SleepMs(10);
  }
  if (last < 0) return last;
  ZO_LOG("[%s][%4d],%s:now max-session reached!!!\n");
  return ERROR_NATP_MAX_SESSION;
}

// Runs fn on the slot's session under the slot mutex when the slot is used (and, with a
// generation, still holds that generation's session); otherwise returns -11.
template <typename Fn>
int WithSession(int slot, Fn fn, const uint32_t* gen = nullptr) {
  if (!validHandle(slot)) return ERROR_NATP_INVALID_SESSION;
  Slot& s = g_slots[slot];
  std::lock_guard lock(s.mu);
  if (!s.used || !s.session || (gen && s.gen != *gen)) return ERROR_NATP_INVALID_SESSION;
  return fn(*s.session);
}

int SessionStatusSet(int h, int status, const uint32_t* gen = nullptr) {
  return WithSession(
      h,
      [&](CSession& c) {
        c.setStatus(status);
        return 0;
      },
      gen);
}

const char* modeText(int m, int want, const char* text) { return m == want ? text : ""; }

// Request work of a client step (normal and wake-up schedules).
void clientWork(CSession& c, uint16_t hb, int idle, bool ext) {
  ZoTime now = ZO_Now();
  if (hb < 100) {
    int st = 4;
    c.statusSet(&st, nullptr, nullptr, &now);
    ZO_LOG("[%s][%4d],%s:client send S_Pkt_Hello!!!!!----------------\n");
    c.S_Pkt_Hello();
    if (!ext && c.lanFlag() == 1) {
      ZO_LOG("[%s][%4d],%s:client send S_Pkt_LanSearch!!!!!----------------\n");
      c.S_Pkt_LanSearch();
    }
  }
  bool sentReq = false;
  if (ext) {
    const bool woke = c.wakeFlag != 0;
    if ((woke && c.bReqCount == 0) || (hb <= 200 && c.lanFlag() == 1)) {
      ZO_LOG("[%s][%4d],%s:client send S_Pkt_LanSearch!!!!!----------------hbCounter=%d\n", int(hb));
      c.S_Pkt_LanSearch();
    }
    if ((hb >= 400 && hb < 1000) || (hb < 400 && woke)) {
      ZO_LOG("[%s][%4d],%s:TYPE_CLIENT-----S_Pkt_P2PReq hbCounter=%d ReqAck=%d bReqCount=%d\n\n", int(hb), 0,
             c.bReqCount.load());
      c.S_Pkt_P2PReq();
      sentReq = true;
    }
  } else if (hb < 1000) {
    ZO_LOG("[%s][%4d],%s:TYPE_CLIENT-----S_Pkt_P2PReq hbCounter=%d ReqAck=%d bReqCount=%d\n\n", int(hb), 0,
           c.bReqCount.load());
    c.S_Pkt_P2PReq();
    sentReq = true;
  }
  if (hb >= 1000) {
    if (c.bMode != MODE_UNKNOWN) {
      ZO_LOG("[%s][%4d],%s:bad status,reset the bMode to UnKnown!!!\n");
      c.bMode = MODE_UNKNOWN;
    }
    sentReq = true;
  }
  if (!ext || sentReq) {
    const int rc = c.bReqCount;
    if (rc >= 2 && rc % 2 == 0) {
      ZO_LOG(
          "[%s][%4d],%s:TYPE_CLIENT-----S_Pkt_ListReq hbCounter=%d bReqCount=%d ReqAck=%d nowStatus=%d\n\n",
          int(hb), rc, 0, 0);
      c.S_Pkt_ListReq();
    }
  }
  if (idle == 1) {
    int zero = 0;
    c.statusSet(nullptr, nullptr, nullptr, &now, &zero);
  }
  if (!ext || sentReq) c.bReqCount = static_cast<int8_t>(c.bReqCount + 1);
}

// One step of establishment; *next is hbCounter as the following step will find it.
int SessionStep(int slot, uint32_t gen, const char* lanTarget, bool ext, uint16_t* next) {
  if (!validHandle(slot)) return ERROR_NATP_INVALID_SESSION;
  Slot& s = g_slots[slot];
  std::lock_guard lock(s.mu);
  if (!s.used || !s.session || s.gen != gen) {
    ZO_LOG("[%s][%4d],%s:session[%d]'used=%d\n", slot, s.used);
    return ERROR_NATP_INVALID_SESSION;
  }
  CSession& c = *s.session;
  int reqAck = 99, idle = 0;
  uint16_t hb = 0;
  int st = c.statusGet(&reqAck, &hb, nullptr, &idle);
  int result = st;
  if (reqAck < 0 && hb >= (ext ? 800 : 400)) {
    c.setStatus(reqAck);
    ZO_LOG("[%s][%4d],%s:ReqAck=%d error exit hbCounter=%d \n\n", reqAck, int(hb));
    result = reqAck;
  } else if (st == 0) {
    const int m = c.bMode;
    ZO_LOG("[%s][%4d],%s:create session success nettype %s %s %s\n\n", modeText(m, 0, "P2P"),
           modeText(m, 2, ext ? "UNKNOWN" : "UnKnown"), modeText(m, 1, "Relay"));
  } else if (st < 0) {
    if (ext) ZO_LOG("[%s][%4d],%s:ret=%d hbCounter=%d ReqAck=%d\n\n", st, int(hb), reqAck);
  } else if (hb % 100 == 0) {
    switch (c.role()) {
      case TYPE_CLIENT:
        if (ext) {
          if (hb == 0 || idle == 1 || c.wakeFlag == 0) clientWork(c, hb, idle, true);
        } else if (hb == 0 || idle == 1) {
          clientWork(c, hb, idle, false);
        }
        break;
      case TYPE_DEVICE:
      case TYPE_SDEV:
        // The login goes out at the start and every 30 s; one that no server answered within
        // 3 s is sent again, so a single lost datagram does not hide the device for 30 s.
        if ((hb == 0 || hb >= kLoginRepeatSteps || (hb >= kLoginRetrySteps && !c.loginAnswered)) &&
            (c.role() == TYPE_SDEV || c.lanFlag() == 1)) {
          c.loginAnswered = false;
          if (c.role() == TYPE_DEVICE) {
            ZO_LOG("[%s][%4d],%s:send PKT_DevLgn!!!!!--------hbCounter=%d----%s----%u\n", int(hb),
                   ZO_DidToText(c.did()).c_str(), unsigned(ZO_Now().sec));
            c.S_Pkt_Hello();
            c.S_Pkt_DevLgn();
          } else {
            ZO_LOG("[%s][%4d],%s:S_Pkt_SDevLgn!!!!--- session[%d]'s Socket=%d\n", slot, c.socketFd());
            c.S_Pkt_SDevLgn();
          }
          uint16_t one = 1;
          c.statusSet(nullptr, nullptr, &one);
        }
        break;
      case TYPE_LAN_CONNECT:
        c.S_Pkt_LanSearchTo(lanTarget);
        ZO_SleepMs(10);
        c.S_Pkt_LanSearchTo(lanTarget);
        ZO_SleepMs(10);
        break;
      case TYPE_LAN_SEARCH:
        if (c.lanFlag() == 1) c.S_Pkt_LanSearch();
        break;
      case TYPE_P2PREQ:
        c.S_Pkt_P2PReq();
        break;
      default:
        break;
    }
  }
  c.hbIncrement();
  if (next) c.statusGet(nullptr, next);
  return result;
}

// Steps from hbCounter `next` on that have nothing to do unless the session reports a change:
// all but every 100th, and the one where the counter wraps to 0.
uint16_t quietStepsFrom(uint16_t next) {
  if (next % 100 == 0) return 0;
  return uint16_t(std::min<int>(100 - next % 100, 65536 - next));
}

void advanceSteps(int slot, uint32_t gen, uint16_t from, uint16_t steps) {
  if (steps == 0) return;
  WithSession(
      slot,
      [&](CSession& c) {
        c.hbAdvance(from, steps);
        return 0;
      },
      &gen);
}

// Steps are 10 ms apart, but only every 100th has work of its own; the rest only look for a
// change the session reports (a reply, a break, a close), which raises the slot's step event. So
// the caller sleeps through the quiet steps, woken by such an event, and then counts the steps
// slept through as taken: the requests go out at the same hbCounter values, about as far apart in
// time, and a change is seen at once instead of at the next step.
int StartSession(int slot, uint32_t gen, const char* lanTarget, unsigned seconds, bool ext) {
  ZO_LOG("[%s][%4d],%s:settimeout=%d seconds\n", int(seconds));
  constexpr int kStepMs = 10;
  const ZoTime start = ZO_Now();
  const int64_t limitMs = int64_t(seconds) * 1000;
  uint16_t next = 0;
  uint64_t seen = slotStepSeq(slot);
  int r = SessionStep(slot, gen, lanTarget, ext, &next);
  while (r > 0) {
    const uint16_t quiet = quietStepsFrom(next);
    // No later than the time-out, which the step after it reports.
    const int64_t toLimit = limitMs - ZO_TimeDiffMs(ZO_Now(), start) + 1;
    const int64_t ms = std::clamp<int64_t>(toLimit, kStepMs, int64_t(quiet + 1) * kStepMs);
    const ZoTime from = ZO_Now();
    waitSlotStep(slot, seen, int(ms));
    const int64_t slept = ZO_TimeDiffMs(ZO_Now(), from);
    advanceSteps(slot, gen, next, uint16_t(std::min<int64_t>(quiet, slept / kStepMs)));
    if (ZO_TimeDiffMs(ZO_Now(), start) > limitMs) {
      if (ext) ZO_LOG("[%s][%4d],%s:the timer %d seconds out \n", int(seconds));
      SessionStatusSet(slot, ERROR_NATP_TIME_OUT, &gen);
    }
    seen = slotStepSeq(slot);
    r = SessionStep(slot, gen, lanTarget, ext, &next);
  }
  return r;
}

int SessionClose(int slot, const uint32_t* gen = nullptr) {
  ZO_LOG("[%s][%4d],%s:start close [%d]\n", slot);
  int closed = 0;
  if (validHandle(slot)) {
    Slot& s = g_slots[slot];
    std::lock_guard lock(s.mu);
    if (s.used && s.session && (!gen || s.gen == *gen) && s.session->statusGet() <= 0) {
      ZO_LOG("[%s][%4d],%s:start in close [%d]\n", slot);
      s.session->close();
      s.session.reset();
      s.used = 0;
      closed = 1;
    }
  }
  if (closed) wakeSlotReaders(slot);  // a reader still waiting on the slot finds it closed at once
  ZO_LOG("[%s][%4d],%s:end close [%d]but tag[%d]\n", slot, closed);
  return 0;
}

// Breaks a connecting session. The session is only marked (status -11, or -16 for a super
// device): the connect call stepping it sees the status at its next step and releases the slot
// itself, so the slot cannot pass to another connect while the first one still steps it.
int SessionBreak(int h, int mode, const char* did) {
  if (!validHandle(h)) return ERROR_NATP_INVALID_SESSION;
  Slot& s = g_slots[h];
  std::lock_guard lock(s.mu);
  if (!s.used) {
    ZO_LOG("[%s][%4d],%s:session[%d]\n", h);
    return ERROR_NATP_INVALID_SESSION;
  }
  if (!s.session || mode < 0 || mode > 3) return 0;
  CSession& c = *s.session;
  if (c.statusGet() <= 0) return 0;
  const int role = c.role();
  const bool selected = mode == 0 || (mode == 1 && (role == TYPE_CLIENT || role == TYPE_LAN_SEARCH)) ||
                        (mode == 2 && role == TYPE_DEVICE) || (mode == 3 && role == TYPE_SDEV);
  if (!selected) return 0;
  if (mode == 3) c.setStatus(ERROR_NATP_LISTEN_BREAK);
  bool match = true;
  if (did) {
    auto norm = ZO_NormalizeDid(did);
    match = norm && norm->find(ZO_DidToText(c.did())) != std::string::npos;
  }
  if (match && mode != 3) c.setStatus(ERROR_NATP_INVALID_SESSION);
  return 0;
}

int SessionBreakAll(int mode, const char* did) {
  if (!g_inited) return ERROR_NATP_NOT_INITIALIZED;
  int used = 0;
  for (int i = 0; i < g_params.maxSessions; ++i) {
    {
      std::lock_guard lock(g_slots[i].mu);
      used += g_slots[i].used;
    }
    SessionBreak(i, mode, did);
  }
  return used;
}

void SessionTableFree() {
  for (int i = 0; i < kMaxSlots; ++i) SessionBreak(i, 0, nullptr);
  for (int i = 0; i < kMaxSlots; ++i) {
    Slot& s = g_slots[i];
    std::lock_guard lock(s.mu);
    if (s.session) {
      s.session->close();
      s.session.reset();
    }
    s.used = 0;
  }
  g_sessionQueue.reset();
  {
    std::lock_guard lock(g_superMu);
    g_super.bOnff = 0;
    g_super.handle = -1;
    g_super.gen = 0;
    std::memset(g_super.mDid, 0, sizeof g_super.mDid);
  }
  std::memset(g_params.servers, 0, sizeof g_params.servers);
  g_params.serverCount = 0;
}

// ---- Broadcast listener and response thread ------------------------------------------------------

void LanSearchDeal(const PktMsg& m) {
  if (!Pkt_IsWellFormed(m.data, m.length)) return;
  if (g_sessionQueue && g_sessionQueue->find(-1, m.peer) == 0) {
    ZO_LOG("[%s][%4d],%s:broadcast session existed[%d]\n", 0);
    return;
  }
  const uint8_t type = m.type();
  if (type != PKT_LanSearch && type != PKT_LanSearchExt) return;
  for (int i = 0; i < g_params.maxSessions; ++i) {
    Slot& s = g_slots[i];
    std::lock_guard lock(s.mu);
    if (!s.used || !s.session || s.session->statusGet() <= 0 || s.session->role() != TYPE_DEVICE) continue;
    if (type == PKT_LanSearch) {
      s.session->S_Pkt_PunchPkt(m.peer);
    } else {
      ZO_LOG("[%s][%4d],%s:session[%d] response!!!\n", i);
      s.session->S_Pkt_LanSearchExtAck(m.peer);
    }
  }
}

// Readable when the broadcast thread should look again: the stack stops, or the broadcast socket
// opened (an eventfd, made once; a count left over from an earlier start only costs one look).
int recvWakeFd() {
  static const int fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  return fd;
}

void wakeRecvThread() {
  const uint64_t one = 1;
  if (write(recvWakeFd(), &one, sizeof one) != sizeof one)
    ZO_LOG("[%s][%4d],%s:broadcast wake not signalled\n");
}

// Waits on the broadcast socket (when open) and the wake-up fd, with no time-out: an idle stack,
// with or without the socket, never wakes this thread.
void PktRecvThread() {
  const int wakeFd = recvWakeFd();
  while (g_recvLoop) {
    const int fd = g_bcastFd;
    if (wakeFd < 0) {
      ZO_SleepMs(100);  // no eventfd to be had: look every 100 ms, as the socket's wait does below
      if (fd < 0) continue;
    } else {
      pollfd p[2] = {{wakeFd, POLLIN, 0}, {fd, POLLIN, 0}};
      if (poll(p, fd >= 0 ? 2 : 1, -1) < 0) {
        if (errno != EINTR) ZO_SleepMs(10);
        continue;
      }
      uint64_t count;
      if (p[0].revents) (void)!read(wakeFd, &count, sizeof count);
      if (fd < 0 || !p[1].revents) continue;
    }
    PktMsg m;
    sockaddr_in from{};
    socklen_t len = sizeof from;
    int n =
        Udp_PktRecv(m.data, kMaxDatagram, fd, reinterpret_cast<sockaddr*>(&from), &len, wakeFd < 0 ? 100 : 0);
    if (n < 0) {
      ZO_SleepMs(10);  // a lasting failure costs no CPU
      continue;
    }
    if (n <= 3) continue;
    m.peer = from;
    m.length = static_cast<uint16_t>(n);
    LanSearchDeal(m);
  }
  ZO_LOG("[%s][%4d],%s:_g_recvLoop for quit!!\n");
}

// Every 31st tick runs each connected session's heartbeat and flushes any acknowledgement still
// held. A session's receive thread sends the acknowledgements of each batch it took as soon as it
// has dispatched the batch, so no tick in between has anything to do: the thread sleeps through
// them, and an idle or busy stack wakes it about three times a second instead of a hundred.
void RespThread() {
  constexpr int64_t kHeartbeatEvery = 31;
  const int fd = respTimerFd();
  uint64_t expired;
  while (fd >= 0 && read(fd, &expired, sizeof expired) > 0) {
  }
  int64_t grid = monotonicNs();
  int64_t tick = 0, heartbeatTick = kHeartbeatEvery - 1;
  while (g_respLoop) {
    const bool heartbeat = tick >= heartbeatTick;
    if (heartbeat) heartbeatTick = tick + kHeartbeatEvery;
    for (int i = 0; i < g_params.maxSessions; ++i) {
      Slot& s = g_slots[i];
      std::lock_guard lock(s.mu);
      if (!s.used || !s.session || s.session->statusGet() != 0) continue;
      if (heartbeat) s.session->maintain(true);
      for (int ch = 0; ch < s.session->channels(); ++ch) s.session->drwAckFlush(ch);
    }
    // Sleep until the heartbeat's tick comes, or the timer fires to stop the thread.
    const int64_t heartbeatAt = grid + heartbeatTick * kRespTickNs;
    int64_t now = monotonicNs();
    bool timer = false;
    if (fd >= 0) {
      pollfd p{fd, POLLIN, 0};
      const int ms = int(std::max<int64_t>(0, (heartbeatAt - now + 999'999) / 1'000'000));
      timer = poll(&p, 1, ms) > 0;
      if (timer) (void)!read(fd, &expired, sizeof expired);  // one read takes every expiry
    } else {
      ZO_SleepMs(10);  // no timer to be had: a tick every 10 ms
      timer = true;
    }
    now = monotonicNs();
    if (now - heartbeatAt >= kRespTickNs * kHeartbeatEvery) {
      // Far behind (a starved thread, a suspended machine): the grid starts anew from here with
      // one heartbeat, rather than replaying what was missed.
      grid = now;
      tick = heartbeatTick = 0;
      continue;
    }
    // The tick of the grid that is due now; never one before the heartbeat's when that is what
    // the wait was for.
    tick = std::max(tick + 1, (now - grid) / kRespTickNs);
    if (!timer && tick < heartbeatTick) {
      std::this_thread::sleep_for(std::chrono::nanoseconds(heartbeatAt - now));
      tick = heartbeatTick;
    }
  }
}

void stopStackThreads() {
  g_recvLoop = false;
  g_respLoop = false;
  wakeRecvThread();
  armRespTimer(0);  // the response thread sees the flag at once
  if (g_recvThread.joinable()) g_recvThread.join();
  if (g_respThread.joinable()) g_respThread.join();
  int fd = g_bcastFd.exchange(-1);
  if (fd >= 0) Udp_ScktClose(fd);
}

void openBroadcastListener() {
  std::lock_guard lock(g_bcastOpenMu);
  if (g_bcastFd >= 0) return;
  uint16_t port = kLanPort;
  int fd = Udp_ScktOpen(&port);
  if (fd > 0) {
    g_bcastFd = fd;
    wakeRecvThread();  // the broadcast thread waits on the socket from now on
    ZO_LOG("[%s][%4d],%s:ok broadcast listening[%d]\n", fd);
  } else {
    ZO_LOG("[%s][%4d],%s:failed broadcast listening[%d]\n", fd);
  }
}

// ---- Wake-up client ----------------------------------------------------------------------------------

// The queries run on threads of their own; P2P_DeInit cuts their waits short and joins them, so
// none outlives the stack (or touches its freed slot table).
struct WakeThread {
  std::thread thread;
  std::shared_ptr<std::atomic<bool>> done;
};
std::mutex g_wakeMu;  // guards g_wakeThreads
std::vector<WakeThread> g_wakeThreads;

// Readable while P2P_DeInit ends the queries (an eventfd, made once).
int wakeStopFd() {
  static const int fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  return fd;
}

// Waits ms, or less when the queries are being ended; false then.
bool wakeSleep(int ms) {
  pollfd p{wakeStopFd(), POLLIN, 0};
  return poll(&p, 1, ms) == 0;
}

// Joins the query threads that have ended, or (all) every one.
void joinWakeThreads(bool all) {
  std::vector<WakeThread> ended;
  {
    std::lock_guard lock(g_wakeMu);
    auto keep = std::partition(g_wakeThreads.begin(), g_wakeThreads.end(),
                               [all](const WakeThread& w) { return !all && !w.done->load(); });
    std::move(keep, g_wakeThreads.end(), std::back_inserter(ended));
    g_wakeThreads.erase(keep, g_wakeThreads.end());
  }
  for (WakeThread& w : ended)
    if (w.thread.joinable()) w.thread.join();
}

void endWakeQueries() {
  const uint64_t one = 1;
  if (write(wakeStopFd(), &one, sizeof one) != sizeof one)
    ZO_LOG("[%s][%4d],%s:wake-up stop not signalled\n");
  joinWakeThreads(true);
  uint64_t count = 0;
  while (read(wakeStopFd(), &count, sizeof count) == sizeof count) {
  }
}

void setWakeFlag(int slot, uint32_t gen) {
  WithSession(
      slot,
      [](CSession& c) {
        if (c.wakeFlag == 0) c.wakeFlag = 1;
        return 0;
      },
      &gen);
  raiseSlotStep(slot);  // the connect call sends its request at the next cycle
}

void wakeupThread(sockaddr_in server, int slot, uint32_t gen, std::vector<uint8_t> req) {
  ZO_LOG("[%s][%4d],%s:SessionHandle = %d \n", slot);
  const ZoTime t0 = ZO_Now();
  const std::string text = ZO_AddrText(server);
  const int port = ntohs(server.sin_port);
  // A session working over IPv6 reaches the wake-up server at its IPv6 (NAT64) form.
  bool v6 = false;
  WithSession(
      slot,
      [&](CSession& c) {
        v6 = c.ipv6();
        return 0;
      },
      &gen);
  sockaddr_in6 server6{};
  if (v6 && IOS_Server_IPV4toIPV6(1, &server, &server6) != 1) v6 = false;
  const int stop = wakeStopFd();
  int fd = -1;
  bool going = true;
  for (int attempt = 0; attempt < 2 && fd < 0 && going; ++attempt) {
    fd = v6 ? Tcp_ConnectTimeout(reinterpret_cast<sockaddr*>(&server6), sizeof server6, 5000, stop)
            : Tcp_ConnectTimeout(reinterpret_cast<sockaddr*>(&server), sizeof server, 5000, stop);
    if (fd < 0) {
      ZO_LOG_ALWAYS("[%s][%4d],%s:connect %s:%d failed!!\n\n", text.c_str(), port);
      going = wakeSleep(1000);
    }
  }
  if (fd >= 0) {
    ZO_LOG("[%s][%4d],%s:connect wakeup server  %s:%d success!!\n\n", text.c_str(), port);
    req[0] = 0x20;
    req[1] = 0x0A;
    uint8_t reply[12];
    if (Tcp_PktSendAll(fd, req.data(), req.size(), stop) == 0) {
      if (Tcp_PktRecv(fd, reply, sizeof reply, 5000, stop) < 12) {
        ZO_LOG_ALWAYS("[%s][%4d],%s:recv %s:%d failed!!\n\n", text.c_str(), port);
      } else {
        const uint32_t st = reply[8] | (reply[9] << 8) | (reply[10] << 16) | (uint32_t(reply[11]) << 24);
        if (st == 0) {
          ZO_LOG("[%s][%4d],%s:recv wakeup server %s:%d online\n\n", text.c_str(), port);
          setWakeFlag(slot, gen);
        } else if (st == 1) {
          ZO_LOG("[%s][%4d],%s:recv wakeup server %s:%d sleep\n\n", text.c_str(), port);
          req[1] = 0x0B;
          if (Tcp_PktSendAll(fd, req.data(), req.size(), stop) == 0 && wakeSleep(2000))
            setWakeFlag(slot, gen);
        } else {
          ZO_LOG("[%s][%4d],%s:recv wakeup server %s:%d off-line\n\n", text.c_str(), port);
        }
      }
    }
    ::close(fd);
  }
  ZO_LOG_ALWAYS("[%s][%4d],%s:SessionHandle = %d wakeup server %s:%d use time %u ms\n", slot, text.c_str(),
                port, unsigned(ZO_TimeDiffMs(ZO_Now(), t0)));
}

int StartCheck(int slot, uint32_t gen, const char* didText, int count, const sockaddr_in* servers) {
  P2PDid did{};
  if (WithSession(
          slot,
          [&](CSession& c) {
            did = c.did();
            return 0;
          },
          &gen) != 0 ||
      count <= 0 || !servers)
    return 0;
  joinWakeThreads(false);
  for (int i = 0; i < std::min(count, 3); ++i) {
    timeval tv{};
    gettimeofday(&tv, nullptr);
    std::vector<uint8_t> req = ZO_WakeupRequest(did, didText, tv.tv_sec, tv.tv_usec);
    WakeThread w{std::thread(), std::make_shared<std::atomic<bool>>(false)};
    if (ZOCommoProcessCreate(w.thread, [s = servers[i], slot, gen, req, done = w.done] {
          wakeupThread(s, slot, gen, req);
          *done = true;
        }) != 0) {
      ZO_LOG_ALWAYS("[%s][%4d],%s:wakeup_thread failed!!\n\n");
      setWakeFlag(slot, gen);
      return -1;
    }
    std::lock_guard lock(g_wakeMu);
    g_wakeThreads.push_back(std::move(w));
  }
  return 0;
}

// ---- Connect calls --------------------------------------------------------------------------------------

// After a successful establishment: record the session in the SessionQueue; else close it.
int finishConnect(int slot, uint32_t gen, int r) {
  if (r != 0) {
    SessionClose(slot, &gen);
    return r;
  }
  SessionInfo info{};
  WithSession(
      slot, [&](CSession& c) { return c.sessionInfo(&info); }, &gen);
  if (g_sessionQueue) g_sessionQueue->add(slot, info);
  ZO_LOG("[%s][%4d],%s:now[%d] the SessionQueue has %d nodes\n", slot,
         g_sessionQueue ? int(g_sessionQueue->count()) : 0);
  return slot;
}

int connectWith(int role, int lanFlag, const char* did, int serverCount, const sockaddr_in* servers,
                const char* lanTarget, unsigned seconds) {
  uint32_t gen = 0;
  int slot = GetSession(role, lanFlag, did, serverCount, servers, &gen);
  if (slot < 0) return slot;
  return finishConnect(slot, gen, StartSession(slot, gen, lanTarget, seconds, false));
}

int listenWith(const char* did, unsigned seconds, int flag, int serverCount, const sockaddr_in* servers) {
  uint32_t gen = 0;
  int slot = GetSession(TYPE_DEVICE, flag, did, serverCount, servers, &gen);
  if (slot < 0) {
    ZO_LOG("[%s][%4d],%s:error--GetSession=%d!!!!!!!\n\n", slot);
    return slot;
  }
  openBroadcastListener();
  ZO_SleepMs(10);
  int r = StartSession(slot, gen, nullptr, seconds, false);
  if (r != 0)
    ZO_LOG("[%s][%4d],%s:session failed!!,cause is %d\n\n", r);
  else
    ZO_LOG("[%s][%4d],%s:session ok,handle is %d\n\n", slot);
  return finishConnect(slot, gen, r);
}

// ---- Super device ---------------------------------------------------------------------------------------

// Steps the super-device session until it relays (step result 0), fails, or its handle is no
// longer recorded; after 300 s of stepping the session is timed out. A session that failed is
// closed here, as a connect call closes its own: nobody else steps it, so nobody else frees it.
void superDevThread(int handle, uint32_t gen) {
  const ZoTime start = ZO_Now();
  int h = handle;
  for (;;) {
    if (h < 0) {
      ZO_LOG("[%s][%4d],%s:superNode thread break!!!!!\n\n");
      break;
    }
    uint16_t next = 0;  // a super device steps every 10 ms: its handle may change under it
    const int r = SessionStep(h, gen, nullptr, false, &next);
    if (r <= 0) {
      ZO_LOG(
          "[%s][%4d],%s:ret[%d] superNode thread break!!!!!here relay setup or session status unnormal\n\n",
          r);
      if (r < 0) SessionClose(h, &gen);
      break;
    }
    ZO_SleepMs(10);
    if (ZO_TimeDiffMs(ZO_Now(), start) > 300000) SessionStatusSet(h, ERROR_NATP_TIME_OUT, &gen);
    std::lock_guard lock(g_superMu);
    h = g_super.handle == handle && g_super.gen == gen ? handle : -1;
  }
  std::lock_guard lock(g_superRunMu);
  g_superRunning = false;
}

// Starts the stepping thread unless one is running already (two would step the one session).
int startSuperDevThread(int handle, uint32_t gen) {
  std::lock_guard lock(g_superRunMu);
  if (g_superRunning) return 0;
  if (g_superThread.joinable()) g_superThread.join();  // a finished one
  g_superRunning = true;
  if (ZOCommoProcessCreate(g_superThread, [handle, gen] { superDevThread(handle, gen); }) != 0) {
    ZO_LOG("[%s][%4d],%s:superDev_thread failed!!\n\n");
    g_superRunning = false;
    return -1;
  }
  ZO_LOG("[%s][%4d],%s:superDev_thread sucessfully!!\n\n");
  return 0;
}

void joinSuperDevThread() {
  std::thread t;
  {
    std::lock_guard lock(g_superRunMu);
    t = std::move(g_superThread);
  }
  if (t.joinable()) t.join();
}

// ---- Network detection ----------------------------------------------------------------------------------

int NetworkDetect(const sockaddr_in* servers, int n, NetInfo* out) {
  std::memset(out, 0, sizeof *out);
  sockaddr_in lan{};
  if (GetIP(&lan) <= 0) {
    ZO_LOG("[%s][%4d],%s:lanAddr cant be gotten!!!!\n\n");
    return ERROR_NATP_SOCKET_FAILED;
  }
  std::snprintf(out->MyLanIP, sizeof out->MyLanIP, "%s", ZO_AddrText(lan).c_str());
  // On an IPv6-only network the servers are asked over IPv6, at their NAT64 forms.
  sockaddr_in6 servers6[kMaxServers] = {};
  const int v6 = IOS_Server_IPV4toIPV6(std::min(n, kMaxServers), servers, servers6);
  if (v6 < 0) {
    ZO_LOG("[%s][%4d],%s:IOS_Server_IPV4toIPV6 error !!!!\n\n");
    return ERROR_NATP_SOCKET_FAILED;
  }
  if (v6 == 1)
    ZO_LOG_ALWAYS("[%s][%4d],%s:IOS_Server_IN_IPV6_MODE!!!!\n\n");
  else
    ZO_LOG_ALWAYS("[%s][%4d],%s:IOS_Server_NOT_SUPPORT_IPV6!!!!\n\n");
  uint16_t port = 0;
  int fd = v6 == 1 ? Udp_ScktOpen_IPv6(&port) : Udp_ScktOpen(&port);
  if (fd <= 0) {
    ZO_LOG("[%s][%4d],%s:sckfd cant be gotten!!!!\n\n");
    return ERROR_NATP_SOCKET_FAILED;
  }
  PktMsg hello;
  Pkt_Empty(hello, PKT_Hello);
  int last = -1;
  for (int i = 0; i < n; ++i) {
    if (!servers[i].sin_addr.s_addr) continue;
    last = v6 == 1 ? Udp_PktSendExt(hello.data, hello.length, fd, &servers6[i])
                   : Udp_PktSend(hello.data, hello.length, fd, &servers[i]);
  }
  if (last == 4) {
    out->InternetReachable = 1;
    ZO_LOG("[%s][%4d],%s:Send_Pkt_Hello success ,enable internet!!!!\n\n");
  }
  int answers = 0, failures = 0;
  sockaddr_in firstServer{};
  bool haveFirstServer = false;
  uint16_t firstReportedPort = 0;
  while (answers < 12) {
    PktMsg m;
    sockaddr_storage src{};
    socklen_t len = sizeof src;
    // A failed read is no answer: the wait goes on (only its running out ends the detection).
    int r =
        Udp_PktRecvWait(m.data, kMaxDatagram, fd, reinterpret_cast<sockaddr*>(&src), &len, 3000, &failures);
    if (r == 0) break;
    // The IPv4 form of the answer's source (an IPv6 one carries it in its last four bytes).
    sockaddr_in from{};
    if (src.ss_family == AF_INET6)
      IOS_IPV6toIPV4(reinterpret_cast<const sockaddr_in6*>(&src), &from);
    else
      std::memcpy(&from, &src, sizeof from);
    ++answers;
    out->ServerIPResolved = 1;
    out->ServerHelloAck = 1;
    if (!haveFirstServer) {
      firstServer = from;
      haveFirstServer = true;
    }
    // Classification.
    if (r < 20 || !Pkt_IsWellFormed(m.data, static_cast<size_t>(r)) || m.type() != PKT_HelloAck) {
      ZO_LOG("[%s][%4d],%s:Message to small for a p2p_hello_ack\n\n");
      continue;
    }
    sockaddr_in seen = ZO_SockAddrFromWire(m.data + 4);
    const std::string seenText = ZO_AddrText(seen);
    if (out->MyWanIP[0] == 0) {
      std::snprintf(out->MyWanIP, sizeof out->MyWanIP, "%s", seenText.c_str());
      firstReportedPort = seen.sin_port;
    }
    if (ntohl(from.sin_addr.s_addr) == kFullConeMarkerIp && ntohs(from.sin_port) == kFullConeMarkerPort) {
      out->NAT_Type = FULL_CONE_NAT;
    } else if (seenText != out->MyWanIP) {
      ZO_LOG("[%s][%4d],%s:NAT_UNKNOWN netInfo->MyWanIP[%s],inet_ntoa(tempAddr.sin_addr)[%s]\n\n",
             out->MyWanIP, seenText.c_str());
      out->NAT_Type = NAT_UNKNOWN;
    } else if (seen.sin_port != firstReportedPort) {
      // Different servers saw different public ports: the mapping depends on the destination.
      ZO_LOG("[%s][%4d],%s:SYMMETRIC_NAT wanAddr.sin_port[%d],tempAddr.sin_port[%d] \n\n",
             int(ntohs(firstReportedPort)), int(ntohs(seen.sin_port)));
      out->NAT_Type = SYMMETRIC_NAT;
    } else {
      out->NAT_Type = firstServer.sin_port == from.sin_port ? RESTRICTED_PORT_CONE_NAT : RESTRICTED_CONE_NAT;
    }
  }
  Udp_ScktClose(fd);
  if (answers == 0) {
    ZO_LOG("[%s][%4d],%s:no one server response ,timeout!!!!\n\n");
    return ERROR_NATP_TIME_OUT;
  }
  return 0;
}

}  // namespace

// ---- Public functions -----------------------------------------------------------------------------------

void P2P_SetLogging(int on) { g_logging = on != 0; }

int P2P_GetVersion() { return kVersionWord; }

int P2P_Init(const char* initString, int maxSessions, int channels, int queueSize, int,
             const char* nodeName) {
  std::lock_guard life(g_lifeMu);
  if (g_inited) return ERROR_NATP_ALREADY_INITIALIZED;
  g_params.maxSessions = (maxSessions >= 1 && maxSessions <= 64) ? maxSessions : 6;
  g_params.channels = (channels >= 1 && channels <= 16) ? channels : 8;
  g_params.queueSize = (queueSize >= 1 && queueSize <= 1024) ? queueSize : 128;
  std::memset(g_params.nodeName, 0, sizeof g_params.nodeName);
  std::snprintf(g_params.nodeName, sizeof g_params.nodeName, "%.32s", nodeName ? nodeName : "p2p_node");
  ZO_StrCoderInit();
  sockaddr_in servers[kMaxServers] = {};
  int n = ZO_ParseServerString(initString, servers);
  if (n < 0) {
    ZO_LOG("[%s][%4d],%s:server string invalid!!![%d]\n\n", n);
    return n;
  }
  if (n == 0) {
    ZO_LOG("[%s][%4d],%s:no serverip parsed[%d],please check server string!!!\n\n", n);
    return ERROR_NATP_INVALID_PARAMETER;
  }
  std::memcpy(g_params.servers, servers, sizeof servers);
  g_params.serverCount = n;
  for (int i = 0; i < n; ++i)
    ZO_LOG("[%s][%4d],%s:server [%s:%d]\n\n", ZO_AddrText(servers[i]).c_str(),
           int(ntohs(servers[i].sin_port)));
  g_sessionQueue = std::make_unique<SessionQueue>(static_cast<uint32_t>(g_params.maxSessions + 1));
  {
    std::lock_guard lock(g_netMu);
    std::memset(&g_netInf, 0, sizeof g_netInf);
    g_netInf.NAT_Type = NAT_UNKNOWN;
    g_netInf.ServerIPResolved = 1;
  }
  {
    std::lock_guard lock(g_superMu);
    g_super.bOnff = 0;
    g_super.handle = -1;
    std::memset(g_super.mDid, 0, sizeof g_super.mDid);
  }
  g_recvLoop = true;
  if (ZOCommoProcessCreate(g_recvThread, PktRecvThread) != 0) {
    ZO_LOG("[%s][%4d],%s:BCstListen_Start failed!![%s,%d]\n\n", "thread", 0);
    g_recvLoop = false;
    SessionTableFree();
    return ERROR_NATP_THREAD_FAILED;
  }
  ZO_LOG("[%s][%4d],%s:!BCstListen_Start sucessful!!\n");
  g_respLoop = true;
  if (ZOCommoProcessCreate(g_respThread, RespThread) != 0) {
    ZO_LOG("[%s][%4d],%s:RespThread_Start failed!!\n");
    g_respLoop = false;
    stopStackThreads();
    SessionTableFree();
    return ERROR_NATP_THREAD_FAILED;
  }
  ZO_LOG("[%s][%4d],%s:RespThread_Start sucessful!!\n");
  g_inited = true;
  return 0;
}

int P2P_DeInit() {
  std::lock_guard life(g_lifeMu);
  if (!g_inited) return ERROR_NATP_NOT_INITIALIZED;
  stopStackThreads();
  endWakeQueries();  // before the slot table they look into is freed
  SessionTableFree();
  joinSuperDevThread();  // its session is gone: its next step ends it
  ZO_StrCoderDeInit();
  g_inited = false;
  return 0;
}

namespace {
ExitGuard::~ExitGuard() {
  if (g_inited) P2P_DeInit();
}
}  // namespace

int P2P_NetDetect(NetInfo* info, int) {
  if (!g_inited) return ERROR_NATP_NOT_INITIALIZED;
  if (!info || g_params.serverCount <= 0) return ERROR_NATP_NOT_INITIALIZED;
  int r = NetworkDetect(g_params.servers, g_params.serverCount, info);
  if (r == 0) {
    std::lock_guard lock(g_netMu);
    g_netInf = *info;
    ZO_LOG("[%s][%4d],%s:get natType is %d\n\n", int(info->NAT_Type));
  }
  return r;
}

int P2P_NetDetectByServer(NetInfo* info, int, const char* serverString) {
  if (!g_inited) return ERROR_NATP_NOT_INITIALIZED;
  if (!info) return ERROR_NATP_INVALID_PARAMETER;
  sockaddr_in servers[kMaxServers] = {};
  int n = ZO_GetServer(serverString, servers);
  if (n <= 0) return ERROR_NATP_NO_SERVER;
  int r = NetworkDetect(servers, std::min(n, kMaxServers), info);
  if (r == 0) {
    std::lock_guard lock(g_netMu);
    g_netInf = *info;
  }
  return r;
}

int P2P_SuperNode(int on, int) {
  if (!g_inited) {
    ZO_LOG_ALWAYS("[%s][%4d],%s:--ERROR_NATP_NOT_INITIALIZED!!!!!!!\n\n");
    return ERROR_NATP_NOT_INITIALIZED;
  }
  std::unique_lock lock(g_superMu);
  if (on == 0) {
    const int handle = g_super.handle;
    const uint32_t gen = g_super.gen;
    const std::string did = g_super.mDid;
    lock.unlock();
    ZO_LOG("[%s][%4d],%s:p2p client comming and close supernode superID=%s,handle=%d\n\n", did.c_str(),
           handle);
    if (handle >= 0) {
      int st = WithSession(
          handle, [](CSession& c) { return c.statusGet(); }, &gen);
      ZO_LOG("[%s][%4d],%s:p2p client comming and close supernode status[%d] superID=%s,handle=%d\n\n", st,
             did.c_str(), handle);
      if (st <= 0)
        SessionClose(handle, &gen);
      else
        SessionBreak(handle, 3, nullptr);
    }
    lock.lock();
    g_super.handle = -1;
  }
  g_super.bOnff = static_cast<signed char>(on);
  return 0;
}

int P2P_SuperDevStart() {
  if (!g_inited) return ERROR_NATP_NOT_INITIALIZED;
  const int nat = netInfoCopy().NAT_Type;
  std::printf("here to open supernode[%s][%4d] natType=%d\n", ZO_BaseName(__FILE__), __LINE__, nat);
  std::unique_lock lock(g_superMu);
  g_super.bOnff = 1;
  if (nat > 1 || g_super.mDid[0] == 0) {
    std::printf("_g_superDev.mDid is NULL or NAT_Type[%d]!!!\n", nat);
    return 0;
  }
  const std::string did = g_super.mDid;
  int handle = g_super.handle;
  uint32_t gen = g_super.gen;
  if (handle >= 0) {
    const int st = WithSession(
        handle, [](CSession& c) { return c.statusGet(); }, &gen);
    if (st >= 0) {
      std::printf("Existed SuperDev[handle=%d, SID=%s, bOnff=%d]!!\n", handle, did.c_str(), g_super.bOnff);
      lock.unlock();
      startSuperDevThread(handle, gen);
      return handle;
    }
    std::printf("need-reStart SuperDev[handle=%d for ret=%d]!!\n", handle, st);
    g_super.handle = -1;
    lock.unlock();
    SessionBreak(handle, 3, nullptr);  // only a session still connecting needs it
    SessionClose(handle, &gen);
    if (g_sessionQueue) g_sessionQueue->removeSession(handle);
  } else {
    lock.unlock();
  }
  // The session is opened with the record's mutex released (GetSession takes the slot mutexes).
  uint32_t newGen = 0;
  const int h = GetSession(TYPE_SDEV, 0, did.c_str(), g_params.serverCount, g_params.servers, &newGen);
  const bool restart = handle >= 0;
  if (h < 0) {
    std::printf(restart ? "reStart SuperDev failed!!![%d]\n" : "newStart SuperDev failed!!![%d]\n", h);
    return h;
  }
  lock.lock();
  g_super.handle = h;
  g_super.gen = newGen;
  std::printf(restart ? "reStart SuperDev[handle=%d, SID=%s, bOnff=%d]!!\n"
                      : "newStart SuperDev[handle=%d, SID=%s, bOnff=%d]!!\n",
              h, did.c_str(), g_super.bOnff);
  lock.unlock();
  startSuperDevThread(h, newGen);
  return h;
}

int P2P_SuperDevClose() {
  if (!g_inited) return ERROR_NATP_NOT_INITIALIZED;
  std::unique_lock lock(g_superMu);
  const int handle = g_super.handle;
  const uint32_t gen = g_super.gen;
  g_super.bOnff = 0;
  g_super.handle = -1;
  lock.unlock();
  if (handle >= 0) {
    const int st = WithSession(
        handle, [](CSession& c) { return c.statusGet(); }, &gen);
    if (st <= 0) {
      std::printf("colse SuperDev[handle=%d]!!\n", handle);
      SessionClose(handle, &gen);
    } else {
      std::printf("break SuperDev[handle=%d]!!\n", handle);
      SessionBreak(handle, 3, nullptr);
    }
  }
  return 0;
}

int P2P_SuperDevGet(char* did, int* onoff, int* handle) {
  std::lock_guard lock(g_superMu);
  if (did) std::memcpy(did, g_super.mDid, sizeof g_super.mDid);
  if (onoff) *onoff = g_super.bOnff;
  if (handle) *handle = g_super.handle;
  return 0;
}

int P2P_SuperDevSet(const char* did, int onoff, int handle) {
  std::lock_guard lock(g_superMu);
  std::memset(g_super.mDid, 0, sizeof g_super.mDid);
  if (did) std::snprintf(g_super.mDid, sizeof g_super.mDid, "%.20s", did);
  g_super.bOnff = onoff;
  if (handle != g_super.handle) g_super.gen = handle >= 0 && validHandle(handle) ? g_slots[handle].gen : 0;
  g_super.handle = handle;
  return 0;
}

int P2P_Listen(const char* did, unsigned int seconds, unsigned short, int flag) {
  if (!g_inited) return ERROR_NATP_NOT_INITIALIZED;
  if (!did || strnlen(did, 21) > 20) {
    ZO_LOG("[%s][%4d],%s:--ERROR_NATP_INVALID_ID!!!!!!!\n\n");
    return ERROR_NATP_INVALID_ID;
  }
  {
    std::lock_guard lock(g_superMu);
    std::snprintf(g_super.mDid, sizeof g_super.mDid, "%s", did);
  }
  return listenWith(did, seconds, flag, g_params.serverCount, g_params.servers);
}

int P2P_ListenByServer(const char* did, unsigned int seconds, unsigned short, int flag,
                       const char* initString) {
  if (!g_inited) return ERROR_NATP_NOT_INITIALIZED;
  if (!did || strnlen(did, 21) > 20) return ERROR_NATP_INVALID_ID;
  sockaddr_in servers[kMaxServers] = {};
  int n = ZO_ParseServerString(initString, servers);
  if (n <= 0) {
    ZO_LOG("[%s][%4d],%s:GetSession=%d,svrNmb=%d\n", 0, n);
    return ERROR_NATP_INVALID_PARAMETER;
  }
  return listenWith(did, seconds, flag, n, servers);
}

int P2P_Connect(const char* did, int lanFlag, unsigned short, unsigned int seconds) {
  if (!g_inited) return ERROR_NATP_NOT_INITIALIZED;
  if (!did || strnlen(did, 25) > 24) return ERROR_NATP_INVALID_ID;
  return connectWith(TYPE_CLIENT, lanFlag, did, g_params.serverCount, g_params.servers, nullptr, seconds);
}

int P2P_ConnectByServer(const char* did, int lanFlag, unsigned short, const char* initString,
                        unsigned int seconds) {
  if (!g_inited) return ERROR_NATP_NOT_INITIALIZED;
  if (!did || strnlen(did, 25) > 24) return ERROR_NATP_INVALID_ID;
  sockaddr_in servers[kMaxServers] = {};
  int n = ZO_ParseServerString(initString, servers);
  if (n <= 0) {
    ZO_LOG("[%s][%4d],%s:GetSession=%d,svrNmb=%d\n", 0, n);
    return ERROR_NATP_INVALID_PARAMETER;
  }
  return connectWith(TYPE_CLIENT, lanFlag, did, n, servers, nullptr, seconds);
}

int P2P_ConnectLP(const char* did, int lanFlag, unsigned short, const char* initString, unsigned int seconds,
                  int wakeCount, const struct sockaddr_in* wakeAddrs) {
  if (!g_inited) return ERROR_NATP_NOT_INITIALIZED;
  if (!did || strnlen(did, 25) > 24) return ERROR_NATP_INVALID_ID;
  sockaddr_in servers[kMaxServers] = {};
  int n = ZO_ParseServerString(initString, servers);
  if (n <= 0) return ERROR_NATP_INVALID_PARAMETER;
  if (wakeCount <= 0 || !wakeAddrs) return ERROR_NATP_NO_WAKEUP_SERVER;
  uint32_t gen = 0;
  int slot = GetSession(TYPE_CLIENT, lanFlag, did, n, servers, &gen);
  if (slot < 0) return slot;
  StartCheck(slot, gen, did, wakeCount, wakeAddrs);
  return finishConnect(slot, gen, StartSession(slot, gen, nullptr, seconds, true));
}

int P2P_ConnectLan(const char* did, int lanFlag, unsigned short, unsigned int seconds) {
  if (!g_inited) return ERROR_NATP_NOT_INITIALIZED;
  return connectWith(TYPE_LAN_SEARCH, lanFlag, did, g_params.serverCount, g_params.servers, nullptr, seconds);
}

int P2P_ConnectByIP(const char* ipv4, const char* did, unsigned int seconds) {
  if (!g_inited) return ERROR_NATP_NOT_INITIALIZED;
  if (!ipv4 || strnlen(ipv4, 25) > 24 || ipv4[0] == 0 || ipv4[0] == '\n' || ZO_ChkIPLegal(ipv4) != 0) {
    ZO_LOG("[%s][%4d],%s:failed:ZO_ChkIPLegal return %d[%s]\n", -1, ipv4 ? ipv4 : "");
    return ERROR_NATP_NO_SERVER;
  }
  if (!did || strnlen(did, 25) > 24) return ERROR_NATP_INVALID_ID;
  return connectWith(TYPE_LAN_CONNECT, 2, did, 0, nullptr, ipv4, seconds);
}

int P2P_Write(int handle, unsigned char channel, const void* data, int length, unsigned int milliseconds) {
  int hc = HandleCheck(handle);
  if (hc != 0) return hc;
  if (handle == ZOPPP_CHECK_ALL) return ERROR_NATP_INVALID_SESSION;
  if (length < 0 || (length > 0 && !data)) return ERROR_NATP_INVALID_PARAMETER;
  const auto* bytes = static_cast<const uint8_t*>(data);
  int done = 0, retries = 0;
  const int limit = static_cast<int>(milliseconds / 100) + 1;
  for (;;) {
    int r = WithSession(handle, [&](CSession& c) {
      int st = c.statusGet();
      if (st != 0) return st > 0 ? ERROR_NATP_INVALID_SESSION : st;  // not connected yet, or ended
      return c.write(channel, bytes + done, static_cast<size_t>(length - done));
    });
    if (r < 0) return r;
    done += r;
    if (done >= length) return length;
    if (++retries > limit) return ERROR_NATP_TIME_OUT;
    ZO_SleepMs(100);
  }
}

int P2P_Read(int handle, unsigned char channel, void* buffer, int* length, unsigned int milliseconds) {
  if (!length) return ERROR_NATP_INVALID_PARAMETER;
  const int want = *length;
  *length = 0;
  int hc = HandleCheck(handle);
  if (hc != 0) return hc;
  if (handle == ZOPPP_CHECK_ALL) return ERROR_NATP_INVALID_SESSION;
  if (want < 0 || (want > 0 && !buffer)) return ERROR_NATP_INVALID_PARAMETER;
  auto* bytes = static_cast<uint8_t*>(buffer);
  Slot& slot = g_slots[handle];
  // The wait ends with the time given plus one 10 ms step (a wait of 0 still looks once).
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(int64_t(milliseconds) + 10);
  int got = 0;
  for (;;) {
    uint64_t seen;
    {
      std::lock_guard lock(slot.waitMu);
      seen = slot.waitSeq;
    }
    bool ready = false;
    int r = WithSession(handle, [&](CSession& c) {
      int st = c.statusGet();
      if (st > 0) return ERROR_NATP_INVALID_SESSION;  // still connecting: nothing to read yet
      int n = c.read(channel, bytes + got, static_cast<size_t>(want - got));
      // Data that arrived before the session ended stays readable; then the end code is returned.
      if (st < 0) return n > 0 ? n : st;
      if (n < 0) ZO_LOG("[%s][%4d],%s:2 ret=%d, DataSizeToRead=%d\n", n, want - got);
      // Not all there yet: ask to be woken when the rest is (or find it has come meanwhile).
      if (n >= 0 && got + n < want) ready = c.readWait(channel, static_cast<uint32_t>(want - got - n));
      return n;
    });
    if (r < 0) {
      *length = got;
      return r;
    }
    got += r;
    if (got >= want) {
      *length = got;
      return 0;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      *length = got;
      return ERROR_NATP_TIME_OUT;
    }
    if (ready) continue;
    // Sleeps until woken or 200 ms at most, so a missed wake-up costs a moment, never the call.
    std::unique_lock lock(slot.waitMu);
    slot.waitCv.wait_until(
        lock, std::min(deadline, std::chrono::steady_clock::now() + std::chrono::milliseconds(200)),
        [&] { return slot.waitSeq != seen; });
  }
}

int P2P_ChannelBufferCheck(int handle, unsigned char channel, unsigned int* written, unsigned int* readable) {
  int hc = HandleCheck(handle);
  if (hc != 0) return hc;
  if (!validHandle(handle)) return ERROR_NATP_INVALID_SESSION;
  Slot& s = g_slots[handle];
  std::lock_guard lock(s.mu);
  if (!s.used || !s.session) return 0;
  int st = s.session->statusGet();
  if (st > 0) {
    ZO_LOG("[%s][%4d],%s:session[%d]\n", handle);
    return ERROR_NATP_INVALID_SESSION;
  }
  if (st < 0) return st;
  uint32_t w = 0, r = 0;
  int rc = s.session->channelBuffer(channel, &w, &r);
  if (rc != 0) return rc;
  if (written) *written = w;
  if (readable) *readable = r;
  return 0;
}

int P2P_ChannelStatusCheck(int handle, unsigned char channel, ChannelStatus* recv, ChannelStatus* send) {
  int hc = HandleCheck(handle);
  if (hc != 0) return hc;
  if (!validHandle(handle)) return ERROR_NATP_INVALID_SESSION;
  Slot& s = g_slots[handle];
  std::lock_guard lock(s.mu);
  if (!s.used || !s.session) {
    ZO_LOG("[%s][%4d],%s:session[%d]\n", handle);
    return ERROR_NATP_INVALID_SESSION;
  }
  const int n = s.session->channels();
  if (channel < n) return s.session->channelStatus(channel, recv, send);
  if (!recv && !send) return ERROR_NATP_INVALID_PARAMETER;
  for (int ch = 0; ch < n; ++ch)
    s.session->channelStatus(ch, recv ? &recv[ch] : nullptr, send ? &send[ch] : nullptr);
  return n;
}

static int checkOne(int h, P2PCheckRecord* rec) {
  rec->channelCount = static_cast<uint16_t>(g_params.channels);
  return WithSession(h, [&](CSession& c) {
    int st = c.sessionInfo(&rec->info);
    if (st == 0)
      for (int ch = 0; ch < c.channels(); ++ch) c.channelStatus(ch, &rec->recv[ch], &rec->send[ch]);
    return st;
  });
}

int P2P_Check(int handle, P2PCheckRecord* records) {
  int hc = HandleCheck(handle);
  if (hc != 0) return hc;
  if (!records) return ERROR_NATP_INVALID_PARAMETER;
  if (handle == ZOPPP_CHECK_ALL) {
    for (int i = 0; i < g_params.maxSessions; ++i) {
      checkOne(i, &records[i]);
      ZO_SleepMs(10);
    }
    return g_params.maxSessions;
  }
  return checkOne(handle, records);
}

int P2P_Close(int handle, int) {
  int hc = HandleCheck(handle);
  if (hc != 0) return hc;
  if (handle == ZOPPP_CHECK_ALL) return ERROR_NATP_INVALID_SESSION;
  SessionClose(handle);
  if (g_sessionQueue) g_sessionQueue->removeSession(handle);
  return 0;
}

int P2P_SessionBreakAll(int mode, const char* did) { return SessionBreakAll(mode, did); }

int P2P_SendWindowStats(int handle, uint64_t* cwndSum, uint64_t* cycles) {
  int hc = HandleCheck(handle);
  if (hc != 0) return hc;
  return WithSession(handle, [&](CSession& c) {
    c.windowStats(cwndSum, cycles);
    return 0;
  });
}

int P2P_SendStats(int handle, ZopppSendStats* stats) {
  int hc = HandleCheck(handle);
  if (hc != 0) return hc;
  if (!stats) return ERROR_NATP_INVALID_PARAMETER;
  return WithSession(handle, [&](CSession& c) {
    const CSession::CycleCounts& n = c.cycleCounts();
    stats->cycles = n.busyCycles.load();
    stats->cwndSum = n.busyCwndSum.load();
    stats->blockedCycles = n.blocked.load();
    stats->fullCycles = n.full.load();
    stats->scanResends = n.scanResends.load();
    stats->blindResends = n.blindResends.load();
    stats->newSent = n.newSent.load();
    stats->idleCycles = n.idle.load();
    return 0;
  });
}

// ---- LAN search
// ----------------------------------------------------------------------------------------------

static int lanSearch(LanSearchNode* basic, LanSearchExtNode* ext, int maximum, int milliseconds) {
  uint16_t port = 0;
  int fd = Udp_ScktOpen(&port);
  if (fd <= 0) return ERROR_NATP_SOCKET_FAILED;
  const sockaddr_in bc = ZO_MakeAddr(0xFFFFFFFFu, kLanPort);
  PktMsg search, searchExt;
  Pkt_Empty(search, PKT_LanSearch);
  Pkt_Empty(searchExt, PKT_LanSearchExt);
  // Out of every LAN interface, not only the default route's.
  auto broadcast = [&] {
    ZO_LOG("[%s][%4d],%s:broadcast lan_seach to %s:%d!!!!\n\n", "255.255.255.255", int(kLanPort));
    if (ext) zo::net::sendOnEveryLan(fd, searchExt.data, searchExt.length, bc);
    zo::net::sendOnEveryLan(fd, search.data, search.length, bc);
  };
  broadcast();
  const ZoTime start = ZO_Now();
  int found = 0, failures = 0, emptyWaits = 0;
  while (found < maximum && ZO_TimeDiffMs(ZO_Now(), start) < milliseconds) {
    PktMsg m;
    sockaddr_in from{};
    socklen_t len = sizeof from;
    int r = Udp_PktRecvWait(m.data, kMaxDatagram, fd, reinterpret_cast<sockaddr*>(&from), &len,
                            ext ? 300 : 100, &failures);
    if (r == 0) {
      broadcast();
      if (ext && ++emptyWaits >= 7) break;
      continue;
    }
    if (!Pkt_IsWellFormed(m.data, static_cast<size_t>(r))) continue;
    if (m.type() != PKT_PunchPkt && !(ext && m.type() == PKT_LanSearchExtAck)) continue;
    const std::string ip = ZO_AddrText(from);
    bool dup = false;
    for (int i = 0; i < found && !dup; ++i) dup = ip == (ext ? ext[i].ip : basic[i].ip);
    if (dup) continue;
    char didText[24] = {};
    ZO_DidToText(ZO_DidFromWire(m.data + 4), didText, sizeof didText);
    if (ext) {
      LanSearchExtNode& e = ext[found];
      std::memset(&e, 0, sizeof e);
      std::snprintf(e.ip, sizeof e.ip, "%s", ip.c_str());
      std::memcpy(e.did, didText, sizeof e.did);
      if (m.type() == PKT_PunchPkt)
        std::memcpy(e.name, "old_node", 8);
      else
        std::memcpy(e.name, m.data + 24, kNodeNameSize);
    } else {
      LanSearchNode& e = basic[found];
      std::memset(&e, 0, sizeof e);
      std::snprintf(e.ip, sizeof e.ip, "%s", ip.c_str());
      std::memcpy(e.did, didText, sizeof e.did);
    }
    ++found;
  }
  Udp_ScktClose(fd);
  return found;
}

int P2P_NodesLanSearch(LanSearchNode* results, int milliseconds) {
  if (!g_inited) return ERROR_NATP_NOT_INITIALIZED;
  ZO_LOG("[%s][%4d],%s:start ------search\n");
  if (!results || milliseconds > 2000) return ERROR_NATP_INVALID_PARAMETER;
  int r = lanSearch(results, nullptr, ZOPPP_LAN_SEARCH_MAX_NODES, milliseconds);
  ZO_LOG("[%s][%4d],%s:end ------search\n");
  return r;
}

int P2P_NodesLanSearchExt(LanSearchExtNode* results, int maximum, int milliseconds) {
  if (!g_inited) return ERROR_NATP_NOT_INITIALIZED;
  ZO_LOG("[%s][%4d],%s:start ------search_ext\n");
  if (!results || milliseconds > 2000 || maximum <= 0) return ERROR_NATP_INVALID_PARAMETER;
  int r = lanSearch(nullptr, results, maximum, milliseconds);
  ZO_LOG("[%s][%4d],%s:end ------search ext\n");
  return r;
}

// ---- NATP_ layer
// ----------------------------------------------------------------------------------------------

int NATP_GetVersion() { return P2P_GetVersion(); }
int NATP_Init(const char* s, int maxSessions, int channels, int queueSize, int segmentSize,
              const char* nodeName) {
  return P2P_Init(s, maxSessions, channels, queueSize, segmentSize, nodeName);
}
int NATP_InitNewAPI(const char* s) {
  if (!s || !std::strchr(s, '-')) return ERROR_NATP_INVALID_PARAMETER;
  return P2P_Init(s, 32, 8, 128, 1024, "newAPI");
}
int NATP_DeInit() { return P2P_DeInit(); }
int NATP_NetworkDetect(NetInfo* info) { return P2P_NetDetect(info, 3000); }
int NATP_SuperNode(int on) { return P2P_SuperNode(on, 1); }
int NATP_Listen(const char* did, unsigned int seconds, unsigned short, int flag) {
  return P2P_Listen(did, seconds, 0, flag);
}
int NATP_ListenBreak() { return SessionBreakAll(2, nullptr) < 0 ? ERROR_NATP_NOT_INITIALIZED : 0; }
int NATP_Connect(const char* did, int lanFlag, unsigned short) { return P2P_Connect(did, lanFlag, 0, 20); }
int NATP_ConnectByServer(const char* did, int lanFlag, unsigned short, const char* s) {
  return P2P_ConnectByServer(did, lanFlag, 0, s, 20);
}
int NATP_ConnectLP(const char* did, const char* s, int n, const struct sockaddr_in* a) {
  return P2P_ConnectLP(did, 1, 0, s, 20, n, a);
}
int NATP_ConnectLan(const char* did, int lanFlag) { return P2P_ConnectLan(did, lanFlag, 0, 10); }
int NATP_ConnectByIP(const char* ip, const char* did) { return P2P_ConnectByIP(ip, did, 10); }
int NATP_ConnectBreak() { return SessionBreakAll(1, nullptr) < 0 ? ERROR_NATP_NOT_INITIALIZED : 0; }
int NATP_ConnectBreakByDID(const char* did) {
  return SessionBreakAll(0, did) < 0 ? ERROR_NATP_NOT_INITIALIZED : 0;
}
int NATP_Check(int handle, SessionInfo* info) {
  // One record only: the every-slot form would write past a single record.
  if (handle == ZOPPP_CHECK_ALL) return g_inited ? ERROR_NATP_INVALID_SESSION : ERROR_NATP_NOT_INITIALIZED;
  P2PCheckRecord rec{};
  int r = P2P_Check(handle, &rec);
  if (r >= 0 && info) *info = rec.info;
  return r;
}
int NATP_Close(int handle) { return P2P_Close(handle, 0); }
int NATP_ForceClose(int handle) { return P2P_Close(handle, 0); }
int NATP_Write(int handle, unsigned char channel, const void* data, int length) {
  int r = P2P_Write(handle, channel, data, length, 1000);
  if (r > 0 && r != length) return ERROR_NATP_WRITE_PARTIAL;
  return r;
}
int NATP_Read(int handle, unsigned char channel, void* buffer, int* length, unsigned int ms) {
  return P2P_Read(handle, channel, buffer, length, ms);
}
int NATP_ChannelBufferCheck(int handle, unsigned char channel, unsigned int* written,
                            unsigned int* readable) {
  return P2P_ChannelBufferCheck(handle, channel, written, readable);
}
int NATP_NodesLanSearch(int milliseconds, LanSearchNode* results) {
  return P2P_NodesLanSearch(results, milliseconds);
}
int NATP_NodesLanSearchExt(LanSearchExtNode* results, int maximum, int milliseconds) {
  return P2P_NodesLanSearchExt(results, maximum, milliseconds);
}
int NATP_FindSessionByAddr(const struct sockaddr_in* addr, int handle, int* result) {
  if (result) *result = (addr && g_sessionQueue) ? g_sessionQueue->find(handle, *addr) : -1;
  return 1;
}
