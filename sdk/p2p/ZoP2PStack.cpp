/*
 * Puts two peer-to-peer libraries behind the one ZoP2PStack interface, so callers pick a stack by
 * transport number and need not know which library answers. Each adapter mostly forwards a call,
 * converting argument types and copying the library's own structs into the shared ones. Server
 * strings are decoded locally to see whether they name a server before any connection is tried. A
 * lookup first consults a table of replacement stacks and falls back to the real adapter when the
 * slot is null.
 */
#include "sdk/p2p/ZoP2PStack.h"

#include <arpa/inet.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>

#include "transport/lkcs/LKCS_API.h"
#include "transport/zoppp/ZOPPP_API.h"
#include "transport/zoppp/ZO_Encryption.h"

namespace {

// The SDK's parameters for the native stack: 64 sessions of 8 channels, 256-packet queues of
// 1024-byte segments, and our node name.
constexpr int kNativeSessions = 64;
constexpr int kNativeChannels = 8;
constexpr int kNativeQueueSize = 256;
constexpr int kNativeSegmentSize = 1024;
constexpr const char* kNativeNodeName = "varnex";

// Both stacks describe a session with the same fields (mode, remote, local and WAN address).
template <class Info>
void copyStatus(const Info& info, ZoSessionStatus* out) {
  // A null `out` lets a caller ask for the result code alone. The socket fields arrive in network
  // order and are swapped here, because ZoSessionStatus promises host order.
  if (!out) return;
  out->relay = info.bMode;
  out->remoteIPv4 = ntohl(info.RemoteAddr.sin_addr.s_addr);
  out->localPort = ntohs(info.MyLocalAddr.sin_port);
  out->wanPort = ntohs(info.MyWanAddr.sin_port);
}

// The native form: the coded list up to the first '-' decodes to "count;name;name...".
int nativeServerCheck(const char* s) {
  if (!s) return kZoServerStringUndecodable;
  // The length is capped at 1024 bytes, so an overlong string is cut rather than scanned to its
  // end.
  std::string coded(s, strnlen(s, 1024));
  // With no '-' in the text, find gives npos and substr keeps the whole string.
  coded = coded.substr(0, coded.find('-'));
  std::string plain;
  if (coded.empty() || !zo::p2p::ZO_DecStr(coded.c_str(), plain) || plain.empty())
    return kZoServerStringUndecodable;
  size_t semi = plain.find(';');
  // Text without a leading number counts as 0, so "name" and "0;name" both end here. The count is
  // not compared with the number of names that follow.
  if (std::atoi(plain.c_str()) < 1 || semi == std::string::npos) return kZoServerStringNoName;
  // One non-empty name is enough. In "1;;x" the name at index 2 is empty, the search moves to
  // index 3 and finds "x"; "1;;" runs out of text and has no name.
  for (size_t start = semi + 1; start < plain.size();) {
    size_t end = plain.find(';', start);
    if (end == std::string::npos) end = plain.size();
    if (end > start) return 0;
    start = end + 1;
  }
  return kZoServerStringNoName;
}

// The LKCS form: letter pairs up to ':' decode to comma-ended names.
int lkcsServerCheck(const char* s) {
  char decoded[1024];
  if (!s || LKCS_DecodeServerString(s, decoded, sizeof decoded) != 0) return kZoServerStringUndecodable;
  // A name counts once its closing comma is found: ",x," passes on its second piece, while "x"
  // without a comma ends the loop with no name.
  for (const char* p = decoded; const char* comma = std::strchr(p, ','); p = comma + 1)
    if (comma > p) return 0;
  return kZoServerStringNoName;
}

// Holds no fields of its own, since the sessions live in the library. That is why one shared
// instance can serve every handle.
class NativeStack final : public ZoP2PStack {
 public:
  bool nativeForm() const override { return true; }
  const char* name() const override { return "NATP"; }
  int init(const char* s) override {
    return NATP_Init(s, kNativeSessions, kNativeChannels, kNativeQueueSize, kNativeSegmentSize,
                     kNativeNodeName);
  }
  int deInit() override { return NATP_DeInit(); }
  uint32_t version() override { return uint32_t(NATP_GetVersion()); }
  int superNode(int on) override { return NATP_SuperNode(on); }
  int netDetect(ZoNetInfo* out) override {
    NetInfo info;
    std::memset(&info, 0, sizeof info);
    int r = NATP_NetworkDetect(&info);
    // Copied whatever the result code, so after a failure the caller sees zeroes or what the call
    // had filled in. `out` must not be null, and ZoNetInfo must keep the library struct's layout,
    // as this is a raw copy.
    std::memcpy(out, &info, sizeof info);
    return r;
  }
  int connect(const char* uid) override { return NATP_Connect(uid, 1, 0); }
  // A string without a server is this stack's "no server" at once, not its invalid parameter.
  int connectByServer(const char* uid, const char* s) override {
    return nativeServerCheck(s) != 0 ? kZoOpenNoServer : NATP_ConnectByServer(uid, 1, 0, s);
  }
  int checkServerString(const char* s) const override { return nativeServerCheck(s); }
  // Only the connects of this device are broken, never those of other cameras.
  int connectBreak(const char* uid) override { return NATP_ConnectBreakByDID(uid); }
  int forceClose(int handle) override { return NATP_ForceClose(handle); }
  int check(int handle, ZoSessionStatus* out) override {
    SessionInfo info;
    std::memset(&info, 0, sizeof info);
    int r = NATP_Check(handle, &info);
    // The status is copied on success alone; after an error code `out` keeps what it held before.
    if (r == 0) copyStatus(info, out);
    return r;
  }
  int write(int handle, int channel, const uint8_t* data, int length) override {
    // The library takes the channel as a single byte, so callers must keep it within the 8
    // channels asked for at init.
    return NATP_Write(handle, (unsigned char)channel, data, length);
  }
  int read(int handle, int channel, uint8_t* buffer, int* length, uint32_t timeoutMs) override {
    return NATP_Read(handle, (unsigned char)channel, buffer, length, timeoutMs);
  }
  int bufferCheck(int handle, int channel, uint32_t* written, uint32_t* readable) override {
    // Locals stand in for the results so that either pointer may be null. They start at 0, which
    // is what the caller gets if the library fails without setting them.
    unsigned w = 0, r = 0;
    int rc = NATP_ChannelBufferCheck(handle, (unsigned char)channel, &w, &r);
    if (written) *written = w;
    if (readable) *readable = r;
    return rc;
  }
};

// Differs from the native adapter in that connectByServer hands the string straight to the
// library. A caller who wants to know beforehand whether it names a server has to ask
// checkServerString.
class LkcsStack final : public ZoP2PStack {
 public:
  bool nativeForm() const override { return false; }
  const char* name() const override { return "LKCS"; }
  int init(const char* s) override { return LKCS_Init(s); }
  int deInit() override { return LKCS_DeInit(); }
  uint32_t version() override { return LKCS_GetVersion(); }
  int superNode(int on) override { return LKCS_SuperNode(char(on)); }
  int netDetect(ZoNetInfo* out) override {
    LKCS_NetInfo info;
    std::memset(&info, 0, sizeof info);
    int r = LKCS_NetworkDetect(&info, 0);
    std::memcpy(out, &info, sizeof info);
    return r;
  }
  int connect(const char* uid) override { return LKCS_Connect(uid, 1, 0); }
  int connectByServer(const char* uid, const char* s) override { return LKCS_ConnectByServer(uid, 1, 0, s); }
  int checkServerString(const char* s) const override { return lkcsServerCheck(s); }
  // Only the connects of this device are broken, never those of other cameras.
  int connectBreak(const char* uid) override { return LKCS_ConnectBreakByDID(uid); }
  int forceClose(int handle) override { return LKCS_ForceClose(handle); }
  int check(int handle, ZoSessionStatus* out) override {
    LKCS_SessionInfo info;
    std::memset(&info, 0, sizeof info);
    int r = LKCS_Check(handle, &info);
    if (r == 0) copyStatus(info, out);
    return r;
  }
  int write(int handle, int channel, const uint8_t* data, int length) override {
    return LKCS_Write(handle, channel, data, length);
  }
  int read(int handle, int channel, uint8_t* buffer, int* length, uint32_t timeoutMs) override {
    // The length travels both ways, capacity in and bytes read out. It is written back for each
    // result code, because a time-out can still have delivered part of the data.
    int32_t n = *length;
    int r = LKCS_Read(handle, channel, buffer, &n, timeoutMs);
    *length = n;
    return r;
  }
  int bufferCheck(int handle, int channel, uint32_t* written, uint32_t* readable) override {
    uint32_t w = 0, r = 0;
    int rc = LKCS_ChannelBufferCheck(handle, channel, &w, &r);
    if (written) *written = w;
    if (readable) *readable = r;
    return rc;
  }
};

// Indexed by transport number, 0 for LKCS and 1 for native. The pointers are not owned: whoever
// sets a stack must keep it alive while it can still be used.
std::atomic<ZoP2PStack*> g_override[2] = {nullptr, nullptr};

}  // namespace

ZoP2PStack& ZoP2P_NativeStack() {
  // Built on first use, which C++ makes thread-safe, and kept until the program exits, so the
  // returned reference can be held.
  static NativeStack stack;
  return stack;
}

ZoP2PStack& ZoP2P_LkcsStack() {
  static LkcsStack stack;
  return stack;
}

ZoP2PStack* ZoP2P_Stack(int transport) {
  // This check also guards the array index below, so a new transport number needs a larger table
  // as well.
  if (transport != kZoTransportLkcs && transport != kZoTransportNative) return nullptr;
  // The acquire pairs with the release store in ZoP2P_SetStack: a thread that sees the new pointer
  // also sees the stack object fully built.
  if (ZoP2PStack* s = g_override[transport].load(std::memory_order_acquire)) return s;
  return transport == kZoTransportNative ? &ZoP2P_NativeStack() : &ZoP2P_LkcsStack();
}

// A swap affects later lookups. Code that already obtained the old pointer goes on using it, so
// replace a stack before sessions are opened on it.
void ZoP2P_SetStack(int transport, ZoP2PStack* stack) {
  if (transport != kZoTransportLkcs && transport != kZoTransportNative) return;
  g_override[transport].store(stack, std::memory_order_release);
}
