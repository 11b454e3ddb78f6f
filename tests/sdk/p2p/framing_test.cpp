// Channel framing over the in-memory stack: requests, replies, frames and downloads, with the
// byte stream cut at awkward points.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <future>
#include <thread>
#include <vector>

#include "sdk/control/ZoFraming.h"
#include "sdk/p2p/ZoP2P.h"
#include "tools/sim/ZoMemoryStack.h"

namespace {

// The announced length is independent of the payload given, so a test can claim more bytes than it
// sends, such as 0xFFFFFFFF with 16 behind it.
std::vector<uint8_t> replyBytes(uint32_t magic, uint32_t length, uint32_t command, int32_t status,
                                uint8_t flag, uint16_t check, const std::vector<uint8_t>& payload) {
  ZoIOCtrlHeader h;
  h.magic = magic;
  h.length = length;
  h.command = command;
  h.status = status;
  h.flag = flag;
  h.check = check;
  std::vector<uint8_t> out(kZoIOCtrlHeaderSize);
  h.encode(out.data());
  out.insert(out.end(), payload.begin(), payload.end());
  return out;
}

// Runs each test against both wire forms; the parameter is true for the native transport and false
// for LKCS. The stack is registered as a plain pointer, so TearDown takes it out before the
// fixture destroys it.
class Framing : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    stack_ = std::make_unique<ZoMemoryStack>(GetParam());
    // Reads on an empty channel return at once instead of waiting, which keeps the tests on a
    // single thread except where readUntilAborted turns waiting on.
    stack_->setWaitForData(false);
    transport_ = GetParam() ? kZoTransportNative : kZoTransportLkcs;
    ZoP2P_SetStack(transport_, stack_.get());
    h_ = stack_->createSession();
    // A handle names the writing end: pending and takeWritten with h_ show what the client wrote,
    // with dev_ what the device sent and nobody has read yet.
    dev_ = ZoMemoryStack::deviceHandleOf(h_);
  }
  void TearDown() override { ZoP2P_SetStack(transport_, nullptr); }
  void deviceSends(int channel, const std::vector<uint8_t>& bytes) {
    stack_->inject(h_, channel, bytes.data(), bytes.size());
  }
  // A frame read on channel 2 of `h` that takes what the device sent and then waits for more,
  // ended by aborts given from then on until it returns.
  int readUntilAborted(int h, std::vector<uint8_t>& buf) {
    // Reader and stopper run side by side. The stopper first waits until the reader has taken
    // everything sent, so that the abort falls at a known point of the stream, and only then
    // starts to abort.
    stack_->setWaitForData(true);
    std::atomic<bool> done{false};
    std::thread stopper([&] {
      // The check of done lets the stopper leave when the read returns early with bytes still on
      // the channel; without it the join below would never end.
      while (!done && stack_->pending(ZoMemoryStack::deviceHandleOf(h), 2) > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      // Aborts are repeated because a read clears an earlier one when it starts. With nothing
      // pending at the outset, a single abort could come too soon and be lost.
      while (!done) {
        ZO_P2P_AbortRead(transport_, h);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    });
    int r = ZO_P2P_ReadFrame(transport_, h, 2, buf.data(), int(buf.size()), 20);
    // Has to be set before the join, since it is what ends the stopper's loops.
    done = true;
    stopper.join();
    stack_->setWaitForData(false);
    return r;
  }
  int readReply(uint32_t* cmd, std::vector<uint8_t>& buf, int* flag, uint16_t* check, int ch = 0) {
    return ZO_P2P_Cmd_ReadResponse(transport_, h_, ch, cmd, buf.data(), flag, check, int(buf.size()), 0);
  }

  std::unique_ptr<ZoMemoryStack> stack_;
  int transport_ = 0;
  int h_ = 0, dev_ = 0;
};

TEST_P(Framing, RequestSizesAndChannel) {
  // One byte longer than the limit, so that the refused request also points at real memory.
  std::vector<uint8_t> payload(10241, 0xAB);
  EXPECT_EQ(ZO_P2P_Cmd_Request(transport_, h_, 0, 0x1001, payload.data(), 10240), 0);
  // The 24-byte header and 10240 bytes of payload make 10264.
  EXPECT_EQ(stack_->takeWritten(h_, 0).size(), 10264u);
  EXPECT_EQ(ZO_P2P_Cmd_Request(transport_, h_, 0, 0x1001, payload.data(), 10241), -1);
  EXPECT_EQ(ZO_P2P_Cmd_Request(transport_, h_, 1, 0x1001, payload.data(), 4), -1);
  // A refused request must write nothing at all; a lone header on the channel would throw the
  // device out of step.
  EXPECT_EQ(stack_->pending(h_, 0) + stack_->pending(h_, 1), 0u);
}

TEST_P(Framing, RequestHeaderGoldenBytes) {
  ASSERT_EQ(ZO_P2P_Cmd_Request(transport_, h_, 0, 0x4117, nullptr, 0), 0);
  std::vector<uint8_t> plain = stack_->takeWritten(h_, 0);
  // Multi-byte fields are little-endian: command 0x4117 stands at offset 8 as 0x17, 0x41.
  const std::vector<uint8_t> expectPlain = {0x99, 0x99, 0x99, 0x99, 0, 0, 0, 0, 0x17, 0x41, 0, 0,
                                            0,    0,    0,    0,    0, 0, 0, 0, 0,    0,    0, 0};
  EXPECT_EQ(plain, expectPlain);

  const uint8_t p[2] = {1, 2};
  ASSERT_EQ(ZO_P2P_Cmd_RequestNewExt(transport_, h_, 0, 0x1000, p, 2, 0x1234, 0xA1B2C3D4), 0);
  std::vector<uint8_t> ext = stack_->takeWritten(h_, 0);
  ASSERT_EQ(ext.size(), 26u);
  if (GetParam()) {
    // The native form puts flag 10 at offset 16, the check 0x1234 at 17 as 0x34, 0x12, and the
    // extra value at 20 to 23, lowest byte first. Offset 19 stays zero.
    const std::vector<uint8_t> head = {0x99, 0x99, 0x99, 0x99, 2,  0,    0,    0, 0x00, 0x10, 0,    0,
                                       0,    0,    0,    0,    10, 0x34, 0x12, 0, 0xD4, 0xC3, 0xB2, 0xA1};
    EXPECT_EQ(std::vector<uint8_t>(ext.begin(), ext.begin() + 24), head);
  } else {
    // The LKCS form never carries flag, check or extra value.
    for (int i = 16; i < 24; ++i) EXPECT_EQ(ext[size_t(i)], 0) << i;
  }
}

TEST_P(Framing, ReplyAssembledFromPieces) {
  // Pieces of 1, 3, 7, 2 and 5 bytes make 18, fewer than the 24 of the header, so the header
  // itself has to be put together from several reads.
  stack_->setReadPlan({1, 3, 7, 2, 5});
  deviceSends(0, replyBytes(kZoIOCtrlMagic, 5, 0x4179, 0, 0, 0, {1, 2, 3, 4, 5}));
  std::vector<uint8_t> buf(10240, 0xEE);
  uint32_t cmd = 0;
  int flag = -1;
  // A value the device did not send, so that any write to check would show.
  uint16_t check = 0x5555;
  EXPECT_EQ(readReply(&cmd, buf, &flag, &check), 5);
  EXPECT_EQ(cmd, 0x4179u);
  EXPECT_EQ(flag, 0);
  EXPECT_EQ(check, 0x5555) << "flag 0 leaves the caller's check value";
  EXPECT_EQ(std::vector<uint8_t>(buf.begin(), buf.begin() + 5), (std::vector<uint8_t>{1, 2, 3, 4, 5}));
}

// One reply header and what the reader must make of it: the returned value, and whether the
// caller's buffer is wiped.
struct ReplyCase {
  const char* name;
  uint32_t magic;
  uint32_t length;
  int32_t status;
  uint8_t flag;
  int expect;
  bool bufferCleared;
};

TEST_P(Framing, ReplyOutcomes) {
  const ReplyCase cases[] = {
      {"status -2", kZoIOCtrlMagic, 4, -2, 0, kZoErrUnsupported, true},
      {"status -7", kZoIOCtrlMagic, 4, -7, 0, kZoErrReply, true},
      {"status 0, empty", kZoIOCtrlMagic, 0, 0, 0, 0, false},
      {"one bit off the magic", 0x99999998u, 4, 0, 0, kZoErrBadMagic, true},
      {"10240 bytes", kZoIOCtrlMagic, 10240, 0, 0, 10240, false},
      {"10241 bytes is a framing error", kZoIOCtrlMagic, 10241, 0, 0, kZoErrReplyTooLong, true},
      {"0xFFFFFFFF bytes", kZoIOCtrlMagic, 0xFFFFFFFFu, 0, 0, kZoErrReplyTooLong, true},
      {"extended flag", kZoIOCtrlMagic, 2, 0, 10, 2, false},
  };
  for (const ReplyCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case gets a new stack, because a refused reply can leave its payload on the channel,
    // where the next case would read it as a header. The assignment destroys the registered stack,
    // so the new one is registered before anything is read.
    stack_ = std::make_unique<ZoMemoryStack>(GetParam());
    stack_->setWaitForData(false);
    ZoP2P_SetStack(transport_, stack_.get());
    h_ = stack_->createSession();
    // For the overlong lengths only 16 bytes are sent, so the reader has to refuse on the header
    // alone and not wait for the announced payload.
    std::vector<uint8_t> payload(c.length <= 10240 ? c.length : 16, 0x11);
    deviceSends(0, replyBytes(c.magic, c.length, 0x1000, c.status, c.flag, 0xBEEF, payload));
    std::vector<uint8_t> buf(10240, 0xEE);
    uint32_t cmd = 0;
    int flag = -1;
    uint16_t check = 7;
    EXPECT_EQ(readReply(&cmd, buf, &flag, &check), c.expect);
    EXPECT_EQ(cmd, 0x1000u) << "the command id is stored before the header is judged";
    // The device sends 0xBEEF every time, but the caller gets it only with flag 10; otherwise the
    // 7 stays.
    EXPECT_EQ(check, c.flag == 10 ? 0xBEEF : 7);
    if (c.bufferCleared) {
      // The whole 10240 bytes are wiped, not just the announced length, so nothing of the old 0xEE
      // filling remains.
      EXPECT_EQ(buf, std::vector<uint8_t>(10240, 0));
    }
    if (c.expect == 0) {
      EXPECT_EQ(buf[0], 0xEE) << "an empty reply leaves the buffer untouched";
    }
  }
}

TEST_P(Framing, ReplyChannelsAndNothingReady) {
  std::vector<uint8_t> buf(10240);
  uint32_t cmd = 0;
  int flag = 0;
  uint16_t check = 0;
  // An empty channel gives kZoErrNothing, distinct from the 0 of a reply without payload, while
  // channel 2 is refused as a reply channel.
  EXPECT_EQ(readReply(&cmd, buf, &flag, &check, 0), kZoErrNothing);
  EXPECT_EQ(readReply(&cmd, buf, &flag, &check, 2), kZoErrBadChannel);
  // The alarm log on channel 1 may be longer than an ordinary reply.
  std::vector<uint8_t> log(20000, 0x42);
  deviceSends(1, replyBytes(kZoIOCtrlMagic, 20000, 0x4174, 0, 0, 0, log));
  // The capacity is 262176 less the 24 header bytes, 262152; the same 20000 bytes would be over
  // the 10240 allowed on channel 0.
  std::vector<uint8_t> big(262176 - 24);
  EXPECT_EQ(readReply(&cmd, big, &flag, &check, 1), 20000);
  EXPECT_EQ(big[19999], 0x42);
}

// Only the magic and length, the first eight bytes, are filled in; the rest of the header is zero.
// The header size is a parameter because the readers differ: 16 bytes for ReadFrame, 36 for
// ReadFrame_New and 12 for ReadDownLoad.
std::vector<uint8_t> frameBytes(uint32_t magic, uint32_t length, size_t headerSize,
                                const std::vector<uint8_t>& payload) {
  std::vector<uint8_t> out(headerSize, 0);
  zoStore32(out.data(), magic);
  zoStore32(out.data() + 4, length);
  out.insert(out.end(), payload.begin(), payload.end());
  return out;
}

TEST_P(Framing, FramesMarkersAndLimits) {
  std::vector<uint8_t> buf(1000);
  EXPECT_EQ(ZO_P2P_ReadFrame(transport_, h_, 2, buf.data(), 1000, 0), 0) << "empty channel";

  deviceSends(2, frameBytes(kZoFrameMarker2, 0, 16, {}));
  deviceSends(2, frameBytes(kZoFrameMagicVideo, 3, 16, {7, 8, 9}));
  // A marker is reported by a value of its own instead of a size, and only its header is consumed,
  // so the next read starts exactly at the video frame.
  EXPECT_EQ(ZO_P2P_ReadFrame(transport_, h_, 2, buf.data(), 1000, 0), 1174405122);
  // The result counts the header too, 16 + 3 = 19, and the header stays in the buffer, so the last
  // payload byte is at index 18.
  EXPECT_EQ(ZO_P2P_ReadFrame(transport_, h_, 2, buf.data(), 1000, 0), 19);
  EXPECT_EQ(buf[18], 9);

  // Too long for the buffer: refused, payload left on the channel.
  deviceSends(2, frameBytes(kZoFrameMagicVideo, 985, 16, std::vector<uint8_t>(985, 1)));
  // 16 + 985 = 1001, one byte more than the buffer holds. The header has been consumed by then,
  // which is why 985 bytes are left and not 1001.
  EXPECT_EQ(ZO_P2P_ReadFrame(transport_, h_, 2, buf.data(), 1000, 0), kZoErrBadFrame);
  EXPECT_EQ(stack_->pending(dev_, 2), 985u);
  stack_->takeWritten(dev_, 2);

  deviceSends(3, frameBytes(0x12345678, 0, 36, {}));
  EXPECT_EQ(ZO_P2P_ReadFrame_New(transport_, h_, 3, buf.data(), 1000, 0), kZoErrBadFrame);

  deviceSends(5, frameBytes(kZoDownloadMagic, 4, 12, {1, 2, 3, 4}));
  EXPECT_EQ(ZO_P2P_ReadDownLoad(transport_, h_, 5, buf.data(), 1000, 0), 16);
  // A frame magic that ReadFrame accepts is still refused by the download reader, which takes only
  // its own.
  deviceSends(5, frameBytes(kZoFrameMagicVideo, 4, 12, {1, 2, 3, 4}));
  EXPECT_EQ(ZO_P2P_ReadDownLoad(transport_, h_, 5, buf.data(), 1000, 0), kZoErrBadFrame);
}

TEST_P(Framing, AbortEndsAPayloadReadAndIsClearedByTheNextRead) {
  std::vector<uint8_t> buf(100000);
  // Header and part of the payload: the reader waits for the rest until it is aborted.
  deviceSends(2, frameBytes(kZoFrameMagicVideo, 50000, 16, std::vector<uint8_t>(20000, 3)));
  // Only 20000 of the announced 50000 bytes ever come, so nothing but the abort can end this read.
  EXPECT_EQ(readUntilAborted(h_, buf), kZoErrAborted);
  // The flag is cleared by the next read: a fresh session's frame is read whole.
  int h2 = stack_->createSession();
  std::vector<uint8_t> f = frameBytes(kZoFrameMagicAudio, 2, 16, {5, 6});
  stack_->inject(h2, 2, f.data(), f.size());
  // Given before the read begins, this abort must not stop it: the whole 18-byte frame is
  // expected.
  ZO_P2P_AbortRead(transport_, h2);
  EXPECT_EQ(ZO_P2P_ReadFrame(transport_, h2, 2, buf.data(), 1000, 0), 18);
  ZO_P2P_AbortRead(transport_, 200);  // no flag: nothing happens
}

// A reader stopped part way through a frame, or a drain that read part of one, leaves the stream
// inside that frame; the rest comes later. The next frame read passes over it to the next whole
// frame. Bytes before a frame where no reader left off are a broken stream, refused as before.
TEST_P(Framing, TheRestOfACutFrameIsPassedOver) {
  enum class Cut { Abort, Drain, None };
  // The first part of a 3000-byte frame is sent and cut off as the case says, then the rest
  // follows with a whole frame behind it.
  struct Case {
    const char* name;
    Cut cut;
    size_t headerBytes;  // of the cut frame's header, before the cut (its payload is 3000 bytes)
    size_t payloadBytes;
    int expected;  // of the read after the rest of the cut frame and a whole frame came
  };
  // A header cut at 7 bytes has the magic and three of the four length bytes, one cut at 5 only
  // the first length byte. The reader has to complete the length from later bytes before it knows
  // how much to pass over.
  const Case cases[] = {
      {"aborted in the payload", Cut::Abort, 16, 1000, 18},
      {"aborted in the header", Cut::Abort, 7, 0, 18},
      {"drained part of a payload", Cut::Drain, 16, 1000, 18},
      {"drained part of a header", Cut::Drain, 5, 0, 18},
      {"stray bytes, nothing cut", Cut::None, 16, 1000, kZoErrBadFrame},
  };
  std::vector<uint8_t> buf(10000);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new session per case gives an empty channel and no memory of an earlier cut.
    int h = stack_->createSession();
    std::vector<uint8_t> cutFrame =
        frameBytes(kZoFrameMagicVideo, 3000, 16, std::vector<uint8_t>(3000, 0x5A));
    // With 16 header and 1000 payload bytes taken, the rest is 2000 bytes of the cut frame,
    // followed by the 18 of the whole one.
    const size_t before = c.headerBytes + c.payloadBytes;
    std::vector<uint8_t> head(cutFrame.begin(), cutFrame.begin() + long(before));
    std::vector<uint8_t> rest(cutFrame.begin() + long(before), cutFrame.end());
    if (c.cut == Cut::Abort) {
      stack_->inject(h, 2, head.data(), head.size());
      EXPECT_EQ(readUntilAborted(h, buf), kZoErrAborted);
    } else if (c.cut == Cut::Drain) {
      stack_->inject(h, 2, head.data(), head.size());
      // The drain takes what is pending, here part of a frame, so the channel is left in the
      // middle of it just as after an abort.
      EXPECT_EQ(ZO_P2P_StartChannel(transport_, h, 2, 1), 0);
    }
    std::vector<uint8_t> whole = frameBytes(kZoFrameMagicAudio, 2, 16, {5, 6});
    rest.insert(rest.end(), whole.begin(), whole.end());
    stack_->inject(h, 2, rest.data(), rest.size());
    // In the last case the first part was never sent, so the read meets 0x5A bytes where a magic
    // should be and no cut explains them.
    EXPECT_EQ(ZO_P2P_ReadFrame(transport_, h, 2, buf.data(), int(buf.size()), 0), c.expected);
    if (c.expected > 0) {
      EXPECT_EQ(buf[17], 6);
    }
  }
}

TEST_P(Framing, WriteFrameWindowAndDrain) {
  std::vector<uint8_t> big(70000, 9);
  EXPECT_EQ(ZO_P2P_WriteFrame(transport_, h_, 1, big.data(), 70000), 0);
  EXPECT_EQ(stack_->takeWritten(h_, 1).size(), 70000u);
  EXPECT_EQ(ZO_P2P_WriteFrame(transport_, h_, 1, big.data(), 0), 0);
  // These bytes form no valid frame; the drain must empty the channel without looking at what it
  // holds.
  deviceSends(2, std::vector<uint8_t>(3000, 1));
  EXPECT_EQ(ZO_P2P_StartChannel(transport_, h_, 2, 5), 0);
  EXPECT_EQ(stack_->pending(dev_, 2), 0u);
}

INSTANTIATE_TEST_SUITE_P(BothForms, Framing, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Native" : "Lkcs"; });

// A camera that never stops sending on the live channel: every read of it brings bytes, a few
// milliseconds after it was asked, until `sending` is cleared.
class EndlessLiveStack : public ZoMemoryStack {
 public:
  using ZoMemoryStack::ZoMemoryStack;
  std::atomic<bool> sending{true};
  std::atomic<int> busyReads{0};
  int read(int handle, int channel, uint8_t* buffer, int* length, uint32_t timeoutMs) override {
    // Other channels, and this one once sending is cleared, fall back to the in-memory stack.
    if (channel != 2 || !sending) return ZoMemoryStack::read(handle, channel, buffer, length, timeoutMs);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    *length = std::min(*length, 64);
    std::memset(buffer, 0x5A, size_t(*length));
    ++busyReads;
    // The result is kTimeOut although up to 64 bytes were delivered, so only *length tells the
    // caller that something came.
    return kTimeOut;
  }
};

TEST(Drain, EndsWhileTheChannelNeverFallsQuiet) {
  for (bool native : {true, false}) {
    SCOPED_TRACE(native ? "native form" : "LKCS form");
    EndlessLiveStack stack(native);
    int transport = native ? kZoTransportNative : kZoTransportLkcs;
    ZoP2P_SetStack(transport, &stack);
    int h = stack.createSession();
    // The drain runs on another thread so that the test can stop waiting after 20 seconds and
    // report a failure instead of hanging.
    auto drain = std::async(std::launch::async, [&] { return ZO_P2P_StartChannel(transport, h, 2, 5); });
    bool returned = drain.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    stack.sending = false;  // a drain that would never end falls quiet now, so the test can go on
    EXPECT_TRUE(returned) << "the drain never ended";
    EXPECT_EQ(drain.get(), 0);
    EXPECT_GT(stack.busyReads.load(), 0) << "the drain read what came";
    // The stack dies at the end of this loop pass, so it is unregistered first.
    ZoP2P_SetStack(transport, nullptr);
  }
}

// A transport number without a stack behind it gives 0, not an error. After an open, 0 alone
// therefore does not mean there is a session; the handle stays -1.
TEST(Dispatch, UnknownTransportDoesNothing) {
  int handle = -1;
  EXPECT_EQ(ZO_P2P_Init(2, "x"), 0);
  EXPECT_EQ(ZO_P2P_SessionOpenByServer(2, &handle, "AAAA-000001-ABCDE", "x"), 0);
  EXPECT_EQ(handle, -1);
  EXPECT_EQ(ZO_P2P_Cmd_Request(7, 0, 0, 1, nullptr, 0), 0);
}

TEST(ConnectMode, AddressRules) {
  struct Case {
    int relay;
    const char* ip;
    int native;
  } cases[] = {{0, "172.31.255.1", 2}, {0, "172.32.0.1", 0},  {1, "8.8.8.8", 1},  {0, "10.1.2.3", 2},
               {0, "192.168.9.9", 2},  {0, "169.254.1.1", 2}, {0, "127.0.0.1", 0}};
  for (const Case& c : cases) {
    in_addr a;
    inet_pton(AF_INET, c.ip, &a);
    EXPECT_EQ(ZoP2P_NativeConnectMode(c.relay, ntohl(a.s_addr)), c.native) << c.ip;
  }
  // LKCS: an unremapped port counts as local only when the peer's address is private too.
  EXPECT_EQ(ZoP2P_LkcsConnectMode(0, 4000, 4000, 0xC0A80001), 2);
  EXPECT_EQ(ZoP2P_LkcsConnectMode(0, 4000, 4000, 0x08080808), 0);
  // The relay flag comes first: even a private address with equal ports gives 1.
  EXPECT_EQ(ZoP2P_LkcsConnectMode(1, 4000, 4000, 0xC0A80001), 1);
}

TEST(ConnectMode, IPv4Text) {
  // The result is 0 for a valid address and -1 otherwise, so it must not be used as a truth value.
  EXPECT_EQ(ZO_NT_P2P_IsIPv4Text("192.168.1.1"), 0);
  EXPECT_EQ(ZO_NT_P2P_IsIPv4Text("256.1.1.1"), -1);
  EXPECT_EQ(ZO_NT_P2P_IsIPv4Text("1.2.3"), -1);
  EXPECT_EQ(ZO_NT_P2P_IsIPv4Text("1,2.3.4"), -1);
}

}  // namespace
