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
#include <set>
#include <vector>

#include "transport/zoppp/ZOPPP_Protocol.h"
#include "transport/zoppp/ZOPPP_Session.h"

using namespace zo::p2p;

namespace {

struct Sent {
  std::mutex mu;
  std::condition_variable cv;
  std::map<uint16_t, int> acked;  // sequence -> times acknowledged
  int ackDatagrams = 0;

  // Notes the sequences a DrwAck datagram of n bytes acknowledges. mu held.
  void noteDrwAck(const uint8_t* d, size_t n) {
    const size_t count = size_t((d[6] << 8) | d[7]);
    ++ackDatagrams;
    for (size_t i = 0; i < count && 8 + 2 * i + 1 < n; ++i)
      ++acked[uint16_t((d[8 + 2 * i] << 8) | d[9 + 2 * i])];
    cv.notify_all();
  }
};

// A connected device session of two channels on a real socket whose datagrams go to env's sink
// (nullptr when it cannot be made).
std::unique_ptr<CSession> connectedSession(const SessionEnv& env) {
  SessionParams p;
  p.role = TYPE_DEVICE;
  p.did = "ABCD-001234-EFGH";
  p.channels = 2;
  p.queueSize = 256;
  int code = 1;
  auto s = CSession::create(p, env, &code);
  EXPECT_EQ(code, 0);
  if (s) s->setStatus(0);  // connected: Drw is taken
  return s;
}

TEST(ReceiveThread, AcknowledgesWhatItTookWithoutTheResponseThread) {
  Sent sent;
  SessionEnv env;
  env.sink = [&sent](const uint8_t* d, size_t n, const sockaddr_in&) {
    PktMsg m;
    if (n < 8 || n > sizeof m.data) return int(n);
    std::memcpy(m.data, d, n);
    m.length = uint16_t(n);
    if (m.type() != PKT_DrwAck || m.channel() != 1) return int(n);
    std::lock_guard lock(sent.mu);
    sent.noteDrwAck(d, n);
    return int(n);
  };
  auto s = connectedSession(env);
  ASSERT_TRUE(s);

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

// While a session sends, the peer's acknowledgements wake no thread of their own: the send thread
// takes them at the start of its cycles, and the receive thread sleeps. Data the peer sends
// meanwhile is still taken, acknowledged and readable. The peer here is a plain UDP socket that
// acknowledges every segment at once; the session's datagrams go to a recording sink.
TEST(ReceiveThread, SleepsWhileTheSendThreadTakesTheAcknowledgements) {
  const int peerFd = socket(AF_INET, SOCK_DGRAM, 0);
  ASSERT_GE(peerFd, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  Sent sent;
  std::set<uint16_t> dataSeen;  // sequences of the session's own data, under sent.mu
  SessionEnv env;
  env.sink = [&](const uint8_t* d, size_t n, const sockaddr_in&) {
    PktMsg m;
    if (n < 8 || n > sizeof m.data) return int(n);
    std::memcpy(m.data, d, n);
    m.length = uint16_t(n);
    const uint16_t first = uint16_t((d[6] << 8) | d[7]);
    if (m.type() == PKT_Drw && m.channel() == 0) {
      PktMsg ack;
      Pkt_DrwAck(ack, 0, &first, 1);
      (void)!sendto(peerFd, ack.data, ack.length, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
      std::lock_guard lock(sent.mu);
      dataSeen.insert(first);
      sent.cv.notify_all();
    } else if (m.type() == PKT_DrwAck && m.channel() == 1) {
      std::lock_guard lock(sent.mu);
      sent.noteDrwAck(d, n);
    }
    return int(n);
  };
  auto s = connectedSession(env);
  ASSERT_TRUE(s);
  to.sin_port = s->lanAddr().sin_port;

  constexpr size_t kSegments = 600;
  const std::vector<uint8_t> data(kSegments * kSegmentSize, 0x5A);
  size_t written = 0;
  // The session's queue holds 256 segments: the rest is written as room comes.
  const auto writeMore = [&] {
    const int n = s->write(0, data.data() + written, data.size() - written);
    ASSERT_GE(n, 0);
    written += size_t(n);
  };
  writeMore();
  constexpr uint16_t kPeerSegments = 3;
  {
    std::unique_lock lock(sent.mu);
    ASSERT_TRUE(sent.cv.wait_for(lock, std::chrono::seconds(20), [&] { return dataSeen.size() >= 100; }));
  }
  const uint8_t payload[16] = {7};
  for (uint16_t seq = 0; seq < kPeerSegments; ++seq) {
    PktMsg m;
    Pkt_Drw(m, 1, seq, payload, sizeof payload);
    ASSERT_EQ(sendto(peerFd, m.data, m.length, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to),
              ssize_t(m.length));
  }
  for (;;) {
    std::unique_lock lock(sent.mu);
    const auto done = [&] { return dataSeen.size() == kSegments && sent.acked.size() == kPeerSegments; };
    if (written < data.size()) {
      sent.cv.wait_for(lock, std::chrono::milliseconds(100), done);
      lock.unlock();
      writeMore();
      continue;
    }
    ASSERT_TRUE(sent.cv.wait_for(lock, std::chrono::seconds(30), done))
        << dataSeen.size() << " of " << kSegments << " segments sent, " << sent.acked.size() << " of "
        << kPeerSegments << " of the peer's acknowledged";
    break;
  }
  uint8_t got[kPeerSegments * sizeof payload + 16];
  EXPECT_EQ(s->read(1, got, sizeof got), int(kPeerSegments * sizeof payload));

  // The first acknowledgement finds the receive thread waiting on the socket, and the peer's data
  // wakes it again (then it may take a batch or two before it sleeps once more), as does the end of
  // its longest sleep, a second; before, it took about two batches a cycle.
  const CSession::CycleCounts& counts = s->cycleCounts();
  const uint64_t busy = counts.busyCycles.load(), takes = counts.recvTakesWhileSending.load();
  EXPECT_GE(busy, 20u);
  EXPECT_LE(takes * 4, busy) << takes << " batches taken by the receive thread in " << busy << " busy cycles";
  s->close();
  close(peerFd);
}

}  // namespace
