#include "sdk/tools/callbackSearch.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>

#include "platform/lan_broadcast.h"
#include "sdk/tools/Zo_Log.h"

namespace {

// A stop wakes the receive threads at once; should that wake-up be lost (no eventfd), they still
// see the stop at their next poll timeout (1 s), well within this.
constexpr auto kStartWait = std::chrono::milliseconds(2500);

// One search's stop, as an eventfd its receive threads poll beside their socket. Raised once by
// the stop and never read, so it stays readable; closed when the last holder lets go.
struct StopSignal {
  int fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  StopSignal() = default;
  StopSignal(const StopSignal&) = delete;
  StopSignal& operator=(const StopSignal&) = delete;
  ~StopSignal() {
    if (fd >= 0) close(fd);
  }
  void raise() const {
    if (fd < 0) return;
    const uint64_t one = 1;
    ssize_t n = write(fd, &one, sizeof one);  // one raise per search: the count cannot overflow
    (void)n;
  }
};

// The unit's state. A search has one send and two receive threads; a wake-up its own thread.
struct Unit {
  std::mutex mutex;  // guards callback, searchThreads, searchStop, wolThreads, wolMac; with cv for stops
  std::condition_variable cv;
  ZoSearchCallback callback = nullptr;
  int searchThreads = 0;                   // live search threads
  std::shared_ptr<StopSignal> searchStop;  // the running search's; its receive threads hold it too
  int wolThreads = 0;                      // live wake-up threads
  uint8_t wolMac[6] = {};

  std::atomic<bool> searchActive{false};
  std::atomic<bool> searchResend{false};
  std::atomic<bool> wolActive{false};
  std::atomic<bool> wolResend{false};
  std::atomic<int> intervalMs{kZoSearchSendIntervalMs};
  std::atomic<int> answerWaitMs{kZoSearchAnswerWaitMs};

  std::once_flag clientIdOnce;
  char clientId[33] = {};
};

Unit& unit() {
  static Unit* u = new Unit();  // never destroyed: detached threads may outlive main()
  return *u;
}

void logInfo(const char* text) { Zo_LogE(__FILE__, "callbackSearch", __LINE__, text, 1, 0); }
void logError(const char* text) { Zo_LogE(__FILE__, "callbackSearch", __LINE__, text, 1, 1); }

// Sleeps `ms` unless `active` goes false first; returns active.
bool pause(const std::atomic<bool>& active, int ms) {
  Unit& u = unit();
  std::unique_lock<std::mutex> lock(u.mutex);
  u.cv.wait_for(lock, std::chrono::milliseconds(ms), [&] { return !active.load(); });
  return active.load();
}

const char* findBytes(const char* hay, size_t hayLen, const char* needle) {
  size_t n = std::strlen(needle);
  if (n == 0 || hayLen < n) return nullptr;
  return static_cast<const char*>(memmem(hay, hayLen, needle, n));
}

// Copies at most outSize - 1 bytes, cutting before a partial UTF-8 character.
void copyCut(char* out, size_t outSize, const char* value, size_t n) {
  if (n >= outSize) {
    n = outSize - 1;
    while (n > 0 && (static_cast<unsigned char>(value[n]) & 0xC0) == 0x80) --n;
  }
  std::memcpy(out, value, n);
  out[n] = 0;
}

// A decimal port 1..65535, digits only.
bool readPort(const char* text, int32_t* port) {
  size_t n = std::strlen(text);
  if (n == 0 || n > 5) return false;
  int32_t v = 0;
  for (size_t i = 0; i < n; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    v = v * 10 + (text[i] - '0');
  }
  if (v < 1 || v > 65535) return false;
  *port = v;
  return true;
}

int openUdp(bool broadcast) {
  int s = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (s < 0) return -1;
  int on = 1;
  if (setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0 ||
      (broadcast && setsockopt(s, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0)) {
    close(s);
    return -1;
  }
  return s;
}

sockaddr_in address(const char* ip, int port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(uint16_t(port));
  inet_pton(AF_INET, ip, &a.sin_addr);
  return a;
}

// Sends `count` copies of one datagram, pausing after each; ends early when `active` clears.
int sendBatch(const uint8_t* data, size_t size, const char* ip, int port, int count,
              const std::atomic<bool>& active, const char* what) {
  int s = openUdp(true);
  if (s < 0) {
    logError("socket or option failed");
    return -1;
  }
  sockaddr_in to = address(ip, port);
  // A broadcast or multicast goes out of every LAN interface, not only the default route's.
  const uint32_t host = ntohl(to.sin_addr.s_addr);
  const bool everyLan = host == INADDR_BROADCAST || IN_MULTICAST(host);
  ssize_t ret = -1;
  for (int i = 0; i < count; ++i) {
    // The log below shows the bytes of one request either way.
    ret = everyLan ? (zo::net::sendOnEveryLan(s, data, size, to) > 0 ? ssize_t(size) : -1)
                   : sendto(s, data, size, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    if (!pause(active, unit().intervalMs.load())) break;
  }
  Zo_LogE1(__FILE__, "callbackSearch", __LINE__, what, int(ret), 0, 1, 0);
  close(s);
  return ret < 0 ? -1 : 0;
}

void searchBatch(bool broadcast) {
  uint8_t request[kZoSearchRequestSize];
  createClientID_one();
  SearchRequest_Build(unit().clientId, request);
  logInfo(reinterpret_cast<const char*>(request));
  if (broadcast)
    sendBatch(request, sizeof request, kZoSearchBroadcastAddr, kZoSearchBroadcastPort, kZoSearchSendsPerBatch,
              unit().searchActive, "sendto broadcastret");
  else
    sendBatch(request, sizeof request, kZoSearchMulticastAddr, kZoSearchMulticastPort, kZoSearchSendsPerBatch,
              unit().searchActive, "sendto mulipret");
}

void threadEnded(int Unit::*counter) {
  Unit& u = unit();
  std::lock_guard<std::mutex> guard(u.mutex);
  --(u.*counter);
  u.cv.notify_all();
}

void threadSearchSend() {
  Unit& u = unit();
  bool batch = true;
  while (u.searchActive.load()) {
    if (batch) {
      logInfo("thread_search_send ==========================");
      searchBatch(true);
      if (u.searchActive.load()) searchBatch(false);
      batch = false;
    }
    pause(u.searchActive, 100);
    if (u.searchResend.exchange(false)) batch = true;
  }
  threadEnded(&Unit::searchThreads);
}

// A receive socket for search answers on `port` (joined to the multicast group `ip` for the
// multicast port), or -1. Opened before any request goes out: an answer that came before its
// socket was bound would be lost.
int openSearchSocket(int port, const std::string& ip) {
  const bool multicast = port == kZoSearchMulticastPort;
  int s = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (s < 0) {
    logError("ZO_SearchSvr_Proc: create socket failed");
    return -1;
  }
  int on = 1, off = 0;
  if (!multicast) setsockopt(s, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
  setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_port = htons(uint16_t(port));
  local.sin_addr.s_addr = htonl(INADDR_ANY);
  if (bind(s, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
    Zo_LogE1(__FILE__, "callbackSearch", __LINE__, "ZO_SearchSvr_Proc: bind failed", port, 0, 1, 1);
    close(s);
    return -1;
  }
  if (multicast) {
    in_addr group{};
    inet_pton(AF_INET, ip.c_str(), &group);
    if (!zo::net::joinOnEveryLan(s, group)) {
      logError("ZO_SearchSvr_Proc: add membership failed");
      close(s);
      return -1;
    }
  }
  if (setsockopt(s, IPPROTO_IP, IP_MULTICAST_LOOP, &off, sizeof off) != 0) {
    logError("ZO_SearchSvr_Proc: set IP_MULTICAST_LOOP failed!");
    close(s);
    return -1;
  }
  return s;
}

// Reads answers from `s` (opened by openSearchSocket) until the search stops, then closes it.
// `stop` wakes the wait for an answer as soon as the search is stopped.
void threadSearchRecv(int s, std::shared_ptr<StopSignal> stop) {
  Unit& u = unit();
  char clientId[33];
  std::memcpy(clientId, u.clientId, sizeof clientId);
  char buf[kZoSearchReplyMax + 1];
  while (u.searchActive.load()) {
    pollfd p[2] = {{s, POLLIN, 0}, {stop->fd, POLLIN, 0}};  // a negative fd (no eventfd) is skipped
    int w = poll(p, 2, u.answerWaitMs.load());
    if (w > 0 && p[1].revents != 0) break;
    if (w == 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      continue;
    }
    if (w < 0) {
      if (errno == EINTR) continue;
      break;
    }
    std::memset(buf, 0, sizeof buf);
    ssize_t n = recv(s, buf, kZoSearchReplyMax, 0);
    if (n <= 0) break;
    ZoSearchInfo info;
    if (SearchReply_Parse(buf, int(n), clientId, &info) != 0) continue;
    Zo_LogEstr(__FILE__, "callbackSearch", __LINE__, "mu search_info uid: \n", info.uid, 1, 0);
    ZoSearchCallback cb;
    {
      std::lock_guard<std::mutex> guard(u.mutex);
      cb = u.callback;
    }
    if (cb && u.searchActive.load()) cb(info.uid, info.mac, info.ip, info.port, info.name, info.version);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  close(s);  // leaves the multicast group too
  stop.reset();
  threadEnded(&Unit::searchThreads);
}

void threadWol() {
  Unit& u = unit();
  for (;;) {
    uint8_t mac[6];
    {
      std::lock_guard<std::mutex> guard(u.mutex);
      std::memcpy(mac, u.wolMac, 6);
    }
    logInfo("thread_WolWakeUp_send ==========================");
    send_wol_mulip_callback(mac);
    std::lock_guard<std::mutex> guard(u.mutex);
    // A start that came during the batch asks for one more batch, with the newest MAC.
    if (u.wolActive.load() && u.wolResend.exchange(false)) continue;
    u.wolActive.store(false);
    --u.wolThreads;
    u.cv.notify_all();
    return;
  }
}

}  // namespace

void createClientID_one() {
  Unit& u = unit();
  std::call_once(u.clientIdOnce, [&] {
    std::seed_seq seed{uint32_t(std::time(nullptr)), std::random_device{}(), uint32_t(getpid())};
    std::mt19937 gen(seed);
    for (int i = 0; i < 32; ++i) {
      bool lower = gen() % 2 == 0;
      char c = char('A' + gen() % 26);
      u.clientId[i] = lower ? char(c - 'A' + 'a') : c;
    }
    u.clientId[32] = 0;
    Zo_LogEstr(__FILE__, "callbackSearch", __LINE__, "client id", u.clientId, 1, 0);
  });
}

const char* ZoSearch_ClientID() {
  createClientID_one();
  return unit().clientId;
}

void SearchRequest_Build(const char* clientId, uint8_t out[kZoSearchRequestSize]) {
  std::memset(out, 0, kZoSearchRequestSize);
  std::snprintf(reinterpret_cast<char*>(out), kZoSearchRequestSize,
                "SEARCH * HDS/1.0\r\nCSeq:%d\r\nClient-ID:%s\r\nAccept-Type:text/HDP\r\n"
                "Content-Length:0\r\n\r\n",
                1, clientId ? clientId : "");
}

void Wol_BuildPacket(const uint8_t mac[6], uint8_t out[kZoWolPacketSize]) {
  std::memset(out, 0xFF, 6);
  for (int i = 0; i < 16; ++i) std::memcpy(out + 6 + 6 * i, mac, 6);
}

int SearchReply_GetField(const char* text, int length, const char* key, int mode, void* out, size_t outSize) {
  if (text == nullptr || key == nullptr || out == nullptr || length <= 0 || key[0] == 0) return -1;
  const char* k = findBytes(text, size_t(length), key);
  if (k == nullptr) return -1;
  const char* value = k + std::strlen(key);
  const char* end = findBytes(value, size_t(text + length - value), "\r\n");
  if (end == nullptr) return -1;
  size_t n = size_t(end - value);
  if (n > 0 && value[0] == '"') {  // quoted: drop the first and the last character
    value += 1;
    n = n >= 2 ? n - 2 : 0;
  }
  if (mode == 1) {
    if (outSize == 0) return -1;
    copyCut(static_cast<char*>(out), outSize, value, n);
  } else if (mode == 0) {
    if (outSize < sizeof(int32_t)) return -1;
    char digits[33];
    copyCut(digits, sizeof digits, value, n < 32 ? n : 32);
    long long v = std::strtoll(digits, nullptr, 10);
    if (v > INT32_MAX) v = INT32_MAX;
    if (v < INT32_MIN) v = INT32_MIN;
    int32_t iv = int32_t(v);
    std::memcpy(out, &iv, sizeof iv);
  }
  return 0;
}

int SearchReply_Parse(const char* data, int length, const char* clientId, ZoSearchInfo* info) {
  if (data == nullptr || info == nullptr || clientId == nullptr || length <= 0) return -1;
  if (length > kZoSearchReplyMax) length = kZoSearchReplyMax;
  std::memset(info, 0, sizeof *info);
  size_t len = size_t(length);
  if (!findBytes(data, len, "HDS/1.0 200 OK") && !findBytes(data, len, "SEARCH * HDS/1.0")) return -1;

  char id[128];
  if (SearchReply_GetField(data, length, "Client-ID:", 1, id, sizeof id) != 0) return -1;
  if (std::strcmp(id, clientId) != 0) return -1;
  int32_t platform = 0;
  if (SearchReply_GetField(data, length, "Platform-Type=", 0, &platform, sizeof platform) != 0 ||
      (platform != 7 && platform != 8))
    return -1;

  // A UID, MAC or address that does not fit its field would be wrong when cut: drop the reply.
  // Names and versions are only shown, so they are cut to fit.
  struct Text {
    const char* key;
    char* field;
    size_t size;
    bool mustFit;
  };
  const Text texts[] = {
      {"UID=", info->uid, sizeof info->uid, true},
      {"MAC=", info->mac, sizeof info->mac, true},
      {"IP=", info->ip, sizeof info->ip, true},
  };
  for (const Text& t : texts) {
    char value[kZoSearchReplyMax + 1];
    if (SearchReply_GetField(data, length, t.key, 1, value, sizeof value) != 0) return -1;
    size_t n = std::strlen(value);
    if (n == 0 || (t.mustFit && n >= t.size)) return -1;
    std::memcpy(t.field, value, n + 1);
  }
  in_addr check;
  if (inet_pton(AF_INET, info->ip, &check) != 1) return -1;
  // The port the device is opened on: a value that is no port (empty, not all digits, 0 or over
  // 65535) would list a device that cannot be reached, so the reply is dropped.
  char port[kZoSearchReplyMax + 1];
  if (SearchReply_GetField(data, length, "Http-Port=", 1, port, sizeof port) != 0) return -1;
  if (!readPort(port, &info->port)) {
    Zo_LogEstr(__FILE__, "callbackSearch", __LINE__, "search reply dropped, Http-Port is no port:", port, 1,
               1);
    return -1;
  }
  if (SearchReply_GetField(data, length, "Device-Name=", 1, info->name, sizeof info->name) != 0 ||
      info->name[0] == 0)
    return -1;
  if (SearchReply_GetField(data, length, "Software-Version=", 1, info->version, sizeof info->version) != 0 ||
      info->version[0] == 0)
    return -1;
  return 0;
}

void send_search_broadcast_callback() { searchBatch(true); }
void send_search_mulip_callback() { searchBatch(false); }

void send_wol_mulip_callback(const uint8_t mac[6]) {
  uint8_t packet[kZoWolPacketSize];
  Wol_BuildPacket(mac, packet);
  sendBatch(packet, sizeof packet, kZoSearchBroadcastAddr, kZoWolPort, kZoWolSendsPerBatch, unit().wolActive,
            "sendto wol");
}

void start_search(ZoSearchCallback callback) {
  Unit& u = unit();
  std::unique_lock<std::mutex> lock(u.mutex);
  u.callback = callback;
  if (u.searchThreads > 0) {
    if (u.searchActive.load()) {
      logInfo("searcher is runing =========================================");
      u.searchResend.store(true);
      return;
    }
    // A stopped search is still winding down: let it end, then start afresh.
    if (!u.cv.wait_for(lock, kStartWait, [&] { return u.searchThreads == 0; })) {
      logError("searcher is stopping, start ignored");
      return;
    }
  }
  createClientID_one();
  u.searchActive.store(true);
  u.searchResend.store(false);
  u.searchStop = std::make_shared<StopSignal>();
  if (u.searchStop->fd < 0) logError("eventfd failed: a stop is seen at the next poll timeout");
  // The answers' sockets first: the cameras answer the first request at once.
  int sockets[2] = {openSearchSocket(kZoSearchBroadcastPort, kZoSearchBroadcastAddr),
                    openSearchSocket(kZoSearchMulticastPort, kZoSearchMulticastAddr)};
  try {
    for (int& s : sockets) {
      if (s < 0) continue;
      std::thread(threadSearchRecv, s, u.searchStop).detach();
      s = -1;  // the thread's now
      ++u.searchThreads;
    }
    std::thread(threadSearchSend).detach();
    ++u.searchThreads;
  } catch (...) {
    logError("pthread_create failed");
  }
  for (int s : sockets)
    if (s >= 0) close(s);  // no thread could be made for it
}

void end_search() {
  Unit& u = unit();
  logInfo("stop searcher =========================================");
  std::lock_guard<std::mutex> guard(u.mutex);
  u.callback = nullptr;
  u.searchActive.store(false);
  if (u.searchStop) u.searchStop->raise();
  u.searchStop.reset();
  u.cv.notify_all();
}

bool search_is_running() {
  Unit& u = unit();
  std::lock_guard<std::mutex> guard(u.mutex);
  return u.searchThreads > 0;
}

int Wol_wakeUpStart(const uint8_t mac[6]) {
  if (mac == nullptr) return -1;
  Unit& u = unit();
  std::lock_guard<std::mutex> guard(u.mutex);
  std::memcpy(u.wolMac, mac, 6);
  if (u.wolThreads > 0) {
    logInfo("Wol_wakeUpStart is runing =========================================");
    u.wolActive.store(true);
    u.wolResend.store(true);
    return 0;
  }
  u.wolActive.store(true);
  u.wolResend.store(false);
  try {
    std::thread(threadWol).detach();
    ++u.wolThreads;
  } catch (...) {
    logError("pthread_create failed");
    u.wolActive.store(false);
    return -1;
  }
  return 0;
}

void Wol_WakeUpEnd() {
  Unit& u = unit();
  std::lock_guard<std::mutex> guard(u.mutex);
  u.wolActive.store(false);
  u.cv.notify_all();
}

bool wol_is_running() {
  Unit& u = unit();
  std::lock_guard<std::mutex> guard(u.mutex);
  return u.wolThreads > 0;
}

void ZoSearch_SetSendIntervalMs(int ms) { unit().intervalMs.store(ms < 0 ? 0 : ms); }

void ZoSearch_SetAnswerWaitMs(int ms) { unit().answerWaitMs.store(ms < 1 ? 1 : ms); }
