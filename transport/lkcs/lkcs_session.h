// Library state and the session record shared by the entry points (lkcs_api.cpp) and the setup
// and channel threads (lkcs_connect.cpp). Internal to the library.
#pragma once

#include <netinet/in.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "transport/lkcs/LKCS_API.h"
#include "transport/lkcs/lkcs_channel.h"
#include "transport/lkcs/lkcs_codec.h"
#include "transport/lkcs/lkcs_net.h"
#include "transport/lkcs/lkcs_wire.h"

namespace lkcs {

inline constexpr int kSlotFree = -1;
inline constexpr int kSlotSetup = -2;
inline constexpr int kServers = 3;
inline constexpr size_t kMaxServerString = 256;
inline constexpr size_t kMaxServerName = 255;
inline constexpr size_t kDecodedMax = 1024;
inline constexpr int kCloseDrainMs = 5000;  // LKCS_Close waits at most this long for acknowledgements

// Request and login results as the signed byte of the server's result word.
inline constexpr int kPending = 1;
inline constexpr int kResultFF = -1;  // 0xFF: device identifier refused
inline constexpr int kResultFE = -2;  // 0xFE
inline constexpr int kResultFD = -3;  // 0xFD

// Relay states of a client during relay setup.
inline constexpr int kRelayListAsked = 0xFB;
inline constexpr int kRelayListGot = 0xFC;
inline constexpr int kRelayPortAsked = 0xFD;
inline constexpr int kRelayReqSent = 0xFE;
inline constexpr int kRelayWaitRdy = 0xFF;
inline constexpr int kRelayReady = 1;

struct Session {
  std::atomic<int> socket{kSlotFree};
  // Addresses: written by the setup threads and read by the API; guarded by g_lib.lock.
  sockaddr_in remote{};
  sockaddr_in local{};
  sockaddr_in wan{};
  uint32_t connectTime = 0;  // monotonic seconds
  char did[24] = {};
  uint8_t bCorD = 0;
  std::atomic<uint8_t> bMode{0};
  std::atomic<uint8_t> setupStop{0};
  std::atomic<uint8_t> connected{0};
  std::atomic<uint8_t> queryOnly{0};
  std::atomic<uint8_t> closing{0};     // a close is under way
  std::atomic<uint8_t> setupBreak{0};  // LKCS_ConnectBreakByDID: end this session's connect
  SessionFlags flags;
  std::atomic<int> relayCounter{0};
  char key[24] = {};
  std::thread serverThread, lanThread, recvThread, sendThread;
  sockaddr_in servers[kServers]{};
  sockaddr_in relay{};
  std::atomic<int> reqResult{kPending};
  std::atomic<int> loginResult{kPending};
  std::atomic<int> relayState{0};
  Did didw;
  std::atomic<uint32_t> relayMagic{0};
  ChannelCore core{flags};
};

struct SuperNode {
  std::atomic<uint8_t> enabled{0};
  std::atomic<int> state{0};  // 0 idle, 1 registering, 2 paired, 3 stop
  std::thread thread;
  Did served;
};

struct Library {
  std::mutex lock;  // the library mutex: slot table, session flags set by the API, packet lists
  std::atomic<uint8_t> initialised{0};
  std::atomic<uint8_t> listenBreak{0};
  std::atomic<uint8_t> connectBreak{0};
  std::atomic<uint32_t> listenTimeout{0};
  sockaddr_in servers[kServers]{};
  char serverNames[kServers][kMaxServerName + 1] = {};
  char initString[kMaxServerString + 1] = {};
  std::atomic<int64_t> lastDetectionMs{-1};      // monotonic; -1 never
  std::atomic<int64_t> lastServerContactMs{-1};  // monotonic; -1 never
  LKCS_NetInfo netInfo{};                        // guarded by lock
  Session sessions[LKCS_MAX_SESSIONS];
  int nextSlot = -1;
  char key[kMaxKeyChars + 1] = {};
  std::string payloadKey;  // empty: none (guarded by lock)
  bool hasPayloadKey = false;
  SuperNode superNode;
};

Library& lib();

// Splits a decoded server list into at most three names (each ends at ','; text after the last
// ',' is not a name). Returns the count.
int splitServerNames(const char* decoded, char names[kServers][kMaxServerName + 1]);
// The key of a server string: the text after the first ':' (at most 20 characters), or "".
std::string serverStringKey(const char* serverString);
// Resolves the names of a server string into addresses with port 32100; the count of names, or
// -7 when one does not resolve (the rest keep address 0).
int resolveServerString(const char* serverString, sockaddr_in out[kServers]);

// The count of non-empty server names a server string decodes to, or -1 when it does not decode.
int serverStringNames(const char* serverString);

// DID texts.
std::string normaliseDid(const char* text);
bool checkDid(const char* text);
// Splits a canonical DID; false when a part is too long or the serial is out of range.
bool splitDid(const std::string& did, Did* out);

// True when the connect of this session is to end: the library-wide break or its own.
inline bool setupBroken(const Library& L, const Session& s) { return L.connectBreak || s.setupBreak; }

// Connect and listen procedures (lkcs_connect.cpp).
int connectProcedure(const Did& did, uint8_t flags, uint16_t port, const char* serverString);
int listenProcedure(const Did& did, uint32_t seconds, uint16_t port, uint8_t loginFlag);
// Asks a LAN device at a dotted address for its DID: 0 and the text, or a negative code.
int queryLanDid(const char* address, std::string* did);
// Stops the super-node thread (state 3) and joins it.
void stopSuperNode();
// Closes a session whose socket is set, waiting for acknowledgements until `deadlineMs`.
int closeSession(int handle, int64_t deadlineMs);
void freeSlot(int handle);

// Two sessions of this process connected to each other over loopback without any server, for
// benchmarks and tests of the channels: 0 with both handles, or a code.
int connectLoopbackPair(int* client, int* device);

// Setup handling of one datagram (the server thread's table), exposed for tests and fuzzing.
void handleSetupDatagram(int handle, uint8_t type, const uint8_t* payload, size_t n, const sockaddr_in& from);

}  // namespace lkcs
