// p2pcat backend over the LKCS library (selected with --lkcs). A listener also allows relaying
// for others (LKCS_SuperNode), which only starts when a server asks it to; --lan-only listens
// without a server login. Set P2PCAT_LKCS_FLAGS to choose the connect flags (default 1: LAN search,
// 45 request steps, relay phase).
#include <arpa/inet.h>
#include <unistd.h>

#include <cstdlib>

#include "tools/p2pcat/backend.h"
#include "transport/lkcs/LKCS_API.h"

namespace {

// Unacknowledged bytes above which a write waits: keeps a fast reader of stdin from queueing a
// whole file in memory while the peer is slow.
constexpr uint32_t kWriteBacklog = 4 * 1024 * 1024;

class LkcsBackend : public p2pcat::Backend {
 public:
  int init(const p2pcat::Options& o) override { return LKCS_Init(o.init.c_str()); }
  int listen(const p2pcat::Options& o) override {
    LKCS_SuperNode(1);
    uint32_t seconds = o.seconds < 60 ? 60 : static_cast<uint32_t>(o.seconds);
    return LKCS_Listen(o.did.c_str(), seconds, 0, o.lanOnly ? 0 : 1);
  }
  int connect(const p2pcat::Options& o) override {
    uint8_t flags = 1;
    if (const char* f = std::getenv("P2PCAT_LKCS_FLAGS")) flags = static_cast<uint8_t>(std::atoi(f));
    return LKCS_Connect(o.did.c_str(), flags, 0);
  }
  int write(int h, int channel, const uint8_t* data, int len) override {
    for (;;) {
      uint32_t pending = 0;
      int rc = LKCS_ChannelBufferCheck(h, channel, &pending, nullptr);
      if (rc < 0) return rc;
      if (pending < kWriteBacklog) break;
      usleep(5000);
    }
    return LKCS_Write(h, channel, data, len);
  }
  int read(int h, int channel, uint8_t* buf, int* len, int ms) override {
    int32_t n = *len;
    int rc = LKCS_Read(h, channel, buf, &n, static_cast<uint32_t>(ms));
    *len = rc == 0 ? *len : n;
    return rc;
  }
  bool isTimeout(int code) const override { return code == LKCS_ERROR_NATP_TIME_OUT; }
  std::string mode(int h) override {
    LKCS_SessionInfo info{};
    if (LKCS_Check(h, &info) != 0) return "unknown";
    if (info.bMode == 1) return "relay";
    const uint32_t ip = ntohl(info.RemoteAddr.sin_addr.s_addr);
    const bool priv = (ip >> 24) == 10 || (ip >> 20) == 0xAC1 || (ip >> 16) == 0xC0A8 || (ip >> 16) == 0xA9FE;
    return priv ? "LAN" : "direct";
  }
  void close(int h) override { LKCS_Close(h); }
  void deinit() override { LKCS_DeInit(); }
};

}  // namespace

P2PCAT_BACKEND("lkcs", LkcsBackend);
