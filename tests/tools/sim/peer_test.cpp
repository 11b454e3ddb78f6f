// The camera peer with a simulated device over the in-memory stack, driven with raw IO-control
// messages after a basic login: faults, refused ids, the sub stream's size, alarm events and a
// restart that closes the session; requests written before the client's close.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "sdk/control/ZoFraming.h"
#include "sdk/tools/Zo_Primitives.h"
#include "tools/sim/ZoCameraPeer.h"
#include "tools/sim/ZoMemoryStack.h"

namespace {

struct Reply {
  uint32_t command = 0;
  int32_t status = 0;
  std::vector<uint8_t> payload;
};

class Peer : public ::testing::Test {
 protected:
  void start(ZoSimDeviceOptions options) {
    options.pass = "pw";
    device_ = std::make_shared<ZoSimDevice>(options);
    config_.uid = "SIMT-000001-ABCDE";
    config_.pass = "pw";
    config_.login = ZoPeerLogin::Basic;
    config_.device = device_;
    config_.subFrames = {{0, 0, 0, 1, 0x65}};
    config_.subWidth = 320;
    config_.subHeight = 180;
    peer_ = std::make_unique<ZoCameraPeer>(stack_, config_, &stats_);
    open();
  }
  void open() {
    client_ = stack_.createSession();
    int dev = ZoMemoryStack::deviceHandleOf(client_);
    if (server_.joinable()) server_.join();
    server_ = std::thread([this, dev] { code_ = peer_->serve(dev, stop_); });
  }
  void TearDown() override {
    stop_ = true;
    if (server_.joinable()) server_.join();
  }
  void send(uint32_t command, const std::vector<uint8_t>& payload) {
    ZoIOCtrlHeader h;
    h.command = command;
    h.length = uint32_t(payload.size());
    std::vector<uint8_t> m(kZoIOCtrlHeaderSize);
    h.encode(m.data());
    m.insert(m.end(), payload.begin(), payload.end());
    ASSERT_GE(stack_.write(client_, 0, m.data(), int(m.size())), 0);
  }
  // The next message on `channel` within `ms`; false when none came.
  bool receive(Reply* r, int channel = 0, uint32_t ms = 3000) {
    uint8_t head[kZoIOCtrlHeaderSize];
    if (!readAll(head, sizeof head, channel, ms)) return false;
    ZoIOCtrlHeader h = ZoIOCtrlHeader::decode(head);
    r->command = h.command;
    r->status = h.status;
    r->payload.assign(h.length, 0);
    return h.length == 0 || readAll(r->payload.data(), h.length, channel, ms);
  }
  bool readAll(uint8_t* dst, size_t n, int channel, uint32_t ms) {
    size_t got = 0;
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (got < n && std::chrono::steady_clock::now() < until) {
      int len = int(n - got);
      int rc = stack_.read(client_, channel, dst + got, &len, 50);
      if (len > 0) got += size_t(len);
      if (rc != 0 && rc != ZoMemoryStack::kTimeOut) return false;
    }
    return got == n;
  }
  Reply ask(uint32_t command, const std::vector<uint8_t>& payload = {}) {
    send(command, payload);
    Reply r;
    EXPECT_TRUE(receive(&r)) << std::hex << command;
    EXPECT_EQ(r.command, command);
    return r;
  }
  void login(const std::string& pass = "pw") {
    std::string text = "admin:" + pass;
    std::vector<char> b(64, 0);
    Zo_Base64EncodeStd(reinterpret_cast<const unsigned char*>(text.data()), b.data(), int(text.size()));
    std::vector<uint8_t> p(4, 0);
    p.insert(p.end(), b.data(), b.data() + std::strlen(b.data()));
    Reply r = ask(0x1000, p);
    ASSERT_EQ(r.status, 0);
  }

  ZoMemoryStack stack_;
  ZoCameraPeerConfig config_;
  ZoCameraPeerStats stats_;
  std::shared_ptr<ZoSimDevice> device_;
  std::unique_ptr<ZoCameraPeer> peer_;
  std::atomic<bool> stop_{false};
  std::thread server_;
  std::atomic<int> code_{0};
  int client_ = 0;
};

TEST_F(Peer, FaultsAndRefusedIds) {
  ZoSimDeviceOptions o;
  o.faults.emplace(0x7110, ZoSimFault{ZoSimFault::Kind::Silent, 0});
  o.faults.emplace(0x7107, ZoSimFault{ZoSimFault::Kind::Size, 20});
  o.faults.emplace(0x7109, ZoSimFault{ZoSimFault::Kind::Status, -2});
  start(o);
  login();
  send(0x7110, std::vector<uint8_t>(76, 0));  // silent: no answer
  Reply r = ask(0x7107);                      // the next answer is the clock's, cut to 20 bytes
  EXPECT_EQ(r.payload.size(), 20u);
  EXPECT_EQ(ask(0x7109).status, -2);
  EXPECT_EQ(ask(0x1234).status, -1);                               // an id no client sends
  EXPECT_EQ(ask(0x7116, std::vector<uint8_t>(13, 0)).status, -1);  // wrong size
  EXPECT_EQ(ask(0x413C).status, 0);
  EXPECT_EQ(device_->counts()[0x7110], 1);
}

// Stream 1 is the main stream; any other number asks for the sub stream.
TEST_F(Peer, SubStreamStartCarriesItsSize) {
  start({});
  login();
  for (uint32_t stream : {1u, 0u, 2u}) {
    std::vector<uint8_t> p(8, 0);
    zoStore32(p.data(), stream);
    Reply r = ask(0x1001, p);
    ASSERT_EQ(r.payload.size(), 16u);
    EXPECT_EQ(zoLoad32(r.payload.data() + 4), stream == 1 ? 640u : 320u) << stream;
    EXPECT_EQ(zoLoad32(r.payload.data() + 8), stream == 1 ? 360u : 180u) << stream;
    EXPECT_EQ(ask(0x1002).status, 0);
  }
}

TEST_F(Peer, AlarmEventsOnChannelFour) {
  start({});
  login();
  device_->raiseAlarm();
  Reply e;
  ASSERT_TRUE(receive(&e, kZoChannelEvent));
  EXPECT_EQ(e.command, 0xF004u);
  device_->raiseAlarm();
  ASSERT_TRUE(receive(&e, kZoChannelEvent));
  EXPECT_EQ(e.command, 0xF004u);
}

// Requests the client wrote just before it closed are still carried out, although the camera is
// busy with the first of them at the close and its replies can no longer go out: a camera reads
// what its transport took in before the close (the PTZ stops of a client that quits).
TEST_F(Peer, RequestsWrittenBeforeTheClientClosedAreCarriedOut) {
  ZoSimDeviceOptions o;
  o.faults.emplace(0x8101, ZoSimFault{ZoSimFault::Kind::Delay, 50});
  start(o);
  login();
  constexpr int kMoves = 4;
  for (int i = 0; i < kMoves; ++i) send(0x8101, std::vector<uint8_t>(16, 0));
  ASSERT_EQ(stack_.forceClose(client_), 0);
  server_.join();  // the session ends once everything written has been read
  EXPECT_EQ(device_->counts()[0x8101], kMoves);
  EXPECT_EQ(peer_->commandCounts()[0x8101], kMoves);
  EXPECT_LT(code_.load(), 0);
  EXPECT_EQ(stack_.liveSessions(), 0);
  int length = 1;
  uint8_t byte = 0;
  EXPECT_EQ(stack_.read(client_, 0, &byte, &length, 0), ZoMemoryStack::kInvalidSession)
      << "the handle is gone";
}

TEST_F(Peer, RestartClosesAndRefusesUntilBack) {
  ZoSimDeviceOptions o;
  o.rebootMs = 300;
  start(o);
  login();
  EXPECT_EQ(ask(0x9101).status, 0);
  server_.join();  // the session ends after the reply
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!device_->up() && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_TRUE(device_->up());
  open();
  login();
}

TEST_F(Peer, PasswordChangeClosesAndTakesTheNewPassword) {
  start({});
  login();
  auto field = [](const std::string& t) {
    std::vector<char> b(64, 0);
    Zo_Base64EncodeStd(reinterpret_cast<const unsigned char*>(t.data()), b.data(), int(t.size()));
    return std::string(b.data());
  };
  std::vector<uint8_t> p(688, 0);
  std::string u = field("admin"), n = field("fresh");
  std::memcpy(&p[0], u.data(), u.size());
  std::memcpy(&p[342], n.data(), n.size());
  EXPECT_EQ(ask(0x4166, p).status, 0);
  server_.join();
  open();
  send(0x1000, {0, 0, 0, 0, 'x'});
  Reply r;
  ASSERT_TRUE(receive(&r));
  EXPECT_EQ(r.status, -1);
  login("fresh");
}

}  // namespace
