// Public API of the native UDP peer-to-peer stack (ZOPPP).
//
// Plain functions with int results: 0 or a non-negative value (a handle, a count) on success, a
// negative ERROR_NATP_* code on failure. Nothing throws. The NATP_ layer fixes arguments and
// forwards to the P2P_ core functions.
//
// NetInfo and SessionInfo are shared with the LKCS library, which fills them in the same layout;
// this header is the one place they are defined.
#pragma once

#include <netinet/in.h>

#include <cstddef>
#include <cstdint>

// ---- Result codes --------------------------------------------------------------------------
#ifndef ZO_NATP_ERROR_CODES_DEFINED
#define ZO_NATP_ERROR_CODES_DEFINED
inline constexpr int ERROR_NATP_SUCCESSFUL = 0;
inline constexpr int ERROR_NATP_NOT_INITIALIZED = -1;
inline constexpr int ERROR_NATP_ALREADY_INITIALIZED = -2;
inline constexpr int ERROR_NATP_TIME_OUT = -3;
inline constexpr int ERROR_NATP_INVALID_ID = -4;
inline constexpr int ERROR_NATP_INVALID_PARAMETER = -5;
inline constexpr int ERROR_NATP_SVR_FE = -6;
inline constexpr int ERROR_NATP_NO_SERVER = -7;
inline constexpr int ERROR_NATP_SVR_FD = -8;
inline constexpr int ERROR_NATP_SVR_OTHER = -9;
inline constexpr int ERROR_NATP_INVALID_SESSION = -11;
inline constexpr int ERROR_NATP_CLOSED_BY_PEER = -12;
inline constexpr int ERROR_NATP_CLOSED_TIMEOUT = -13;
inline constexpr int ERROR_NATP_CLOSED_BY_CALL = -14;
inline constexpr int ERROR_NATP_WRITE_PARTIAL = -15;
inline constexpr int ERROR_NATP_LISTEN_BREAK = -16;
inline constexpr int ERROR_NATP_MAX_SESSION = -17;
inline constexpr int ERROR_NATP_SOCKET_FAILED = -18;
inline constexpr int ERROR_NATP_THREAD_FAILED = -22;
inline constexpr int ERROR_NATP_WRITE_FAILED = -30;
inline constexpr int ERROR_NATP_NO_WAKEUP_SERVER = -31;
inline constexpr int ERROR_NATP_SVR_FC = -9001;
#endif

// ---- Shared records ------------------------------------------------------------------------
#ifndef ZO_P2P_SHARED_RECORDS_DEFINED
#define ZO_P2P_SHARED_RECORDS_DEFINED

// NAT types reported in NetInfo::NAT_Type.
inline constexpr int RESTRICTED_CONE_NAT = 1;
inline constexpr int RESTRICTED_PORT_CONE_NAT = 2;
inline constexpr int SYMMETRIC_NAT = 3;
inline constexpr int FULL_CONE_NAT = 4;
inline constexpr int NAT_UNKNOWN = 8;

// Session roles (SessionInfo::bCorD) and paths (SessionInfo::bMode).
inline constexpr int TYPE_CLIENT = 0;
inline constexpr int TYPE_DEVICE = 1;
inline constexpr int TYPE_SDEV = 2;
inline constexpr int TYPE_LAN_CONNECT = 3;
inline constexpr int TYPE_LAN_SEARCH = 4;
inline constexpr int TYPE_P2PREQ = 5;
inline constexpr int MODE_P2P = 0;
inline constexpr int MODE_RELAY = 1;
inline constexpr int MODE_UNKNOWN = 2;

// Result of network detection (36 bytes).
struct NetInfo {
  char InternetReachable;  // 1 when the Hello to the last server was sent
  char ServerIPResolved;   // 1 when at least one server answered
  char ServerHelloAck;     // 1 when at least one server answered
  signed char NAT_Type;    // one of the NAT types above; 0 until classified
  char MyLanIP[16];        // dotted text, zero-padded
  char MyWanIP[16];        // dotted text, zero-padded
};
static_assert(sizeof(NetInfo) == 36);

// A session describing itself (84 bytes). Addresses are the platform's IPv4 socket addresses
// (port and address in network order).
struct SessionInfo {
  int32_t Skt;                     // the session's UDP socket
  struct sockaddr_in RemoteAddr;   // the peer (device side for a client, client side otherwise)
  struct sockaddr_in MyLocalAddr;  // LAN address with the bound port
  struct sockaddr_in MyWanAddr;    // public address as a server reported it
  uint32_t ConnectTime;            // whole seconds since the session's start time
  char DID[24];                    // "%s-%06d-%s", zero-terminated
  int8_t bCorD;                    // role
  int8_t bMode;                    // path
  char reserved[2];                // left as the caller cleared them
};
static_assert(sizeof(SessionInfo) == 84);
static_assert(offsetof(SessionInfo, RemoteAddr) == 4);
static_assert(offsetof(SessionInfo, ConnectTime) == 52);
static_assert(offsetof(SessionInfo, DID) == 56);
static_assert(offsetof(SessionInfo, bCorD) == 80);
#endif

// One channel queue's status (24 bytes), for the check calls.
struct ChannelStatus {
  uint16_t nextSeq;     // send queue: next sequence to give; receive queue: next expected
  uint16_t frontSeq;    // 0 when empty
  uint16_t rearSeq;     // 0 when empty
  uint16_t lastPushed;  // receive queue: last pushed sequence
  uint32_t segSize;
  uint32_t bytesHeld;
  uint32_t maxPackets;
  uint32_t packets;
};
static_assert(sizeof(ChannelStatus) == 24);

inline constexpr int ZOPPP_MAX_CHANNELS = 16;

// Check record filled by P2P_Check (860 bytes).
struct P2PCheckRecord {
  uint16_t reserved0;
  uint16_t channelCount;
  char reserved1[4];
  SessionInfo info;
  ChannelStatus recv[ZOPPP_MAX_CHANNELS];
  ChannelStatus send[ZOPPP_MAX_CHANNELS];
};
static_assert(sizeof(P2PCheckRecord) == 860);

// LAN search answers.
struct LanSearchNode {  // 40 bytes
  char ip[16];
  char did[24];
};
struct LanSearchExtNode {  // 72 bytes
  char ip[16];
  char did[24];
  char name[32];
};
static_assert(sizeof(LanSearchNode) == 40 && sizeof(LanSearchExtNode) == 72);

// NATP_NodesLanSearch takes no capacity: it never stores more than this many answers, so a
// caller's array of this size is always enough.
inline constexpr int ZOPPP_LAN_SEARCH_MAX_NODES = 64;

// Handle that P2P_Check accepts as "every slot".
inline constexpr int ZOPPP_CHECK_ALL = 999;

// ---- NATP_ layer (what the SDK calls) ------------------------------------------------------
int NATP_GetVersion();  // 0x120B0E01
int NATP_Init(const char* initString, int maxSessions, int channels, int queueSize, int segmentSize,
              const char* nodeName);
int NATP_InitNewAPI(const char* initString);
int NATP_DeInit();
int NATP_NetworkDetect(NetInfo* info);
int NATP_SuperNode(int on);
int NATP_Listen(const char* did, unsigned int seconds, unsigned short ignored, int flag);
int NATP_ListenBreak();
int NATP_Connect(const char* did, int lanFlag, unsigned short ignored);
int NATP_ConnectByServer(const char* did, int lanFlag, unsigned short ignored, const char* initString);
int NATP_ConnectLP(const char* did, const char* initString, int wakeCount,
                   const struct sockaddr_in* wakeAddrs);
int NATP_ConnectLan(const char* did, int lanFlag);
int NATP_ConnectByIP(const char* ipv4, const char* did);
int NATP_ConnectBreak();
int NATP_ConnectBreakByDID(const char* did);
int NATP_Check(int handle, SessionInfo* info);
int NATP_Close(int handle);
int NATP_ForceClose(int handle);
int NATP_Write(int handle, unsigned char channel, const void* data, int length);
int NATP_Read(int handle, unsigned char channel, void* buffer, int* length, unsigned int milliseconds);
int NATP_ChannelBufferCheck(int handle, unsigned char channel, unsigned int* written, unsigned int* readable);
int NATP_NodesLanSearch(int milliseconds, LanSearchNode* results);
int NATP_NodesLanSearchExt(LanSearchExtNode* results, int maximum, int milliseconds);
int NATP_FindSessionByAddr(const struct sockaddr_in* addr, int handle, int* result);

// ---- P2P_ core -----------------------------------------------------------------------------
int P2P_GetVersion();
int P2P_Init(const char* initString, int maxSessions, int channels, int queueSize, int ignored,
             const char* nodeName);
int P2P_DeInit();
int P2P_NetDetect(NetInfo* info, int ignored);
int P2P_NetDetectByServer(NetInfo* info, int ignored, const char* serverString);
int P2P_SuperNode(int on, int ignored);
int P2P_Listen(const char* did, unsigned int seconds, unsigned short ignored, int flag);
int P2P_ListenByServer(const char* did, unsigned int seconds, unsigned short ignored, int flag,
                       const char* initString);
int P2P_Connect(const char* did, int lanFlag, unsigned short ignored, unsigned int seconds);
int P2P_ConnectByServer(const char* did, int lanFlag, unsigned short ignored, const char* initString,
                        unsigned int seconds);
int P2P_ConnectLP(const char* did, int lanFlag, unsigned short ignored, const char* initString,
                  unsigned int seconds, int wakeCount, const struct sockaddr_in* wakeAddrs);
int P2P_ConnectLan(const char* did, int lanFlag, unsigned short ignored, unsigned int seconds);
int P2P_ConnectByIP(const char* ipv4, const char* did, unsigned int seconds);
int P2P_Write(int handle, unsigned char channel, const void* data, int length, unsigned int milliseconds);
int P2P_Read(int handle, unsigned char channel, void* buffer, int* length, unsigned int milliseconds);
int P2P_ChannelBufferCheck(int handle, unsigned char channel, unsigned int* written, unsigned int* readable);
int P2P_ChannelStatusCheck(int handle, unsigned char channel, ChannelStatus* recv, ChannelStatus* send);
int P2P_Close(int handle, int ignored);
int P2P_Check(int handle, P2PCheckRecord* records);
int P2P_NodesLanSearch(LanSearchNode* results, int milliseconds);
int P2P_NodesLanSearchExt(LanSearchExtNode* results, int maximum, int milliseconds);

// Super device: lends this stack to other peers as a relay (role TYPE_SDEV) under the identity
// that the last P2P_Listen recorded. Only a stack whose last network detection found a NAT type of
// at most 1 (restricted cone) takes the role. Returns the session handle; 0 when the role is not
// taken (no identity recorded, or the NAT type does not allow it), which P2P_SuperDevGet tells
// apart from slot 0 by the handle recorded (-1); a negative code when the session cannot be
// opened. A thread steps the session (logins, relay set-up) until it relays,
// fails, or 300 s have passed; P2P_SuperNode(0) or P2P_SuperDevClose closes it.
int P2P_SuperDevStart();
int P2P_SuperDevClose();
// The super-device record: identity (room for 21 bytes), switch and handle; each output may be
// null. The setter cuts the identity to 20 characters.
int P2P_SuperDevGet(char* did, int* onoff, int* handle);
int P2P_SuperDevSet(const char* did, int onoff, int handle);

// Breaks connecting sessions: mode 0 any role, 1 clients and LAN searches, 2 devices, 3 super
// devices; with did, only sessions of that DID. Returns the number of used slots or -1.
int P2P_SessionBreakAll(int mode, const char* did);

// Diagnostics for benchmarks: the send thread's congestion window summed over its connected
// cycles, and the number of those cycles. 0, or -11 for a free slot.
int P2P_SendWindowStats(int handle, uint64_t* cwndSum, uint64_t* cycles);

// What the send thread did while it had data queued or in flight (its busy cycles), for
// benchmarks: how often the window rules held it back (blocked by the amount in flight, or the
// in-flight queue full), and what it resent. Cycles with nothing queued and nothing in flight
// (before and after a transfer) count nowhere.
struct ZopppSendStats {
  uint64_t cycles;         // busy send cycles
  uint64_t cwndSum;        // congestion window summed over them
  uint64_t blockedCycles;  // cycles that sent nothing new because too much was in flight
  uint64_t fullCycles;     // cycles whose new data the full in-flight queue cut short
  uint64_t scanResends;    // resends of the scan (timed or fast; at most one a cycle)
  uint64_t blindResends;   // in-flight packets resent because the queue was full
  uint64_t newSent;        // new datagrams sent
  uint64_t idleCycles;     // busy cycles with room but nothing queued to send
};
// 0, or -11 for a free slot.
int P2P_SendStats(int handle, ZopppSendStats* stats);

// Turns the stack's trace lines on or off (off by default).
void P2P_SetLogging(int on);
