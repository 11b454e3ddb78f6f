// The UID-prefix table: which server string, transport and login kind serve a device UID's
// prefix (the text before its first "-"), kept in the user defaults under "user" so that rows
// learnt at run time survive a restart; the client of the UID-list service (TCP 33001) that
// teaches it unknown prefixes; and the small TCP helpers it shares with the push client.
//
// Entry: {"uid": prefix, "p2p": server string, "push": push server, "push2": second push server,
//         "sdkv": "0"|"1" transport number, "pwd": "0"|"1" login kind (1 extended)}.
#pragma once

#include <netinet/in.h>
#include <sys/socket.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/user_defaults.h"

// One parsed line of UID-list text.
struct ZoUidListEntry {
  int index = 0;
  int transport = 0;
  std::string server;
  std::string prefix;
  std::string push;
  std::string push2;
  int loginKind = 0;
};

// A UID-list text holds at most this many lines (more fails the parse), each shorter than 1024
// bytes (a longer one fails it).
constexpr int kZoUidListMaxEntries = 57;
constexpr size_t kZoUidListMaxLine = 1023;
// Request text and reply body limits of the exchange.
constexpr int kZoUidListMaxBody = 20480;

// Parses UID-list lines "uid:P:ser:S:ip:I:sdk:D:ip2:J:pwd:D:end\n". Returns the entries, or
// nothing when any complete line is malformed (then no entry at all is usable).
std::optional<std::vector<ZoUidListEntry>> parReadData(const char* text, size_t length);

// The prefix a UID is looked up by: the text before its first "-" when that "-" stands at index
// 4 or later and the UID has at least 6 characters; otherwise " " (which no row matches).
std::string ZoUidPrefix(const std::string& uid);

class ZoGetUid {
 public:
  // `defaults` nullptr: the shared store. The object keeps no state of its own.
  explicit ZoGetUid(zo::UserDefaults* defaults = nullptr);

  // Start-up: check, seed when empty, then the additions (the facade runs this before it starts
  // the transports).
  void runStartupSequence();

  // 1 when the table passes or is absent; -1 when a malformed entry made it drop the table.
  int CheckUserDefData();
  // Stores the first built-in rows as the whole table when "user" is absent or empty.
  void FirstW2Defaults();
  // Adds or updates the MMMM row.
  void Add2def();
  void Add2def2(const std::vector<std::string>& prefixes, const char* p2p, const char* push, int v,
                const char* push2, int pwd);
  // Per prefix: keeps a row whose server string equals `p2p`, replaces one that differs, adds a
  // missing one. Does nothing while "user" is absent.
  void AddNewP2p2def(const std::vector<std::string>& prefixes, const char* p2p, const char* push, int sdk,
                     const char* push2, int pwd);
  // The whole table, or nothing when "user" is absent.
  std::optional<zo::DefaultsDictionary> Read4UserDef() const;
  // Merges UID-list text: 1 merged (also when it held no complete line), -1 nothing usable.
  // With `onlyPrefix` set, only the row of that prefix may be added or changed; the other lines
  // are ignored (a reply cannot rewrite the rows of other prefixes).
  int WriteUid2UserDef(const char* text, int length, const std::string& onlyPrefix = "");
  // Resets a stale table (rows without "push2"). Nothing calls it.
  void Del4def(const std::vector<std::string>& prefixes);

  // The first row whose "uid" equals `prefix`: its server string, transport and login kind.
  bool Find4UserDef(const std::string& prefix, std::string* p2p, int* sdkv, int* pwd) const;
  // Adds or replaces one row (the CLI's "prefix add").
  void SetRow(const std::string& prefix, const std::string& p2p, const std::string& push, int sdkv,
              const std::string& push2, int pwd);

  // Whether the device of `uid` has ever accepted an extended login from this client ("extlogin"
  // in the user defaults), and the note that it has.
  bool AcceptedExtendedLogin(const std::string& uid) const;
  void NoteExtendedLogin(const std::string& uid);

 private:
  zo::UserDefaults& defaults() const;
  zo::UserDefaults* defaults_;
};

// --- the UID-list exchange and TCP helpers ---
// Sends `request` (UID ":" display name) and returns the reply body, or nothing. `status` becomes
// 1 once the exchange starts and -1 when no server could be reached; while another fetch runs the
// call returns nothing at once and leaves both outputs as the caller set them.
std::optional<std::vector<char>> ZOGet_UidList(const char* request, int length, int* replyLength, int* status,
                                               int timeoutMs);
int Addr_IPV4toIPV6(const struct sockaddr_in* v4, struct sockaddr_in6* v6);
int ZO_Push_Connect_Host(const char* ipv4, int port, int timeoutMs, int* sock);
int ZO_Push_Socket_Connect(const struct sockaddr* addr, int length, int timeoutMs);
int ZO_Push_Socket_Write(int sock, const void* data, int length, int timeoutMs);
int ZO_Push_Socket_Read(int sock, void* buffer, int length, int timeoutMs);
