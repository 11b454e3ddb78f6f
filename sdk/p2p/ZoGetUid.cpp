/*
 * Keeps a persistent table that maps a UID prefix to its init string, push servers, transport
 * number and login kind, and fetches list text over TCP. Startup checks the stored table, seeds it
 * if absent or empty, then merges the built-in additions, in that order. ZOGet_UidList only
 * returns the reply bytes; WriteUid2UserDef has parReadData check such text and merges the rows.
 * Writers copy the whole dictionary, change the copy and store it back under one lock, while
 * lookups read without that lock.
 */
#include "sdk/p2p/ZoGetUid.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <mutex>

#include "sdk/p2p/ZoConstants.h"
#include "sdk/tools/Zo_Log.h"

namespace {

// The value under this key is a dictionary of rows keyed by prefix, each row being a dictionary
// itself.
constexpr const char* kTableKey = "user";

// Every read-copy-write of the table happens under this lock, so concurrent merges from several
// connect threads never lose each other's rows.
std::mutex g_tableLock;

// One fetch at a time, process-wide.
std::atomic<bool> g_fetchBusy{false};

const std::string* text(const zo::DefaultsDictionary& d, const char* key) {
  auto it = d.find(key);
  return it == d.end() ? nullptr : it->second.asString();
}

size_t textLength(const zo::DefaultsDictionary& d, const char* key) {
  const std::string* s = text(d, key);
  return s ? s->size() : 0;
}

// Missing or non-numeric text gives 0, so callers cannot tell an absent number from a stored "0".
int textInt(const zo::DefaultsDictionary& d, const char* key) {
  const std::string* s = text(d, key);
  if (!s) return 0;
  return std::atoi(s->c_str());
}

// CheckUserDefData accepts rows of exactly these six fields, so a field added or dropped here must
// be matched there or the next startup discards the table. Numbers are stored as decimal text.
zo::DefaultsDictionary makeRow(const std::string& prefix, const std::string& p2p, const std::string& push,
                               int sdk, const std::string& push2, int pwd) {
  return {{"uid", prefix},  {"p2p", p2p},
          {"push", push},   {"sdkv", std::to_string(sdk)},
          {"push2", push2}, {"pwd", std::to_string(pwd)}};
}

// Prefixes sharing one set of values; initString and push are arguments for ZoInitString and
// ZoPushServer, not the values themselves.
struct RowGroup {
  std::vector<std::string> prefixes;
  int initString;
  char push;
  int sdk;
};

std::vector<RowGroup> firstRows() {
  return {
      {{"AAAA", "BBBB", "CCCC", "DDDD", "EEEE"}, 2, 'A', 0},
      {{"IIII", "JJJJ", "KKKK"}, 3, 'A', 1},
      {{"FFFF", "GGGG", "HHHH"}, 4, 'A', 1},
      {{"XXXX", "YYYY", "ZZZZ"}, 5, 'B', 1},
      {{"AAES"}, 6, 'C', 0},
      {{"DEAA"}, 7, 'D', 0},
      {{kZoPrefixFive}, 8, 'E', 0},
      {{kZoPrefixSix}, 9, 'A', 0},
  };
}

// Nothing means the key is absent, while a value of another kind reads as an empty table.
// AddNewP2p2def depends on the difference: it gives up on the first and fills the second.
std::optional<zo::DefaultsDictionary> readTable(zo::UserDefaults& d) {
  auto v = d.object(kTableKey);
  if (!v) return std::nullopt;
  const zo::DefaultsDictionary* dict = v->asDictionary();
  if (!dict) return zo::DefaultsDictionary{};
  return *dict;
}

// Reads a single digit, so "12" yields 1; a non-digit or a position past the end yields 0.
int digitAt(const std::string& line, size_t pos) {
  if (pos >= line.size() || !std::isdigit(static_cast<unsigned char>(line[pos]))) return 0;
  return line[pos] - '0';
}

// The span between the end of marker `a` (at ia) and the start of marker `b` (at ib).
bool span(const std::string& line, size_t ia, size_t alen, size_t ib, size_t lo, size_t hi,
          std::string* out) {
  // Markers that overlap or come in the wrong order must be refused before the unsigned
  // subtraction, which would wrap. In "uid:ABCD:ser:" the first colon is at 3 and ":ser:" at 8, so
  // n = 8 - 4 = 4.
  if (ib < ia + alen) return false;
  size_t n = ib - (ia + alen);
  if (n < lo || n > hi) return false;
  *out = line.substr(ia + alen, n);
  return true;
}

}  // namespace

// All or nothing: one bad line discards the entries already read. Null data gives no result,
// whereas empty data gives an empty list.
std::optional<std::vector<ZoUidListEntry>> parReadData(const char* data, size_t length) {
  if (!data) return std::nullopt;
  std::vector<ZoUidListEntry> entries;
  size_t pos = 0;
  // The first test guards the subtraction: with length 100 and a newline at 99, pos becomes 101
  // and length - pos would wrap. A remainder under 11 bytes is dropped without an error.
  while (pos < length && length - pos >= 11) {
    const void* nl = std::memchr(data + pos, '\n', length - pos);
    if (!nl) break;  // a last line without a newline is ignored
    size_t end = size_t(static_cast<const char*>(nl) - data);
    if (end - pos > kZoUidListMaxLine) {
      ZoNSLog::Zo_NSLogE1(__FILE__, __func__, __LINE__, "uid list line too long", int(end - pos), 0, 1, 1);
      return std::nullopt;
    }
    std::string line(data + pos, end - pos);
    // The first colon ends the label whether or not its first letter was skipped. ":ip:" cannot
    // match inside ":ip2:", because the digit comes before the closing colon.
    size_t colon = line.find(':');
    size_t ser = line.find(":ser:"), ip = line.find(":ip:"), sdk = line.find(":sdk:");
    size_t ip2 = line.find(":ip2:"), pwd = line.find(":pwd:"), fin = line.find(":end");
    if (colon == std::string::npos || ser == std::string::npos || ip == std::string::npos ||
        sdk == std::string::npos || ip2 == std::string::npos || pwd == std::string::npos ||
        fin == std::string::npos) {
      ZoNSLog::Zo_NSLogE(__FILE__, __func__, __LINE__, "uid list line without its markers", 1, 1);
      return std::nullopt;
    }
    // The four spans enforce length limits and the order of their own markers; ":end" merely has
    // to be present, at whatever position.
    ZoUidListEntry e;
    if (!span(line, colon, 1, ser, 4, 8, &e.prefix) || !span(line, ser, 5, ip, 16, 128, &e.server) ||
        !span(line, ip, 4, sdk, 8, 32, &e.push) || !span(line, ip2, 5, pwd, 8, 32, &e.push2)) {
      ZoNSLog::Zo_NSLogE(__FILE__, __func__, __LINE__, "uid list value out of range", 1, 1);
      return std::nullopt;
    }
    e.transport = digitAt(line, sdk + 5);
    e.loginKind = digitAt(line, pwd + 5);
    e.index = int(entries.size());
    // Checked before the append, so a list of exactly the maximum passes and one more line rejects
    // the whole list.
    if (int(entries.size()) >= kZoUidListMaxEntries) {
      ZoNSLog::Zo_NSLogE(__FILE__, __func__, __LINE__, "uid list too long", 1, 1);
      return std::nullopt;
    }
    entries.push_back(std::move(e));
    // The next line is taken to start two bytes after the newline; the first character of each
    // following line (the "u" of "uid") is therefore never read.
    pos = end + 2;
  }
  return entries;
}

// "ABCD-123456" gives "ABCD", but "ABC-123456" gives a single space because the dash comes too
// early. As a filter for WriteUid2UserDef a space matches no row, whereas an empty string would
// admit them all.
std::string ZoUidPrefix(const std::string& uid) {
  size_t dash = uid.find('-');
  if (dash != std::string::npos && dash >= 4 && uid.size() >= 6) return uid.substr(0, dash);
  return " ";
}

ZoGetUid::ZoGetUid(zo::UserDefaults* defaults) : defaults_(defaults) {}

// A null store passed to the constructor selects the standard one, looked up again on each use.
zo::UserDefaults& ZoGetUid::defaults() const { return defaults_ ? *defaults_ : zo::UserDefaults::standard(); }

// The check must come first so that a malformed table is removed and then reseeded. Seeding must
// precede the additions, because AddNewP2p2def does nothing when no table exists.
void ZoGetUid::runStartupSequence() {
  CheckUserDefData();
  FirstW2Defaults();
  Add2def();
  Add2def2({"TTTT", "WWWW", "UUUU"}, ZoInitString(10), ZoPushServer('F'), 0, ZoPushServer('F'), 1);
  Add2def2({"QQQQ"}, ZoInitString(11), ZoPushServer('A'), 1, ZoPushServer('A'), 1);
  Add2def2({"SSSS"}, ZoInitString(12), ZoPushServer('B'), 1, ZoPushServer('B'), 1);
  Add2def2({"NNNN"}, ZoInitString(13), ZoPushServer('A'), 1, ZoPushServer('A'), 1);
  Add2def2({"AABB"}, ZoInitString(14), ZoPushServer('G'), 1, ZoPushServer('G'), 1);
  Add2def2({"AACC"}, ZoInitString(15), ZoPushServer('H'), 1, ZoPushServer('H'), 1);
  Add2def2({"SSAA"}, ZoInitString(16), ZoPushServer('I'), 1, ZoPushServer('I'), 1);
}

// One malformed row condemns the whole table, including rows fetched earlier. A table that does
// not exist counts as good and returns 1.
int ZoGetUid::CheckUserDefData() {
  std::lock_guard<std::mutex> g(g_tableLock);
  auto v = defaults().object(kTableKey);
  bool ok = true;
  if (v) {
    const zo::DefaultsDictionary* table = v->asDictionary();
    if (!table) {
      ok = false;
    } else {
      for (const auto& [prefix, value] : *table) {
        const zo::DefaultsDictionary* e = value.asDictionary();
        if (!e || e->size() != 6 || textLength(*e, "uid") < 4 || textLength(*e, "p2p") < 16 ||
            textLength(*e, "push") < 8 || textLength(*e, "push2") < 8) {
          ok = false;
          break;
        }
      }
    }
  }
  if (!ok) {
    defaults().remove(kTableKey);
    ZoNSLog::Zo_NSLogE(__FILE__, __func__, __LINE__, "removeObjectForKey     userdef ", 1, 1);
    return -1;
  }
  ZoNSLog::Zo_NSLogE(__FILE__, __func__, __LINE__, "     userdef  data  ok   ", 1, 0);
  return 1;
}

// Reseeds both a removed table and an empty one; a table with rows in it is left alone. Seed rows
// use the same push server twice and login kind 0.
void ZoGetUid::FirstW2Defaults() {
  std::lock_guard<std::mutex> g(g_tableLock);
  auto table = readTable(defaults());
  if (table && !table->empty()) return;
  zo::DefaultsDictionary rows;
  for (const RowGroup& group : firstRows())
    for (const std::string& p : group.prefixes)
      rows[p] = makeRow(p, ZoInitString(group.initString), ZoPushServer(group.push), group.sdk,
                        ZoPushServer(group.push), 0);
  defaults().set(kTableKey, rows);
}

void ZoGetUid::Add2def() {
  AddNewP2p2def({"MMMM"}, ZoInitString(1), ZoPushServer('B'), 1, ZoPushServer('B'), 0);
}

void ZoGetUid::Add2def2(const std::vector<std::string>& prefixes, const char* p2p, const char* push, int v,
                        const char* push2, int pwd) {
  AddNewP2p2def(prefixes, p2p, push, v, push2, pwd);
}

// Only the prefix and init string are compared with the stored row. A call that differs just in
// push server, sdk or pwd therefore leaves that row as it is, while a different init string
// replaces the entire row.
void ZoGetUid::AddNewP2p2def(const std::vector<std::string>& prefixes, const char* p2p, const char* push,
                             int sdk, const char* push2, int pwd) {
  if (prefixes.empty() || !p2p || !push || !push2) return;
  std::lock_guard<std::mutex> g(g_tableLock);
  auto table = readTable(defaults());
  if (!table) return;
  // Lookups continue in the original while changes gather in the copy, so the store is written at
  // most once.
  zo::DefaultsDictionary updated = *table;
  bool changed = false;
  for (const std::string& prefix : prefixes) {
    auto it = table->find(prefix);
    const zo::DefaultsDictionary* e = it == table->end() ? nullptr : it->second.asDictionary();
    if (e && !e->empty()) {
      const std::string* uid = text(*e, "uid");
      if (uid && *uid == prefix) {
        const std::string* old = text(*e, "p2p");
        if (old && *old == p2p) continue;
      }
    }
    updated[prefix] = makeRow(prefix, p2p, push, sdk, push2, pwd);
    changed = true;
  }
  if (changed) defaults().set(kTableKey, updated);
}

std::optional<zo::DefaultsDictionary> ZoGetUid::Read4UserDef() const { return readTable(defaults()); }

// Returns -1 for text that does not parse and leaves the table untouched; returns 1 even when the
// filter rejected all rows. Unlike AddNewP2p2def, it creates a missing table.
int ZoGetUid::WriteUid2UserDef(const char* data, int length, const std::string& onlyPrefix) {
  if (!data || length <= 0) return -1;
  auto entries = parReadData(data, size_t(length));
  if (!entries) return -1;
  // Parsing is done before the lock is taken, so other writers wait only for the merge.
  std::lock_guard<std::mutex> g(g_tableLock);
  auto table = readTable(defaults());
  zo::DefaultsDictionary updated = table ? *table : zo::DefaultsDictionary{};
  bool changed = false;
  for (const ZoUidListEntry& e : *entries) {
    if (!onlyPrefix.empty() && e.prefix != onlyPrefix) {
      ZoNSLog::Zo_NSLogEstr(__FILE__, __func__, __LINE__, "uid list row for another prefix ignored", e.prefix,
                            1, 1);
      continue;
    }
    // The line's second push server is validated but not stored: both keys take the first.
    updated[e.prefix] = makeRow(e.prefix, e.server, e.push, e.transport, e.push, e.loginKind);
    changed = true;
  }
  if (changed) defaults().set(kTableKey, updated);
  return 1;
}

// A listed row that has its own prefix as "uid" but no "push2" empties the whole table, which
// FirstW2Defaults will then seed again. Otherwise the table is written back unchanged.
void ZoGetUid::Del4def(const std::vector<std::string>& prefixes) {
  if (prefixes.empty()) return;
  std::lock_guard<std::mutex> g(g_tableLock);
  auto table = readTable(defaults());
  if (!table) return;
  for (const std::string& prefix : prefixes) {
    auto it = table->find(prefix);
    const zo::DefaultsDictionary* e = it == table->end() ? nullptr : it->second.asDictionary();
    if (e && !e->empty()) {
      const std::string* uid = text(*e, "uid");
      if (uid && *uid == prefix && !text(*e, "push2")) {
        defaults().set(kTableKey, zo::DefaultsDictionary{});
        return;
      }
    }
  }
  defaults().set(kTableKey, *table);
}

// Matches on the row's "uid" field rather than the dictionary key. Outputs may be null and stay
// untouched when nothing is found; in a found row, missing fields read as "" and 0.
bool ZoGetUid::Find4UserDef(const std::string& prefix, std::string* p2p, int* sdkv, int* pwd) const {
  auto table = readTable(defaults());
  if (!table) return false;
  for (const auto& [key, value] : *table) {
    const zo::DefaultsDictionary* e = value.asDictionary();
    if (!e) continue;
    const std::string* uid = text(*e, "uid");
    if (!uid || *uid != prefix) continue;
    const std::string* server = text(*e, "p2p");
    if (p2p) *p2p = server ? *server : "";
    if (sdkv) *sdkv = textInt(*e, "sdkv");
    if (pwd) *pwd = textInt(*e, "pwd");
    return true;
  }
  return false;
}

namespace {
// Kept apart from the prefix table, so removing or reseeding that table does not lose these marks.
// Entries are keyed by the full UID, not its prefix.
constexpr const char* kExtLoginKey = "extlogin";
}  // namespace

bool ZoGetUid::AcceptedExtendedLogin(const std::string& uid) const {
  auto v = defaults().object(kExtLoginKey);
  const zo::DefaultsDictionary* d = v ? v->asDictionary() : nullptr;
  if (!d) return false;
  auto it = d->find(uid);
  return it != d->end() && it->second.asBool().value_or(false);
}

// The test and the write share one lock hold, so threads noting different UIDs keep each other's
// marks. AcceptedExtendedLogin must stay lock-free, since std::mutex cannot be taken twice by one
// thread.
void ZoGetUid::NoteExtendedLogin(const std::string& uid) {
  std::lock_guard<std::mutex> g(g_tableLock);
  if (AcceptedExtendedLogin(uid)) return;
  auto v = defaults().object(kExtLoginKey);
  const zo::DefaultsDictionary* d = v ? v->asDictionary() : nullptr;
  zo::DefaultsDictionary updated = d ? *d : zo::DefaultsDictionary{};
  updated[uid] = true;
  defaults().set(kExtLoginKey, updated);
}

// Replaces the row without comparing or checking lengths. A prefix under 4 characters, p2p under
// 16 or a push server under 8 makes the next CheckUserDefData drop the table.
void ZoGetUid::SetRow(const std::string& prefix, const std::string& p2p, const std::string& push, int sdkv,
                      const std::string& push2, int pwd) {
  std::lock_guard<std::mutex> g(g_tableLock);
  auto table = readTable(defaults());
  zo::DefaultsDictionary updated = table ? *table : zo::DefaultsDictionary{};
  updated[prefix] = makeRow(prefix, p2p, push, sdkv, push2, pwd);
  defaults().set(kTableKey, updated);
}

// --- TCP helpers ---
int Addr_IPV4toIPV6(const struct sockaddr_in* v4, struct sockaddr_in6* v6) {
  if (!v4 || !v6) return -1;
  char textAddr[INET_ADDRSTRLEN] = {};
  if (!inet_ntop(AF_INET, &v4->sin_addr, textAddr, sizeof textAddr)) return -1;
  struct addrinfo hints;
  std::memset(&hints, 0, sizeof hints);
  // Leaving the family open lets the resolver offer an IPv6 form of the numeric address. If IPv4
  // comes first the result is -1, which ZO_Push_Connect_Host takes as a cue to use the IPv4
  // address.
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  struct addrinfo* res = nullptr;
  int e = getaddrinfo(textAddr, nullptr, &hints, &res);
  if (e != 0) {
    ZoNSLog::Zo_NSLogE1(__FILE__, __func__, __LINE__, "getaddrinfo", e, 0, 1, 1);
    return -1;
  }
  int result = -1;
  for (struct addrinfo* a = res; a; a = a->ai_next) {
    if (a->ai_family == AF_INET6) {
      std::memset(v6, 0, sizeof *v6);
      v6->sin6_family = AF_INET6;
      // The port comes from the input, already in network byte order, because the lookup named no
      // service.
      v6->sin6_port = v4->sin_port;
      v6->sin6_addr = reinterpret_cast<struct sockaddr_in6*>(a->ai_addr)->sin6_addr;
      result = 0;
      break;
    }
    if (a->ai_family == AF_INET) break;
  }
  freeaddrinfo(res);
  return result;
}

// The address length alone selects the family, and other sizes are refused. On success the caller
// owns the returned socket, which is back in blocking mode.
int ZO_Push_Socket_Connect(const struct sockaddr* addr, int length, int timeoutMs) {
  int family;
  if (length == int(sizeof(struct sockaddr_in6)))
    family = AF_INET6;
  else if (length == int(sizeof(struct sockaddr_in)))
    family = AF_INET;
  else
    return -1;
  int s = socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (s < 0) return -1;
  int one = 1;
  if (setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) != 0 ||
      setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one) != 0) {
    close(s);
    return -1;
  }
  // A non-blocking connect returns at once, which lets poll limit the wait to timeoutMs.
  int flags = fcntl(s, F_GETFL, 0);
  fcntl(s, F_SETFL, flags | O_NONBLOCK);
  int r = connect(s, addr, socklen_t(length));
  if (r != 0) {
    if (errno != EINPROGRESS) {
      close(s);
      return -1;
    }
    struct pollfd p = {s, POLLOUT, 0};
    int err = 0;
    socklen_t elen = sizeof err;
    // Writability alone does not prove a connection, as a refused one also wakes poll; SO_ERROR
    // tells them apart.
    if (poll(&p, 1, timeoutMs) <= 0 || getsockopt(s, SOL_SOCKET, SO_ERROR, &err, &elen) != 0 || err != 0) {
      close(s);
      return -1;
    }
  }
  fcntl(s, F_SETFL, flags & ~O_NONBLOCK);
  return s;
}

// Accepts dotted IPv4 only; a host name fails at inet_pton. The IPv4 path is taken when conversion
// fails, not when an IPv6 connect fails.
int ZO_Push_Connect_Host(const char* ipv4, int port, int timeoutMs, int* sock) {
  if (sock) *sock = -1;
  if (!ipv4) return -1;
  struct sockaddr_in v4;
  std::memset(&v4, 0, sizeof v4);
  v4.sin_family = AF_INET;
  v4.sin_port = htons(uint16_t(port));
  if (inet_pton(AF_INET, ipv4, &v4.sin_addr) != 1) return -1;
  struct sockaddr_in6 v6;
  int s;
  if (Addr_IPV4toIPV6(&v4, &v6) == 0)
    s = ZO_Push_Socket_Connect(reinterpret_cast<struct sockaddr*>(&v6), sizeof v6, timeoutMs);
  else
    s = ZO_Push_Socket_Connect(reinterpret_cast<struct sockaddr*>(&v4), sizeof v4, timeoutMs);
  if (sock) *sock = s;
  return s >= 0 ? 0 : -1;
}

// Returns 0 once everything is sent. The timeout applies to each wait, so a slow peer can stretch
// the total beyond it.
int ZO_Push_Socket_Write(int sock, const void* data, int length, int timeoutMs) {
  if (length <= 0) return 0;
  const char* p = static_cast<const char*>(data);
  int sent = 0;
  while (sent < length) {
    struct pollfd pfd = {sock, POLLOUT, 0};
    if (poll(&pfd, 1, timeoutMs) <= 0) return -1;
    // A send may be partial: 600 of 1000 bytes leaves 400 for the next round. MSG_NOSIGNAL turns a
    // closed peer into an error return instead of a SIGPIPE.
    ssize_t n = send(sock, p + sent, size_t(length - sent), MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
      return -1;
    }
    sent += int(n);
  }
  return 0;
}

// Success is a return equal to a positive length; a timeout gives -1 and a closed connection 0,
// even after some bytes arrived. Callers should compare with the exact length.
int ZO_Push_Socket_Read(int sock, void* buffer, int length, int timeoutMs) {
  if (length <= 0) return 0;
  char* p = static_cast<char*>(buffer);
  int got = 0;
  while (got < length) {
    struct pollfd pfd = {sock, POLLIN, 0};
    int w = poll(&pfd, 1, timeoutMs);
    if (w == 0) return -1;
    if (w < 0) return got;
    if (!(pfd.revents & (POLLIN | POLLHUP))) return 0;
    ssize_t n = recv(sock, p + got, size_t(length - got), 0);
    if (n <= 0) return 0;
    if (n < length - got)
      ZoNSLog::Zo_NSLogE2(__FILE__, __func__, __LINE__, "WARNNING,i read the buff ", int(n), length - got, 0,
                          1, 0);
    got += int(n);
  }
  return length;
}

// A caller that finds a fetch running gets nothing and its status is not written. Otherwise status
// starts at 1 and becomes -1 only when neither server can be reached, so later failures show in
// the empty result alone.
std::optional<std::vector<char>> ZOGet_UidList(const char* request, int length, int* replyLength, int* status,
                                               int timeoutMs) {
  bool expected = false;
  if (!g_fetchBusy.compare_exchange_strong(expected, true)) return std::nullopt;
  // Declared after the flag is won, so a refused caller cannot clear the flag of the fetch in
  // progress.
  struct Release {
    ~Release() { g_fetchBusy.store(false); }
  } release;
  if (status) *status = 1;
  if (!request || length < 0 || length > kZoUidListMaxBody) return std::nullopt;

  int sock = -1;
  // The second server is tried only if connecting to the first fails; a failed exchange is not
  // repeated there.
  if (ZO_Push_Connect_Host(ZoUidListServer(0).c_str(), kZoUidListPort, timeoutMs, &sock) != 0 &&
      ZO_Push_Connect_Host(ZoUidListServer(1).c_str(), kZoUidListPort, timeoutMs, &sock) != 0) {
    if (status) *status = -1;
    return std::nullopt;
  }
  // Destroyed before release, so the socket is closed by the time another fetch can begin.
  struct Closer {
    int fd;
    ~Closer() { close(fd); }
  } closer{sock};

  // Four header bytes precede the request, the last two holding its length with the high byte
  // first: 300 is sent as 0x01 0x2C.
  std::vector<char> message(4 + size_t(length));
  message[0] = 0x30;
  message[1] = 0x00;
  message[2] = char((length >> 8) & 0xFF);
  message[3] = char(length & 0xFF);
  std::memcpy(message.data() + 4, request, size_t(length));
  if (ZO_Push_Socket_Write(sock, message.data(), int(message.size()), 3 * timeoutMs) != 0)
    return std::nullopt;
  unsigned char head[4];
  if (ZO_Push_Socket_Read(sock, head, 4, 3 * timeoutMs) != 4) return std::nullopt;
  if (head[0] != 0x30 || head[1] != 0x01) {
    ZoNSLog::Zo_NSLogE2(__FILE__, __func__, __LINE__, "uid list reply header", head[0], head[1], 1, 1, 1);
    return std::nullopt;
  }
  // The unsigned bytes keep values from 0x80 up positive: 0x01 0x2C gives 256 + 44 = 300.
  int m = (head[2] << 8) | head[3];
  if (m > kZoUidListMaxBody) return std::nullopt;
  std::vector<char> body(static_cast<size_t>(m));
  if (m > 0 && ZO_Push_Socket_Read(sock, body.data(), m, 3 * timeoutMs) != m) return std::nullopt;
  // Written on success only. A zero-length reply is still a success and returns an empty body.
  if (replyLength) *replyLength = m;
  return body;
}
