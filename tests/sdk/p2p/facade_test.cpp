// The SDK facade: asynchronous start reported on the main queue, the text cipher with the fixed
// key, the version; and that closing one session never breaks other cameras' connects.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "platform/dispatch.h"
#include "sdk/p2p/VarnexSDK.h"
#include "sdk/p2p/ZoGetUid.h"
#include "sdk/p2p/ZoP2P.h"
#include "tools/sim/ZoMemoryStack.h"

namespace {

using namespace std::chrono_literals;

// Stands in for a transport and counts starts and broken connects. Its init never reaches the base
// class and simply returns initResult, while connectBreak is counted and then passed on.
class CountingStack : public ZoMemoryStack {
 public:
  using ZoMemoryStack::ZoMemoryStack;
  int init(const char*) override {
    ++inits;
    return initResult;
  }
  int connectBreak(const char* uid) override {
    ++breaks;
    return ZoMemoryStack::connectBreak(uid);
  }
  // The counters are atomic because the asynchronous starts raise them while the test thread polls
  // them.
  std::atomic<int> inits{0};
  std::atomic<int> breaks{0};
  int initResult = 0;
};

// The vector has no lock: results are delivered by the main queue, which the test's own thread
// runs, so writing and reading happen on one thread.
class Results : public VarnexInitCallback {
 public:
  void onInitResult(int result) override { heard.push_back(result); }
  std::vector<int> heard;
};

TEST(Facade, InitAsyncSeedsTheTableAndReportsOnTheMainQueue) {
  // Makes the test's thread the main one, so that the runMainUntil calls below can deliver what
  // was queued for it.
  zo::dispatch::setMainThread();
  CountingStack lkcs(false), native(true);
  lkcs.initResult = -5;
  ZoP2P_SetStack(kZoTransportLkcs, &lkcs);
  ZoP2P_SetStack(kZoTransportNative, &native);
  Results results;
  VarnexSDK::initAsync(&results);
  // Both starts have returned once both counters moved; then the main queue delivers.
  EXPECT_TRUE(zo::dispatch::runMainUntil([&] { return !results.heard.empty(); }, 5s));
  // The condition is never true, so the queue runs for the full 100 ms and a later second report
  // is heard as well.
  zo::dispatch::runMainUntil([] { return false; }, 100ms);
  EXPECT_EQ(lkcs.inits.load(), 1);
  EXPECT_EQ(native.inits.load(), 1);
  ASSERT_FALSE(results.heard.empty());
  // One or two reports are accepted, and the last may come from either stack: 0 from the native
  // one or -5 from the LKCS one.
  EXPECT_LE(results.heard.size(), 2u);
  EXPECT_TRUE(results.heard.back() == 0 || results.heard.back() == -5);
  auto table = ZoGetUid().Read4UserDef();
  ASSERT_TRUE(table);
  EXPECT_EQ(table->size(), 28u);

  // A delegate that implements nothing, and none at all, still start both stacks.
  VarnexInitCallback silent;
  VarnexSDK::initAsync(&silent);
  VarnexSDK::initAsync(nullptr);
  // The first start counted one on both stacks and these two calls add two more, hence three.
  zo::dispatch::runMainUntil([&] { return lkcs.inits >= 3 && native.inits >= 3; }, 5s);
  EXPECT_EQ(native.inits.load(), 3);
  zo::dispatch::runMainUntil([] { return false; }, 100ms);
  // The stacks are locals, so they have to be unregistered before the test returns and destroys
  // them.
  ZoP2P_SetStack(kZoTransportLkcs, nullptr);
  ZoP2P_SetStack(kZoTransportNative, nullptr);
  EXPECT_EQ(VarnexSDK::getSDKVersion(), "1.0.1");
}

TEST(Facade, TextCipherWithTheFixedKey) {
  // The encoded length is that of Base64, four characters for every three bytes begun: 32 bytes
  // make 11 groups and 44 characters, 500 make 167 groups and 668.
  struct Case {
    int length;
    int encodedLength;
  } cases[] = {{15, 20}, {32, 44}, {500, 668}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    // Both directions work in place, so the buffer has to hold the longer encoded text: for 15
    // bytes that is 20 characters plus 4 to spare.
    std::vector<char> buf(size_t((c.length + 2) / 3 * 4 + 4), 0);
    for (int i = 0; i < c.length; ++i) buf[size_t(i)] = char('a' + i % 26);
    std::string plain(buf.data(), size_t(c.length));
    int n = VarnexSDK::ZO_P2P_Encrypt(buf.data(), c.length);
    EXPECT_EQ(n, c.encodedLength);
    if (c.length == 15) {
      EXPECT_EQ(std::string(buf.data(), 20), "YWJjZGVmZ2hpamtsbW5v") << "no whole block: plain Base64";
    }
    int m = VarnexSDK::ZO_P2P_Decrypt(buf.data(), n);
    EXPECT_EQ(m, c.length);
    EXPECT_EQ(std::string(buf.data(), size_t(m)), plain);
  }
  // Data that begin with a start code stay as they are.
  std::vector<unsigned char> nal = {0, 0, 0, 1};
  nal.resize(32, 0x41);
  std::vector<char> b64(64, 0);
  // The Base64 text of the bytes in nal. Decoding still takes place and gives 32 bytes, but the
  // block step is left out.
  std::string text = "AAAAAUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUE=";
  std::memcpy(b64.data(), text.data(), text.size());
  EXPECT_EQ(VarnexSDK::ZO_P2P_Decrypt(b64.data(), int(text.size())), 32);
  EXPECT_EQ(std::memcmp(b64.data(), nal.data(), 32), 0);
}

TEST(Facade, ClosingOneSessionBreaksNoOtherConnect) {
  CountingStack stack(true);
  ZoP2P_SetStack(kZoTransportNative, &stack);
  int h = -1;
  ASSERT_EQ(ZO_P2P_SessionOpenByServer(kZoTransportNative, &h, "TEST-000001-ABCDE", "x"), 0);
  EXPECT_EQ(ZO_P2P_SessionClose(kZoTransportNative, h), 0);
  // Closing must end only its own session; a single connectBreak here would mean the close reached
  // for connects by UID.
  EXPECT_EQ(stack.breaks.load(), 0);
  EXPECT_EQ(stack.liveSessions(), 0);
  ZoP2P_SetStack(kZoTransportNative, nullptr);
}

}  // namespace
