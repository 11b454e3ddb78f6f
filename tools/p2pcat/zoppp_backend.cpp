// p2pcat backend over the native stack (NATP_/P2P_ API).
#include <arpa/inet.h>

#include <cstring>

#include "tools/p2pcat/backend.h"
#include "transport/zoppp/ZOPPP_API.h"

namespace {

class ZopppBackend : public p2pcat::Backend {
 public:
  int init(const p2pcat::Options& o) override { return NATP_Init(o.init.c_str(), 8, 8, 256, 1024, "p2pcat"); }
  int listen(const p2pcat::Options& o) override {
    return P2P_Listen(o.did.c_str(), static_cast<unsigned>(o.seconds), 0, o.lanOnly ? 0 : 1);
  }
  int connect(const p2pcat::Options& o) override {
    const unsigned s = static_cast<unsigned>(o.seconds);
    // LAN-only is tested first, so with both flags set relayOnly does not reach the stack;
    // runConnect() then refuses the session unless its mode reads "relay".
    if (o.lanOnly) return P2P_ConnectLan(o.did.c_str(), 1, 0, s);
    return P2P_ConnectByServer(o.did.c_str(), o.relayOnly ? 0 : 1, 0, o.init.c_str(), s);
  }
  int write(int h, int channel, const uint8_t* data, int len) override {
    // A budget long enough that the call returns only once everything is queued.
    return P2P_Write(h, static_cast<unsigned char>(channel), data, len, 3600 * 1000);
  }
  int read(int h, int channel, uint8_t* buf, int* len, int ms) override {
    return P2P_Read(h, static_cast<unsigned char>(channel), buf, len, static_cast<unsigned>(ms));
  }
  // The read loops in main.cpp poll again on this code; another non-zero code ends their wait at
  // once.
  bool isTimeout(int code) const override { return code == ERROR_NATP_TIME_OUT; }
  std::string mode(int h) override {
    SessionInfo info{};
    if (NATP_Check(h, &info) != 0) return "unknown";
    if (info.bMode == MODE_RELAY) return "relay";
    // In host byte order the first address byte is on top, so the shifts compare prefixes of 8, 12
    // and 16 bits. An address starting 172.20 has 0xAC14 on top, and shifting by 20 leaves 0xAC1,
    // so the mode is LAN.
    const uint32_t ip = ntohl(info.RemoteAddr.sin_addr.s_addr);
    const bool priv = (ip >> 24) == 10 || (ip >> 20) == 0xAC1 || (ip >> 16) == 0xC0A8 || (ip >> 16) == 0xA9FE;
    return priv ? "LAN" : "direct";
  }
  void close(int h) override { NATP_ForceClose(h); }
  void deinit() override { NATP_DeInit(); }
};

}  // namespace

P2PCAT_BACKEND("zoppp", ZopppBackend);
