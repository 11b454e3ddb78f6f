// The narrow interface through which the SDK uses a peer-to-peer stack: one object per transport
// number (1 the native ZOPPP stack, 0 the LKCS library). The ZO_NT_P2P_ and ZO_LK_P2P_ wrappers
// and the ZO_P2P_ dispatch all go through it, so the framing, the IO threads and a whole camera
// can be driven over an in-memory stack in tests (ZoP2P_SetStack).
#pragma once

#include <cstdint>

// Network detection result, laid out as both stacks fill it (36 bytes).
struct ZoNetInfo {
  char InternetReachable;
  char ServerIPResolved;
  char ServerHelloAck;
  signed char NAT_Type;
  char MyLanIP[16];
  char MyWanIP[16];
};
static_assert(sizeof(ZoNetInfo) == 36);

// What the wrappers read of a session's description.
struct ZoSessionStatus {
  int relay = 0;            // bMode: 1 relayed
  uint32_t remoteIPv4 = 0;  // host order
  uint16_t localPort = 0;   // host order
  uint16_t wanPort = 0;     // host order
};

class ZoP2PStack {
 public:
  virtual ~ZoP2PStack() = default;

  // True for the native stack's framing form (extended request headers, 32 KiB payload chunks,
  // its drain rules); false for the LKCS form.
  virtual bool nativeForm() const = 0;
  virtual const char* name() const = 0;

  virtual int init(const char* initString) = 0;
  virtual int deInit() = 0;
  virtual uint32_t version() = 0;
  virtual int superNode(int on) = 0;
  virtual int netDetect(ZoNetInfo* out) = 0;
  // Open a client session; the handle (>= 0) or a negative code.
  virtual int connect(const char* uid) = 0;
  virtual int connectByServer(const char* uid, const char* initString) = 0;
  // Whether a server string names a server this stack can use, without any lookup: 0 when it
  // does, kZoServerStringUndecodable or kZoServerStringNoName when not. Stacks that take any
  // string (the in-memory one) keep the default.
  virtual int checkServerString(const char*) const { return 0; }
  // Ends an open of `uid` still in progress, if the stack can single one out; 0 or a code.
  virtual int connectBreak(const char* uid) = 0;
  virtual int forceClose(int handle) = 0;
  // 0 with `out` filled for a connected session, else the session's code.
  virtual int check(int handle, ZoSessionStatus* out) = 0;
  // Bytes taken (>= 0) or a negative code. The native stack reports a short write as -15.
  virtual int write(int handle, int channel, const uint8_t* data, int length) = 0;
  // Reads up to *length bytes within `timeoutMs`: 0 when all came, -3 on time-out with *length
  // set to the bytes read, another negative code on failure.
  virtual int read(int handle, int channel, uint8_t* buffer, int* length, uint32_t timeoutMs) = 0;
  // Unacknowledged bytes written, and bytes ready to read, on a channel; 0 or a code.
  virtual int bufferCheck(int handle, int channel, uint32_t* written, uint32_t* readable) = 0;
};

// The stack behind a transport number (nullptr for any other number).
ZoP2PStack* ZoP2P_Stack(int transport);
// Replaces the stack of a transport number (tests); nullptr restores the real one.
void ZoP2P_SetStack(int transport, ZoP2PStack* stack);
// The real stacks.
ZoP2PStack& ZoP2P_NativeStack();
ZoP2PStack& ZoP2P_LkcsStack();

constexpr int kZoServerStringUndecodable = -1;
constexpr int kZoServerStringNoName = -2;
// The result of an open through a server string that names no server (both stacks' "no server").
constexpr int kZoOpenNoServer = -7;

constexpr int kZoTransportLkcs = 0;
constexpr int kZoTransportNative = 1;
