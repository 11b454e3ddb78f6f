// LKCS entry points: library state, the session table, and the operations on an open session.
#include "transport/lkcs/LKCS_API.h"

#include <arpa/inet.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "transport/lkcs/lkcs_codec.h"
#include "transport/lkcs/lkcs_net.h"
#include "transport/lkcs/lkcs_session.h"

namespace lkcs {

// Holds the library state and the table of sessions, and checks the arguments of the public calls
// before they act on a session. Device IDs pass through normaliseDid, checkDid and splitDid before
// connectProcedure or listenProcedure gets them; calls on a handle look up its slot, test its
// state and then work on the slot's ChannelCore under the one library lock. That lock is a plain
// std::mutex, so a function that takes it, such as freeSlot, detect or closeSession, must be
// called without it. A slot goes back into use through closeSession, which ends in freeSlot.
Library& lib() {
  static Library* l = new Library;  // never destroyed: threads may still look at it at exit
  return *l;
}

// A name counts only when a comma follows it, so "a,b," gives two names and "a,b" gives one.
// Overlong names are cut to kMaxServerName, an empty name between two commas still takes a place,
// and the places left over become empty strings.
int splitServerNames(const char* decoded, char names[kServers][kMaxServerName + 1]) {
  int count = 0;
  const char* p = decoded;
  while (count < kServers) {
    const char* comma = strchr(p, ',');
    if (!comma) break;
    size_t len = static_cast<size_t>(comma - p);
    if (len > kMaxServerName) len = kMaxServerName;
    memcpy(names[count], p, len);
    names[count][len] = 0;
    ++count;
    p = comma + 1;
  }
  for (int i = count; i < kServers; ++i) names[i][0] = 0;
  return count;
}

// The key is what follows the first colon, cut to kMaxKeyChars; a null string or one without a
// colon gives an empty key.
std::string serverStringKey(const char* serverString) {
  if (!serverString) return "";
  const char* colon = strchr(serverString, ':');
  if (!colon) return "";
  return std::string(colon + 1, strnlen(colon + 1, kMaxKeyChars));
}

// Returns the number of names, or LKCS_ERROR_NATP_NO_SERVER at the first one that does not
// resolve; names after it are not looked up.
int resolveServerString(const char* serverString, sockaddr_in out[kServers]) {
  char decoded[kDecodedMax];
  serverStringDecode(serverString, decoded, sizeof decoded);
  char names[kServers][kMaxServerName + 1];
  int count = splitServerNames(decoded, names);
  // Every entry gets its family and port before any lookup, so the whole array can be read even
  // when the count is small or a lookup fails; entries without a name stay at address 0.0.0.0.
  for (int i = 0; i < kServers; ++i) {
    memset(&out[i], 0, sizeof out[i]);
    out[i].sin_family = AF_INET;
    out[i].sin_port = htons(LKCS_SERVER_PORT);
  }
  for (int i = 0; i < count; ++i)
    if (resolveServer(names[i], &out[i]) != 0) return LKCS_ERROR_NATP_NO_SERVER;
  return count;
}

// Keeps two cases apart: -1 for text that does not decode, 0 for text that decodes but names
// nobody. LKCS_Init refuses only the first, LKCS_ConnectByServer refuses both. Empty names are not
// counted, so "a,,b," gives 2.
int serverStringNames(const char* serverString) {
  char decoded[kDecodedMax];
  if (serverStringDecode(serverString, decoded, sizeof decoded) != 0) return -1;
  char names[kServers][kMaxServerName + 1];
  int count = splitServerNames(decoded, names), named = 0;
  for (int i = 0; i < count; ++i) named += names[i][0] != 0;
  return named;
}

// Drops the dashes of the input and sets new ones wherever letters and digits meet, so
// "abc123defgh" and "ABC-123-DEFGH" both give "ABC-123-DEFGH". The first character that is neither
// letter, digit nor dash ends the text. Serial digits stay as typed; padding is not done here.
std::string normaliseDid(const char* text) {
  std::string out;
  int last = 0;  // 0 start, 1 letter, 2 digit
  for (size_t i = 0; i < 64 && text[i]; ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '-') continue;
    if (isdigit(c)) {
      // A text that starts with a digit gets a leading dash here, which checkDid then refuses
      // because it wants a letter first.
      if (last != 2) out.push_back('-');
      out.push_back(static_cast<char>(c));
      last = 2;
    } else if (isalpha(c)) {
      if (last == 2) out.push_back('-');
      out.push_back(static_cast<char>(toupper(c)));
      last = 1;
    } else {
      break;
    }
    if (out.size() >= 63) break;
  }
  return out;
}

// Looks at the outline only: a capital first letter and exactly two dashes before the first
// character outside A-Z, 0-9 and dash. Lengths and the digits of the serial are left to splitDid,
// so callers that need the parts run both.
bool checkDid(const char* text) {
  if (!text || !(text[0] >= 'A' && text[0] <= 'Z')) return false;
  int dashes = 0;
  for (size_t i = 0; i < 64 && text[i]; ++i) {
    char c = text[i];
    if (c == '-')
      ++dashes;
    else if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
      break;
  }
  return dashes == 2;
}

// Cuts the text at its first two dashes. Prefix and check part may have at most 7 characters each,
// and the check part ends at the first character that is not alphanumeric. *out is written only on
// success.
bool splitDid(const std::string& did, Did* out) {
  size_t a = did.find('-');
  if (a == std::string::npos) return false;
  size_t b = did.find('-', a + 1);
  if (b == std::string::npos) return false;
  std::string prefix = did.substr(0, a), serial = did.substr(a + 1, b - a - 1);
  size_t end = b + 1;
  while (end < did.size() && isalnum(static_cast<unsigned char>(did[end]))) ++end;
  std::string check = did.substr(b + 1, end - b - 1);
  if (prefix.size() > 7 || check.size() > 7) return false;
  long long v = 0;
  for (char c : serial) {
    if (!isdigit(static_cast<unsigned char>(c))) return false;
    v = v * 10 + (c - '0');
    // Tested after each digit, so v cannot overflow however long the serial is: 2147483647 passes,
    // 2147483648 is refused.
    if (v > INT32_MAX) return false;  // would be negative as the wire's signed serial
  }
  *out = makeDid(prefix.c_str(), static_cast<uint32_t>(v), check.c_str());
  return true;
}

// Resets the slot's fields but closes no descriptor and joins no thread; closeSession does both
// before it calls this. Takes the library lock itself.
void freeSlot(int handle) {
  Session& s = lib().sessions[handle];
  std::lock_guard<std::mutex> lock(lib().lock);
  s.core.clear();
  s.remote = s.local = s.wan = s.relay = sockaddr_in{};
  s.connectTime = 0;
  memset(s.did, 0, sizeof s.did);
  s.bCorD = 0;
  s.bMode = 0;
  s.setupStop = 0;
  s.connected = 0;
  s.queryOnly = 0;
  s.closing = 0;
  s.setupBreak = 0;
  s.flags.reset();
  s.relayCounter = 0;
  memset(s.key, 0, sizeof s.key);
  s.reqResult = kPending;
  s.loginResult = kPending;
  s.relayState = 0;
  s.didw = Did{};
  s.relayMagic = 0;
  // Set last, because sessionChecks reads the socket without the lock: the slot must not look free
  // while its other fields still belong to the old session.
  s.socket = kSlotFree;
}

namespace {

// Joining a thread that was never started would throw, and a slot may have either thread missing.
void joinIfRunning(std::thread& t) {
  if (t.joinable()) t.join();
}

// The checks every operation on a handle runs after its own argument checks.
int sessionChecks(int handle, bool readCheck = false) {
  // The order decides which code the caller sees when several flags are set: a close by this side
  // comes before a time-out or a close by the peer.
  if (handle < 0 || handle >= LKCS_MAX_SESSIONS) return LKCS_ERROR_NATP_INVALID_SESSION;
  Session& s = lib().sessions[handle];
  if (s.socket.load() < 0) return LKCS_ERROR_NATP_INVALID_SESSION;
  if (s.flags.closedByCall) return LKCS_ERROR_NATP_CLOSED_BY_CALL;
  if (s.flags.closedForMemory) return LKCS_ERROR_NATP_CLOSED_NO_MEMORY;
  // A read goes on past a time-out or a close by the peer, so that LKCS_Read can still hand out
  // the bytes that arrived before it.
  if (readCheck) return 0;
  if (s.flags.closedByTimeout) return LKCS_ERROR_NATP_CLOSED_TIMEOUT;
  if (s.flags.closedByPeer) return LKCS_ERROR_NATP_CLOSED_BY_PEER;
  return 0;
}

void sleepMs(int ms) { usleep(static_cast<useconds_t>(ms) * 1000); }

// Sends Hello to the servers from one socket and compares the public ports they report back.
// Returns 0 even when no server answers, so the caller has to look at the fields of info. Must be
// called without the library lock.
int detect(LKCS_NetInfo* info, uint16_t port, const char* serverString) {
  Library& L = lib();
  std::string key = serverStringKey(serverString);
  memset(info, 0, sizeof *info);
  info->ServerIPResolved = 1;
  strcpy(info->MyLanIP, "0.0.0.0");
  strcpy(info->MyWanIP, "0.0.0.0");
  sockaddr_in servers[kServers];
  // A failed lookup is only noted; detection goes on with the addresses found so far.
  if (resolveServerString(serverString, servers) < 0) info->ServerIPResolved = 0;
  // Only the string given to LKCS_Init may replace the library's server addresses; detection with
  // another string leaves them as they are.
  bool isLibraryString = strcmp(serverString, L.initString) == 0;
  if (isLibraryString) {
    std::lock_guard<std::mutex> lock(L.lock);
    memcpy(L.servers, servers, sizeof servers);
  }
  int s = openUdp();
  if (s < 0) return LKCS_ERROR_NATP_SOCKET_FAILED;
  allowBroadcast(s);
  if (bindSocket(s, port, nullptr) < 0) {
    close(s);
    return LKCS_ERROR_NATP_SOCKET_FAILED;
  }
  Dgram hello;
  buildEmpty(hello, PKT_Hello);
  for (const sockaddr_in& a : servers) sendDgram(key.c_str(), hello, s, a);
  uint16_t ports[kServers] = {};
  int fromServerPort = 0;
  bool otherPort = false;
  sockaddr_in last{};
  // The first answer may take 5 s, each further one 1 s. The loop ends after kServers answers from
  // the server port, or as soon as recvParse returns anything but a parsed datagram.
  for (int waitMs = 5000; fromServerPort < kServers; waitMs = 1000) {
    uint8_t type = 0;
    uint16_t plen = 0;
    uint8_t payload[kMaxDatagram];
    sockaddr_in from{};
    if (recvParse(key.c_str(), s, &from, waitMs, &type, &plen, payload, sizeof payload) != kParsed) break;
    last = from;
    if (type != PKT_HelloAck || plen != kSockAddrSize) continue;
    sockaddr_in carried = getSockAddr(payload);
    snprintf(info->MyWanIP, sizeof info->MyWanIP, "%s", addrText(carried).c_str());
    // Only answers from the server port move the index on. One from another port lands in the next
    // free place and may be overwritten there by the answer after it, yet it can also supply the
    // second port for the comparison below.
    ports[fromServerPort < kServers ? fromServerPort : kServers - 1] = ntohs(carried.sin_port);
    if (ntohs(from.sin_port) == LKCS_SERVER_PORT) {
      info->InternetReachable = 1;
      info->ServerHelloAck = 1;
      std::lock_guard<std::mutex> lock(L.lock);
      memcpy(L.netInfo.MyWanIP, info->MyWanIP, sizeof info->MyWanIP);
      ++fromServerPort;
    } else {
      otherPort = true;
    }
  }
  // The local address is looked up towards the last sender, so it needs at least one server
  // answer; without one it stays 0.0.0.0.
  if (info->ServerHelloAck) {
    std::string lan = routeLookup(last);
    snprintf(info->MyLanIP, sizeof info->MyLanIP, "%s", lan.c_str());
    std::lock_guard<std::mutex> lock(L.lock);
    memcpy(L.netInfo.MyLanIP, info->MyLanIP, sizeof info->MyLanIP);
  }
  signed char nat;
  // Fewer than two ports give no verdict. Ports 40000 and 40001 mean a new mapping per
  // destination, type 3. Twice 40000 means one mapping for both: type 1 when an answer from
  // another port got through as well, else type 2.
  if (ports[0] == 0 || ports[1] == 0)
    nat = 0;
  else if (ports[0] != ports[1])
    nat = 3;
  else
    nat = otherPort ? 1 : 2;
  info->NAT_Type = nat;
  {
    // The library's copy is updated for any server string, unlike the server addresses above.
    std::lock_guard<std::mutex> lock(L.lock);
    L.netInfo.NAT_Type = nat;
    L.netInfo.InternetReachable = info->InternetReachable;
    L.netInfo.ServerHelloAck = info->ServerHelloAck;
    L.netInfo.ServerIPResolved = info->ServerIPResolved;
  }
  L.lastDetectionMs = monoMs();
  close(s);
  return 0;
}

}  // namespace

// Drains, sends Close, stops the threads, closes the socket and frees the slot, in that order. The
// caller must not hold the library lock and must have checked the handle's range. The deadline
// holds for all channels together, not for each.
int closeSession(int handle, int64_t deadlineMs) {
  Library& L = lib();
  Session& s = L.sessions[handle];
  if (s.closing.exchange(1)) return LKCS_ERROR_NATP_INVALID_SESSION;  // another close is under way
  {
    // Set before the drain, so that new writes are refused and the amount left to acknowledge can
    // shrink to nothing.
    std::lock_guard<std::mutex> lock(L.lock);
    s.flags.closedByCall = 1;
  }
  // Wait for the peer to take what was written, but never past the deadline: a peer that stops
  // acknowledging must not hold the caller forever.
  for (int c = 0; c < kChannels; ++c) {
    while (!s.flags.stop && monoMs() < deadlineMs) {
      bool done;
      {
        std::lock_guard<std::mutex> lock(L.lock);
        done = s.core.drained(c);
      }
      if (done) break;
      sleepMs(10);
    }
  }
  // Sent while key, socket and remote address are still in the slot; freeSlot wipes them. It goes
  // out even when the drain ran into the deadline.
  Dgram d;
  buildEmpty(d, PKT_Close);
  sendDgram(s.key, d, s.socket.load(), s.remote);
  {
    std::lock_guard<std::mutex> lock(L.lock);
    s.flags.stop = 1;
  }
  // Joined without the lock, since a thread waiting for that lock could never finish. The socket
  // is closed only afterwards, so neither thread can use a descriptor number that the system has
  // already given to something else.
  joinIfRunning(s.recvThread);
  joinIfRunning(s.sendThread);
  {
    std::lock_guard<std::mutex> lock(L.lock);
    s.core.clear();
  }
  int sock = s.socket.load();
  if (sock >= 0) close(sock);
  freeSlot(handle);
  return 0;
}

}  // namespace lkcs

using namespace lkcs;

uint32_t LKCS_GetVersion() { return LKCS_VERSION; }

int LKCS_QueryDID(const char*, const char*, int) {
  printf("NATP_QueryDID is not supported since Version 3.0.0");
  // The notice has no newline, so a line-buffered stdout would hold it back without the flush.
  fflush(stdout);
  return 0;
}

// The text is checked as given, without normaliseDid, so lower-case letters fail here although
// LKCS_Connect accepts them.
int LKCS_CheckDID(const char* did) { return checkDid(did) ? 0 : -1; }

int LKCS_Init(const char* serverString) {
  Library& L = lib();
  if (L.initialised) return LKCS_ERROR_NATP_ALREADY_INITIALIZED;
  if (!serverString) return LKCS_ERROR_NATP_INVALID_PARAMETER;
  // A string that does not decode names no server at all: refused at once rather than sending to
  // 0.0.0.0. One that decodes to no names is taken (sessions then reach devices on the LAN only).
  if (serverStringNames(serverString) < 0) return LKCS_ERROR_NATP_NO_SERVER;
  // IPv6 mode when the IPv6 probe answers, or on an IPv6-only network: no IPv4 route to the
  // first server, a route to its NAT64 form.
  forgetNat64Prefix();
  bool ipv6Only = false;
  {
    sockaddr_in servers[kServers];
    if (resolveServerString(serverString, servers) > 0) ipv6Only = ipv6OnlyTowards(servers[0]);
  }
  // On an IPv6-only network the probe is skipped, as the mode is already decided.
  g_ipv6Mode = ipv6Only || probeIPv6() == 1;
  if (ipv6Only) {
    printf("LKCS: IPv6-only network, servers and peers at their NAT64 forms\n");
    fflush(stdout);
  }
  {
    std::lock_guard<std::mutex> lock(L.lock);
    L.initialised = 1;
    L.lastDetectionMs = -1;
    L.lastServerContactMs = -1;
    L.superNode.state = 0;
    // detect compares its server string with this copy to tell whether it works for the library's
    // own servers.
    snprintf(L.initString, sizeof L.initString, "%s", serverString);
    char decoded[kDecodedMax];
    serverStringDecode(serverString, decoded, sizeof decoded);
    splitServerNames(decoded, L.serverNames);
    for (sockaddr_in& a : L.servers) {
      a = sockaddr_in{};
      a.sin_family = AF_INET;
      a.sin_port = htons(LKCS_SERVER_PORT);
    }
    L.nextSlot = -1;
    L.netInfo = LKCS_NetInfo{};
    strcpy(L.netInfo.MyLanIP, "0.0.0.0");
    strcpy(L.netInfo.MyWanIP, "0.0.0.0");
    if (strchr(serverString, ':')) snprintf(L.key, sizeof L.key, "%s", serverStringKey(serverString).c_str());
  }
  // Runs after the block above has released the lock, because freeSlot takes it for each slot.
  for (int i = 0; i < LKCS_MAX_SESSIONS; ++i) freeSlot(i);
  // The probe shows only that IPv6 works, not that the servers can be reached over it. A trial
  // detection decides, and without a Hello answer the library goes back to IPv4. An IPv6-only
  // network skips this, having no IPv4 route to go back to.
  if (g_ipv6Mode && !ipv6Only) {
    LKCS_NetInfo scratch;
    detect(&scratch, 0, L.initString);
    if (!scratch.ServerHelloAck) g_ipv6Mode = false;
  }
  return 0;
}

int LKCS_DeInit() {
  Library& L = lib();
  if (!L.initialised) return LKCS_ERROR_NATP_NOT_INITIALIZED;
  // End setups in progress too, so that nothing is left stepping on a closed library.
  L.connectBreak = 1;
  L.listenBreak = 1;
  L.listenTimeout = 0;
  // One deadline for the whole table: sessions that are reached after it has passed are closed
  // without a drain, so the waiting does not grow with the number of sessions.
  int64_t deadline = monoMs() + kCloseDrainMs;
  for (int i = 0; i < LKCS_MAX_SESSIONS; ++i)
    if (L.sessions[i].socket.load() >= 0) closeSession(i, deadline);
  stopSuperNode();
  L.initialised = 0;
  return 0;
}

int LKCS_NetworkDetect(LKCS_NetInfo* info, uint16_t udpPort) {
  if (!lib().initialised) return LKCS_ERROR_NATP_NOT_INITIALIZED;
  if (!info) return LKCS_ERROR_NATP_INVALID_PARAMETER;
  char init[kMaxServerString + 1];
  {
    // Copied under the lock and passed on as a copy, because detect takes the same lock itself.
    std::lock_guard<std::mutex> lock(lib().lock);
    memcpy(init, lib().initString, sizeof init);
  }
  return detect(info, udpPort, init);
}

int LKCS_NetworkDetectByServer(LKCS_NetInfo* info, uint16_t udpPort, const char* serverString) {
  if (!lib().initialised) return LKCS_ERROR_NATP_NOT_INITIALIZED;
  if (!info || !serverString) return LKCS_ERROR_NATP_INVALID_PARAMETER;
  return detect(info, udpPort, serverString);
}

int LKCS_SuperNode(char enable) {
  if (!lib().initialised) return LKCS_ERROR_NATP_NOT_INITIALIZED;
  // This is only the permission; no relay is started here. stopSuperNode runs for either value.
  lib().superNode.enabled = enable ? 1 : 0;
  stopSuperNode();
  return 0;
}

int LKCS_ListenBreak() {
  if (!lib().initialised) return LKCS_ERROR_NATP_NOT_INITIALIZED;
  // Raises the flags and returns at once, without waiting for the listen to end.
  lib().listenBreak = 1;
  lib().listenTimeout = 0;
  return 0;
}

int LKCS_LoginStatusCheck(char* status) {
  if (!lib().initialised) return LKCS_ERROR_NATP_NOT_INITIALIZED;
  if (!status) return LKCS_ERROR_NATP_INVALID_PARAMETER;
  // LKCS_Init sets this to -1, which means no contact yet and gives status 0. A contact exactly
  // 60000 ms old still gives 1.
  int64_t last = lib().lastServerContactMs;
  *status = (last >= 0 && monoMs() - last <= 60000) ? 1 : 0;
  return 0;
}

int LKCS_ConnectBreak() {
  if (!lib().initialised) return LKCS_ERROR_NATP_NOT_INITIALIZED;
  lib().connectBreak = 1;
  return 0;
}

int LKCS_ConnectBreakByDID(const char* did) {
  if (!lib().initialised) return LKCS_ERROR_NATP_NOT_INITIALIZED;
  if (!did) return LKCS_ERROR_NATP_INVALID_ID;
  Did d;
  std::string text = normaliseDid(did);
  if (!checkDid(text.c_str()) || !splitDid(text, &d)) return LKCS_ERROR_NATP_INVALID_ID;
  // Going through Did makes spellings of one device equal: "abc123defgh" and "ABC-000123-DEFGH"
  // both have serial 123 and give the same text.
  const std::string canonical = d.text();
  int broken = 0;
  std::lock_guard<std::mutex> lock(lib().lock);
  for (Session& s : lib().sessions) {
    // Only connects look at the flag: a listening session of the same DID is left as it is.
    if (s.socket.load() == kSlotFree || s.connected || canonical != s.did) continue;
    // Only marks the slot; the connect has to notice the flag and end itself. freeSlot clears it
    // for the slot's next user.
    s.setupBreak = 1;
    ++broken;
  }
  return broken;
}

int LKCS_Connect(const char* did, uint8_t flags, uint16_t udpPort) {
  if (!did) return LKCS_ERROR_NATP_INVALID_ID;
  std::string text;
  // A DID has no dots, so a dot means an IPv4 address; the device there is asked for its DID, and
  // the connect then goes on with that. An empty answer fails the DID check below and gives
  // LKCS_ERROR_NATP_INVALID_ID.
  if (strchr(did, '.')) {
    if (!lib().initialised) return LKCS_ERROR_NATP_NOT_INITIALIZED;
    std::string answer;
    queryLanDid(did, &answer);
    text = normaliseDid(answer.c_str());
  } else {
    text = normaliseDid(did);
  }
  Did d;
  if (!checkDid(text.c_str()) || !splitDid(text, &d)) return LKCS_ERROR_NATP_INVALID_ID;
  char init[kMaxServerString + 1];
  {
    // Held for the copy only; a connect can last many seconds, and other calls need the lock
    // meanwhile.
    std::lock_guard<std::mutex> lock(lib().lock);
    memcpy(init, lib().initString, sizeof init);
  }
  return connectProcedure(d, flags, udpPort, init);
}

int LKCS_ConnectByServer(const char* did, uint8_t flags, uint16_t udpPort, const char* serverString) {
  if (!did) return LKCS_ERROR_NATP_INVALID_ID;
  std::string text = normaliseDid(did);
  Did d;
  if (!checkDid(text.c_str()) || !splitDid(text, &d)) return LKCS_ERROR_NATP_INVALID_ID;
  if (!serverString) return LKCS_ERROR_NATP_INVALID_PARAMETER;
  if (serverStringNames(serverString) < 1) return LKCS_ERROR_NATP_NO_SERVER;
  return connectProcedure(d, flags, udpPort, serverString);
}

int LKCS_Listen(const char* did, uint32_t timeoutSec, uint16_t udpPort, uint8_t loginFlag) {
  if (!did) return LKCS_ERROR_NATP_INVALID_ID;
  std::string text = normaliseDid(did);
  Did d;
  if (!checkDid(text.c_str()) || !splitDid(text, &d)) return LKCS_ERROR_NATP_INVALID_ID;
  return listenProcedure(d, timeoutSec, udpPort, loginFlag);
}

int LKCS_Check(int handle, LKCS_SessionInfo* info) {
  if (!lib().initialised) return LKCS_ERROR_NATP_NOT_INITIALIZED;
  if (!info) return LKCS_ERROR_NATP_INVALID_PARAMETER;
  // Checked before info is touched, so on an error the caller's structure keeps its old contents.
  if (int rc = sessionChecks(handle)) return rc;
  Session& s = lib().sessions[handle];
  std::lock_guard<std::mutex> lock(lib().lock);
  memset(info, 0, sizeof *info);
  info->Skt = s.socket.load();
  info->RemoteAddr = s.remote;
  info->RemoteAddr.sin_family = AF_INET;
  info->MyLocalAddr = s.local;
  info->MyWanAddr = s.wan;
  info->ConnectTime = monoSec() - s.connectTime;
  memcpy(info->DID, s.did, sizeof info->DID);
  info->DID[sizeof info->DID - 1] = 0;
  info->bCorD = static_cast<char>(s.bCorD);
  info->bMode = static_cast<char>(s.bMode.load());
  return 0;
}

int LKCS_Close(int handle) {
  if (!lib().initialised) return LKCS_ERROR_NATP_NOT_INITIALIZED;
  // The flags are deliberately not tested: a session that the peer closed or that timed out keeps
  // its slot and socket until it is closed here.
  if (handle < 0 || handle >= LKCS_MAX_SESSIONS || lib().sessions[handle].socket.load() < 0)
    return LKCS_ERROR_NATP_INVALID_SESSION;
  return closeSession(handle, monoMs() + kCloseDrainMs);
}

int LKCS_ForceClose(int handle) {
  if (!lib().initialised) return LKCS_ERROR_NATP_NOT_INITIALIZED;
  if (handle < 0 || handle >= LKCS_MAX_SESSIONS || lib().sessions[handle].socket.load() < 0)
    return LKCS_ERROR_NATP_INVALID_SESSION;
  Session& s = lib().sessions[handle];
  {
    std::lock_guard<std::mutex> lock(lib().lock);
    // With stop set, closeSession skips its drain loop, and the deadline of now has the same
    // effect. The peer is still sent a Close.
    s.flags.closedByCall = 1;
    s.flags.stop = 1;
  }
  return closeSession(handle, monoMs());
}

int LKCS_Write(int handle, int channel, const void* data, int32_t size) {
  if (!lib().initialised) return LKCS_ERROR_NATP_NOT_INITIALIZED;
  if (channel < 0 || channel >= kChannels || !data || size <= 0 || size > LKCS_MAX_WRITE)
    return LKCS_ERROR_NATP_INVALID_PARAMETER;
  if (int rc = sessionChecks(handle)) return rc;
  std::lock_guard<std::mutex> lock(lib().lock);
  return lib().sessions[handle].core.write(channel, static_cast<const uint8_t*>(data),
                                           static_cast<size_t>(size));
}

// Collects bytes until *size of them are there, the time is up or the session has ended. On
// success *size keeps its value; otherwise it becomes the count already copied, and those bytes
// are gone from the channel, so the caller must use them even when a code is returned.
int LKCS_Read(int handle, int channel, void* buffer, int32_t* size, uint32_t timeoutMs) {
  if (!lib().initialised) return LKCS_ERROR_NATP_NOT_INITIALIZED;
  if (channel < 0 || channel >= kChannels || !size || !buffer || *size <= 0)
    return LKCS_ERROR_NATP_INVALID_PARAMETER;
  int32_t want = *size;
  if (int rc = sessionChecks(handle, true)) {
    *size = 0;
    return rc;
  }
  Session& s = lib().sessions[handle];
  uint8_t* out = static_cast<uint8_t*>(buffer);
  size_t got = 0;
  bool waiting = false;
  // Time is counted in sleeps of 10 ms, and a last read follows the last sleep. A time-out of 25
  // goes 25, 15, 5: two sleeps, three reads. Values below 10 still allow one sleep.
  int64_t remaining = timeoutMs < 10 ? 10 : timeoutMs;
  const int64_t start = monoMs();
  // Limits the real time, as sleeps can overrun and passes without a sleep are not counted: 2500
  // ms gives (2 + 1) * 1000 + 999 = 3999 ms.
  const int64_t wallLimitMs = (int64_t{timeoutMs} / 1000 + 1) * 1000 + 999;
  for (;;) {
    {
      std::lock_guard<std::mutex> lock(lib().lock);
      got += s.core.read(channel, out + got, static_cast<size_t>(want) - got, &waiting);
    }
    if (got == static_cast<size_t>(want)) break;
    if (s.flags.closedByCall || s.flags.closedForMemory) break;
    // An end from the peer's side counts only once the channel has nothing more to give; a close
    // by this side, tested above, stops the read at once.
    if (waiting && (s.flags.closedByTimeout || s.flags.closedByPeer)) break;
    if (remaining < 10) break;
    if (waiting) {
      sleepMs(10);
      remaining -= 10;
    }
    if (monoMs() - start > wallLimitMs) remaining = 0;
  }
  if (got == static_cast<size_t>(want)) return 0;
  *size = static_cast<int32_t>(got);
  // Comes before the closed codes: if the time ran out in the same pass as the session ended, the
  // caller sees the time-out first and the closed code on a later call.
  if (remaining < 10) return LKCS_ERROR_NATP_TIME_OUT;
  if (waiting && s.flags.closedByTimeout) return LKCS_ERROR_NATP_CLOSED_TIMEOUT;
  if (waiting && s.flags.closedByPeer) return LKCS_ERROR_NATP_CLOSED_BY_PEER;
  if (s.flags.closedByCall) return LKCS_ERROR_NATP_CLOSED_BY_CALL;
  if (s.flags.closedForMemory) return LKCS_ERROR_NATP_CLOSED_NO_MEMORY;
  return 0;
}

int LKCS_ChannelBufferCheck(int handle, int channel, uint32_t* writeSize, uint32_t* readSize) {
  if (!lib().initialised) return LKCS_ERROR_NATP_NOT_INITIALIZED;
  if (channel < 0 || channel >= kChannels) return LKCS_ERROR_NATP_INVALID_PARAMETER;
  // The full check, unlike in LKCS_Read: after the peer has closed this returns the code, even if
  // bytes are still there to read.
  if (int rc = sessionChecks(handle)) return rc;
  std::lock_guard<std::mutex> lock(lib().lock);
  const ChannelCore& core = lib().sessions[handle].core;
  if (writeSize) *writeSize = core.unacknowledged(channel);
  if (readSize) *readSize = core.unread(channel);
  return 0;
}

int LKCS_WriteDatagram(int handle, int channel, const void* data, int32_t size) {
  if (!lib().initialised) return LKCS_ERROR_NATP_NOT_INITIALIZED;
  if (channel < 0 || channel >= kChannels || !data || size < 0 || size > LKCS_MAX_DATAGRAM)
    return LKCS_ERROR_NATP_INVALID_PARAMETER;
  if (int rc = sessionChecks(handle)) return rc;
  // An empty datagram is accepted and not sent, but only after the handle has been checked.
  if (size == 0) return 0;
  Session& s = lib().sessions[handle];
  // Held from taking the sequence number to sending, so that two callers on one channel send in
  // the order of their numbers. The size returned says nothing about delivery.
  std::lock_guard<std::mutex> lock(lib().lock);
  Dgram d;
  buildDatagram(d, static_cast<uint8_t>(channel), s.core.nextDatagramSeq(channel),
                static_cast<const uint8_t*>(data), static_cast<size_t>(size));
  sendDgram(s.key, d, s.socket.load(), s.remote);
  return size;
}

int LKCS_ReadDatagram(int handle, int channel, void* buffer, int32_t* size, uint32_t timeoutMs) {
  if (!lib().initialised) return LKCS_ERROR_NATP_NOT_INITIALIZED;
  if (channel < 0 || channel >= kChannels || !buffer || !size || *size < 1)
    return LKCS_ERROR_NATP_INVALID_PARAMETER;
  int32_t cap = *size;
  *size = 0;
  if (int rc = sessionChecks(handle)) return rc;
  Session& s = lib().sessions[handle];
  // Rounded down to whole steps of 10, so 25 becomes 20. Anything below 10 becomes one step, which
  // is a single look without a sleep.
  int64_t remaining = timeoutMs / 10 * 10;
  if (remaining == 0) remaining = 10;
  const int64_t start = monoMs();
  const int64_t wallLimitMs = (int64_t{timeoutMs} / 1000 + 1) * 1000 + 999;
  while (remaining >= 10) {
    {
      std::lock_guard<std::mutex> lock(lib().lock);
      *size = static_cast<int32_t>(
          s.core.readDatagram(channel, static_cast<uint8_t*>(buffer), static_cast<size_t>(cap)));
    }
    // Leaves before remaining is lowered, so an end of the session is reported below by its own
    // code and not as a time-out. The read comes first, so a datagram already there still wins
    // over the flags.
    if (*size > 0 || s.flags.closedByTimeout || s.flags.closedByPeer || s.flags.closedByCall ||
        s.flags.closedForMemory)
      break;
    remaining -= 10;
    if (remaining > 10) sleepMs(10);
    if (monoMs() - start > wallLimitMs) remaining = 0;
  }
  if (*size > 0) return 0;
  if (remaining < 10) return LKCS_ERROR_NATP_TIME_OUT;
  if (s.flags.closedByTimeout) return LKCS_ERROR_NATP_CLOSED_TIMEOUT;
  if (s.flags.closedByPeer) return LKCS_ERROR_NATP_CLOSED_BY_PEER;
  if (s.flags.closedByCall) return LKCS_ERROR_NATP_CLOSED_BY_CALL;
  if (s.flags.closedForMemory) return LKCS_ERROR_NATP_CLOSED_NO_MEMORY;
  return 0;
}

void LKCS_SetProbeTargets(const char* ipv4Target, const char* ipv6Target) {
  setProbeTargets(ipv4Target, ipv6Target);
}

void LKCS_SetPayloadKey(const char* key) {
  std::lock_guard<std::mutex> lock(lib().lock);
  // A std::string cannot hold null, so this flag carries the difference between a key that was set
  // and none.
  lib().hasPayloadKey = key != nullptr;
  lib().payloadKey = key ? key : "";
}

int LKCS_EncodeServerString(const char* names, const char* key, char* out, size_t outSize) {
  if (!names || !out) return -1;
  int n = serverStringEncode(names, out, outSize);
  if (n < 0) return -1;
  size_t klen = key ? strnlen(key, kMaxKeyChars) : 0;
  // Room for the names, the colon, the key and the final zero: 10 encoded characters and a key of
  // 4 need 16 bytes, and 15 is returned.
  if (static_cast<size_t>(n) + 1 + klen + 1 > outSize) return -1;
  // Written even when the key is empty, so the result always has the colon that serverStringKey
  // looks for.
  out[n] = ':';
  if (klen) memcpy(out + n + 1, key, klen);
  out[n + 1 + klen] = 0;
  return static_cast<int>(n + 1 + klen);
}

int LKCS_DecodeServerString(const char* serverString, char* out, size_t outSize) {
  return serverStringDecode(serverString, out, outSize);
}
