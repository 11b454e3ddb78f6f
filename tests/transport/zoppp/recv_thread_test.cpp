// A session's own receive thread on a real socket: the data it takes is acknowledged by that
// thread, without the stack's response thread (none runs here). What the session sends goes to a
// recording sink; the data comes from a plain UDP socket on loopback.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include "transport/zoppp/ZOPPP_Session.h"

using namespace zo::p2p;

namespace {

struct Sent {
  std::mutex mu;
  std::condition_variable cv;
  std::map<uint16_t, int> acked;  // sequence -> times acknowledged
  int ackDatagrams = 0;
};

TEST(ReceiveThread, AcknowledgesWhatItTookWithoutTheResponseThread) {
  Sent sent;
  SessionParams p;
  p.role = TYPE_DEVICE;
  p.did = "ABCD-001234-EFGH";
  p.channels = 2;
  p.queueSize = 256;
  SessionEnv env;
  env.sink = [&sent](const uint8_t* d, size_t n, const sockaddr_in&) {
    PktMsg m;
    if (n < 8 || n > sizeof m.data) return int(n);
    std::memcpy(m.data, d, n);
    m.length = uint16_t(n);
    if (m.type() != PKT_DrwAck || m.channel() != 1) return int(n);
    const size_t count = size_t((d[6] << 8) | d[7]);
    std::lock_guard lock(sent.mu);
    ++sent.ackDatagrams;
    for (size_t i = 0; i < count && 8 + 2 * i + 1 < n; ++i)
      ++sent.acked[uint16_t((d[8 + 2 * i] << 8) | d[9 + 2 * i])];
    sent.cv.notify_all();
    return int(n);
  };
  int code = 1;
  auto s = CSession::create(p, env, &code);
  ASSERT_EQ(code, 0);
  s->setStatus(0);  // connected: Drw is taken

  const int tx = socket(AF_INET, SOCK_DGRAM, 0);
  ASSERT_GE(tx, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = s->lanAddr().sin_port;
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // More than one DrwAck holds: the 25th of a batch sends the first 24 on its own.
  constexpr uint16_t kCount = 30;
  const uint8_t payload[16] = {1, 2, 3};
  for (uint16_t seq = 0; seq < kCount; ++seq) {
    PktMsg m;
    Pkt_Drw(m, 1, seq, payload, sizeof payload);
    ASSERT_EQ(sendto(tx, m.data, m.length, 0, reinterpret_cast<sockaddr*>(&to), sizeof to),
              ssize_t(m.length));
  }

  {
    std::unique_lock lock(sent.mu);
    EXPECT_TRUE(sent.cv.wait_for(lock, std::chrono::seconds(10), [&] { return sent.acked.size() == kCount; }))
        << sent.acked.size() << " of " << kCount << " sequences acknowledged";
    // Each once as new, and at most once more as a repeat in a later DrwAck's room.
    for (uint16_t seq = 0; seq < kCount; ++seq) {
      EXPECT_GE(sent.acked[seq], 1) << "sequence " << seq;
      EXPECT_LE(sent.acked[seq], 2) << "sequence " << seq;
    }
    EXPECT_GE(sent.ackDatagrams, 2);
  }
  uint8_t got[kCount * sizeof payload + 16];
  EXPECT_EQ(s->read(1, got, sizeof got), int(kCount * sizeof payload));
  close(tx);
  s->close();
}

}  // namespace
