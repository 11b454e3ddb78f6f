// The camera's reply chain as one script of read results: what reaches the delegates from channel
// 0 (replies) and channel 4 (device events), the gathering of multi-part transparent replies, and
// the capability bitmap a short (32-byte) reply leaves. No session exists: nothing goes out.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "sdk/control/ZoCamera.h"
#include "sdk/control/ZoCameraImpl.h"
#include "sdk/control/ZoFraming.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct Delivered {
  int type, size, status;
  Bytes data;
  bool operator==(const Delivered& o) const {
    return type == o.type && size == o.size && status == o.status && data == o.data;
  }
};

class Recorder : public CameraIOSessionProtocol {
 public:
  void receiveIOCtrl(ZoCamera*, int type, const uint8_t* data, int size, int status) override {
    delivered.push_back({type, size, status, data && size > 0 ? Bytes(data, data + size) : Bytes()});
  }
  std::vector<Delivered> delivered;
};

// A transparent-data part: u32 kind (115 more to come, 101 the last), u16 length, 2 spare bytes,
// the data.
Bytes part(uint32_t kind, const std::string& text, int lengthField = -1) {
  Bytes b(8 + text.size(), 0);
  std::memcpy(b.data(), &kind, 4);
  const uint16_t n = uint16_t(lengthField < 0 ? int(text.size()) : lengthField);
  std::memcpy(b.data() + 4, &n, 2);
  std::memcpy(b.data() + 8, text.data(), text.size());
  return b;
}

Bytes bytesOf(const std::string& s) { return Bytes(s.begin(), s.end()); }

constexpr int kPlain = 0x0777;  // a command no reply handler takes
constexpr int kEvent = 0x2222;

TEST(ReplyChain, WhatReachesTheDelegates) {
  struct Step {
    const char* name;
    int channel;  // 0 reply, 4 event
    int state;    // the camera's connection state at the read
    int command, result;
    Bytes payload;
    std::vector<Delivered> expect;  // what the delegates get from this read
  } steps[] = {
      {"refused (-1000) and not taken: to the delegates as -1000, status -1",
       0,
       4,
       kPlain,
       kZoErrReply,
       {},
       {{kPlain, kZoErrReply, -1, {}}}},
      {"not supported (-1005): to nobody", 0, 4, kPlain, kZoErrUnsupported, {}, {}},
      {"a reply", 0, 4, kPlain, 3, bytesOf("xyz"), {{kPlain, 3, 0, bytesOf("xyz")}}},
      {"nothing waiting (-1003)", 0, 4, 0, kZoErrNothing, {}, {}},
      {"transparent first part: gathered, nothing yet", 0, 4, kCmdTransparent, 11, part(115, "abc"), {}},
      {"transparent last part: the gathered whole",
       0,
       4,
       kCmdTransparent,
       10,
       part(101, "de"),
       {{kCmdTransparent, 5, 0, bytesOf("abcde")}}},
      {"transparent part whose length lies: dropped", 0, 4, kCmdTransparent, 10, part(101, "de", 200), {}},
      {"after a dropped part the next starts afresh",
       0,
       4,
       kCmdTransparent,
       9,
       part(101, "f"),
       {{kCmdTransparent, 1, 0, bytesOf("f")}}},
      {"event while logged in", 4, 4, kEvent, 4, bytesOf("evnt"), {{kEvent, 4, 0, bytesOf("evnt")}}},
      {"event while connecting: read and dropped", 4, 1, kEvent, 4, bytesOf("evnt"), {}},
      {"empty event", 4, 4, kEvent, 0, {}, {}},
      {"no event waiting", 4, 4, 0, kZoErrNothing, {}, {}},
  };
  ZoCamera camera("TEST-000001-ABCDE", "admin", "123");
  Recorder recorder;
  camera.registerIOSessionDelegate(&recorder);
  ZoCamera::Impl& d = ZoCameraTestAccess::impl(camera);
  d.loginEXT = 0;
  std::vector<uint8_t> buffer(kZoIOCtrlMaxPayload);
  for (const Step& s : steps) {
    d.connectState = s.state;
    std::fill(buffer.begin(), buffer.end(), 0);
    std::copy(s.payload.begin(), s.payload.end(), buffer.begin());
    recorder.delivered.clear();
    const bool going = s.channel == 0 ? d.processReply(uint32_t(s.command), s.result, 0, 0, buffer.data())
                                      : d.processEvent(uint32_t(s.command), s.result, buffer.data());
    EXPECT_TRUE(going) << s.name;
    EXPECT_EQ(recorder.delivered, s.expect) << s.name;
  }
  camera.unregisterIOSessionDelegate(&recorder);
  camera.delete_camera();
}

// The capability bitmap: a 32-byte reply (or any other size from 32 bytes on) stands for the first
// 32 bytes of the bitmap (the rest clear), a full one for all of it; a reply shorter than 32 bytes
// offers nothing, not even the bits it holds. The reply reaches the delegates in every case.
TEST(ReplyChain, CapabilityReplies) {
  struct Case {
    const char* name;
    size_t size;
    int setByte;  // the one byte of the reply with its lowest bit set
    int command;  // the id that bit stands for
    bool offered;
  } cases[] = {
      {"32 bytes, bit of byte 1", 32, 1, 0x3109, true},
      {"256 bytes, bit of byte 1", 256, 1, 0x3109, true},
      {"32 bytes, byte 0 clear", 32, 1, 0x1001, false},
      {"40 bytes, bit of byte 1", 40, 1, 0x3109, true},
      {"16 bytes, bit of byte 1", 16, 1, 0x3109, false},
      {"31 bytes, bit of byte 1", 31, 1, 0x3109, false},
      {"empty", 0, 1, 0x3109, false},
  };
  for (const Case& c : cases) {
    ZoCamera camera("TEST-000001-ABCDE", "admin", "123");
    Recorder recorder;
    camera.registerIOSessionDelegate(&recorder);
    ZoCamera::Impl& d = ZoCameraTestAccess::impl(camera);
    d.loginEXT = 0;
    d.connectState = 4;
    EXPECT_FALSE(camera.getCommandFunction(c.command)) << c.name << ": offered before any reply";
    std::vector<uint8_t> buffer(kZoIOCtrlMaxPayload, 0);
    buffer[size_t(c.setByte)] = 1;
    EXPECT_TRUE(d.processReply(kCmdCapabilities, int(c.size), 0, 0, buffer.data())) << c.name;
    EXPECT_EQ(camera.getCommandFunction(c.command), c.offered) << c.name;
    ASSERT_EQ(recorder.delivered.size(), 1u) << c.name;
    EXPECT_EQ(recorder.delivered[0].type, kCmdCapabilities);
    EXPECT_EQ(recorder.delivered[0].size, int(c.size));
    camera.unregisterIOSessionDelegate(&recorder);
    camera.delete_camera();
  }
}

}  // namespace
