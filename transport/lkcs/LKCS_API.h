// Public interface of the LKCS peer-to-peer library: a UDP stack that reaches a device through
// P2P servers, on the LAN or through a relay, and carries eight reliable ordered byte streams per
// session. Every entry point returns an int: a handle, a count or 0 on success, or one of the
// negative LKCS_ERROR_NATP_ codes below. Nothing throws.
//
// The result codes carry the same values as the native stack's ERROR_NATP_ codes; they are
// prefixed here so that both stacks' headers can be included in one translation unit.
// LKCS_NetInfo and LKCS_SessionInfo have exactly the layout of the native stack's NetInfo (36
// bytes) and SessionInfo (84 bytes), so the SDK can read either.
#pragma once

#include <netinet/in.h>

#include <cstddef>
#include <cstdint>

// Result codes.
inline constexpr int LKCS_ERROR_NATP_SUCCESSFUL = 0;
inline constexpr int LKCS_ERROR_NATP_NOT_INITIALIZED = -1;
inline constexpr int LKCS_ERROR_NATP_ALREADY_INITIALIZED = -2;
inline constexpr int LKCS_ERROR_NATP_TIME_OUT = -3;
inline constexpr int LKCS_ERROR_NATP_INVALID_ID = -4;
inline constexpr int LKCS_ERROR_NATP_INVALID_PARAMETER = -5;
inline constexpr int LKCS_ERROR_NATP_SVR_FE = -6;
inline constexpr int LKCS_ERROR_NATP_NO_SERVER = -7;
inline constexpr int LKCS_ERROR_NATP_SVR_FD = -8;
inline constexpr int LKCS_ERROR_NATP_SVR_OTHER = -9;
inline constexpr int LKCS_ERROR_NATP_INVALID_SESSION = -11;
inline constexpr int LKCS_ERROR_NATP_CLOSED_BY_PEER = -12;
inline constexpr int LKCS_ERROR_NATP_CLOSED_TIMEOUT = -13;
inline constexpr int LKCS_ERROR_NATP_CLOSED_BY_CALL = -14;
inline constexpr int LKCS_ERROR_NATP_LISTEN_BREAK = -16;
inline constexpr int LKCS_ERROR_NATP_MAX_SESSION = -17;
inline constexpr int LKCS_ERROR_NATP_SOCKET_FAILED = -18;
inline constexpr int LKCS_ERROR_NATP_CONNECT_BREAK = -19;
inline constexpr int LKCS_ERROR_NATP_CLOSED_NO_MEMORY = -20;
inline constexpr int LKCS_ERROR_NATP_THREAD_FAILED = -22;

inline constexpr uint32_t LKCS_VERSION = 0x03000700;  // 3.0.7.0
inline constexpr int LKCS_MAX_SESSIONS = 256;
inline constexpr int LKCS_CHANNELS = 8;
inline constexpr int32_t LKCS_MAX_WRITE = 0x200000;  // bytes per LKCS_Write call (2 MiB)
inline constexpr int32_t LKCS_MAX_DATAGRAM = 1240;   // bytes per LKCS_WriteDatagram call
inline constexpr uint16_t LKCS_SERVER_PORT = 32100;  // UDP port of the P2P servers
inline constexpr uint16_t LKCS_LAN_PORT = 32108;     // UDP port of LAN search

// Connect flags (the flags byte of LKCS_Connect).
inline constexpr uint8_t LKCS_FLAG_LAN_SEARCH = 0x01;   // bit 0: broadcast LanSearch each step
inline constexpr uint8_t LKCS_FLAG_NO_RELAY = 0x20;     // bit 5: no relay phase
inline constexpr uint8_t LKCS_FLAG_RELAY_EARLY = 0x40;  // bit 6: relay counter starts at 1
inline constexpr uint8_t LKCS_FLAGS_QUERY = 127;        // only ask the servers whether the device is online
inline constexpr uint8_t LKCS_FLAGS_COMBINED = 126;     // LAN search, request and relay in one 10 s loop
inline constexpr uint8_t LKCS_FLAGS_NO_REFRESH = 63;    // skip the daily server-address refresh
// Bits 1..4 give the request-phase length: 0 → 45 steps of 100 ms, 15 → none, n → 10 n steps.
constexpr uint8_t LKCS_FlagsRequestSteps(int n) { return static_cast<uint8_t>((n & 15) << 1); }

// The result of network detection; same layout as the native stack's NetInfo.
struct LKCS_NetInfo {
  char InternetReachable;  // 1 when a server answered from its port
  char ServerIPResolved;   // 1 when every server name resolved
  char ServerHelloAck;     // 1 when a server answered Hello
  signed char NAT_Type;    // 0 unknown, 1, 2, 3 (symmetric)
  char MyLanIP[16];        // dotted text, zero-padded
  char MyWanIP[16];        // dotted text, zero-padded
};
static_assert(sizeof(LKCS_NetInfo) == 36, "NetInfo is 36 bytes");

// How a session describes itself; same layout as the native stack's SessionInfo.
struct LKCS_SessionInfo {
  int32_t Skt;                    // the session's UDP socket
  struct sockaddr_in RemoteAddr;  // the peer (the relay in relay mode)
  struct sockaddr_in MyLocalAddr;
  struct sockaddr_in MyWanAddr;
  uint32_t ConnectTime;  // seconds connected
  char DID[24];          // "%s-%06d-%s"
  char bCorD;            // 0 client, 1 device
  char bMode;            // 0 direct, 1 relay
  char Reserved[2];
};
static_assert(sizeof(LKCS_SessionInfo) == 84, "SessionInfo is 84 bytes");

// ---- Library ----
uint32_t LKCS_GetVersion();
// Not supported since 3.0.0: prints a notice and returns 0.
int LKCS_QueryDID(const char* serverString, const char* did, int reserved);
// 0 when `did` is a canonical DID text (PREFIX-000000-CHECK), else -1.
int LKCS_CheckDID(const char* did);
int LKCS_Init(const char* serverString);
int LKCS_DeInit();
int LKCS_NetworkDetect(LKCS_NetInfo* info, uint16_t udpPort);
int LKCS_NetworkDetectByServer(LKCS_NetInfo* info, uint16_t udpPort, const char* serverString);
// Allows (1) or forbids (0) relaying for other peers; 0 also stops a running relay.
int LKCS_SuperNode(char enable);
int LKCS_ListenBreak();
// *status = 1 when the last accepted device login is at most 60 s old, else 0.
int LKCS_LoginStatusCheck(char* status);
// Ends every connect in progress with LKCS_ERROR_NATP_CONNECT_BREAK.
int LKCS_ConnectBreak();
// Ends the connects to this device that are in progress (others go on) with
// LKCS_ERROR_NATP_CONNECT_BREAK. Returns how many there were.
int LKCS_ConnectBreakByDID(const char* did);

// ---- Sessions ----
// Connects to a device; `did` may be a DID text or the dotted IPv4 address of a LAN device.
// Returns the session handle (0..255) or a code.
int LKCS_Connect(const char* did, uint8_t flags, uint16_t udpPort);
int LKCS_ConnectByServer(const char* did, uint8_t flags, uint16_t udpPort, const char* serverString);
// Waits as device `did` for one client, at most `timeoutSec` (60..86400) seconds.
int LKCS_Listen(const char* did, uint32_t timeoutSec, uint16_t udpPort, uint8_t loginFlag);
int LKCS_Check(int handle, LKCS_SessionInfo* info);
// Closes after the peer acknowledged what was written (bounded wait), then frees the handle.
int LKCS_Close(int handle);
// Closes at once.
int LKCS_ForceClose(int handle);
// Queues `size` (1..LKCS_MAX_WRITE) bytes on a channel; never blocks. Returns size or a code.
int LKCS_Write(int handle, int channel, const void* data, int32_t size);
// Reads up to *size bytes; *size becomes the count read. -3 with a partial count on time-out.
int LKCS_Read(int handle, int channel, void* buffer, int32_t* size, uint32_t timeoutMs);
// Bytes written but not yet acknowledged, and bytes received but not yet read (each may be null).
int LKCS_ChannelBufferCheck(int handle, int channel, uint32_t* writeSize, uint32_t* readSize);
// Unacknowledged datagrams of at most LKCS_MAX_DATAGRAM bytes.
int LKCS_WriteDatagram(int handle, int channel, const void* data, int32_t size);
int LKCS_ReadDatagram(int handle, int channel, void* buffer, int32_t* size, uint32_t timeoutMs);

// ---- Deployment settings ----
// Targets of the reachability probes run by LKCS_Init ("host" or "host:port"; IPv6 literals
// without brackets for the v6 probe). Null or empty: no probe, the answer is "not reachable" at
// once. Call before LKCS_Init. Defaults come from the environment variables ZO_LKCS_PROBE4 and
// ZO_LKCS_PROBE6 when set.
void LKCS_SetProbeTargets(const char* ipv4Target, const char* ipv6Target);
// Key of the payload scrambler (device logins); null clears it.
void LKCS_SetPayloadKey(const char* key);

// ---- Server strings ----
// Makes a server string from comma-separated names ("a,b,c,") and a datagram key (may be empty):
// the encoded names, then ':' and the key. Returns the length, or -1 when `out` is too small.
int LKCS_EncodeServerString(const char* names, const char* key, char* out, size_t outSize);
// Decodes the names part of a server string into `out`; 0, or -1 when it had to stop early or the
// text is not a valid encoding.
int LKCS_DecodeServerString(const char* serverString, char* out, size_t outSize);

// ---- Run log and configuration file ----
// Appends one line to "<dir>/DDHH.log".
void LKCS_LogWrite(const char* dir, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Scans the value of `key` in `[section]` with `format`; number of values scanned, 0 when the key
// is missing, -1 when the file cannot be opened.
int LKCS_ConfRead(const char* path, const char* section, const char* key, const char* format, ...)
    __attribute__((format(scanf, 4, 5)));
// Appends "section key value\n" for each key of `[section]` to `out` (at most outSize - 1 bytes,
// always terminated). 1 when the section exists, 0 when not, -1 when the file cannot be opened.
int LKCS_ConfSection(const char* path, const char* section, char* out, size_t outSize);
// Sets `key` in `[section]` (created when missing). 0, or -1 when the file cannot be rewritten.
int LKCS_ConfWrite(const char* path, const char* section, const char* key, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
// Removes `key` from `[section]`. 0, or -1 when the file cannot be rewritten.
int LKCS_ConfDelete(const char* path, const char* section, const char* key);
