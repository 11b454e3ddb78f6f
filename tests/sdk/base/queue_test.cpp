// Command and frame queues: whole entries in, whole entries out, bounded by the caller's buffer.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "sdk/control/ZoCommandQueue.h"
#include "sdk/control/ZoFrameQueue.h"

namespace {

// Test bytes that depend on seed and position. As 7 is odd, the pattern repeats only after 256
// bytes, so shifted or mixed-up data shows in a comparison.
std::vector<uint8_t> bytes(size_t n, uint8_t seed) {
  std::vector<uint8_t> b(n);
  for (size_t i = 0; i < n; ++i) b[i] = uint8_t(seed + i * 7);
  return b;
}

// Lowest byte first whatever the machine, and without needing an aligned address; getU32 reads it
// back.
void putU32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v), p[1] = uint8_t(v >> 8), p[2] = uint8_t(v >> 16), p[3] = uint8_t(v >> 24);
}
uint32_t getU32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// A frame as it comes from the channel: header (magic, payload length, timestamp, key) + payload.
std::vector<uint8_t> frame(int headerSize, uint32_t magic, size_t payload, uint8_t seed) {
  // The vector starts out zeroed, so the header bytes after the timestamp are zero, in the 36-byte
  // form as well.
  std::vector<uint8_t> f(size_t(headerSize) + payload);
  putU32(f.data(), magic);
  putU32(f.data() + 4, uint32_t(payload));
  putU32(f.data() + 8, 1234);
  auto p = bytes(payload, seed);
  if (payload) std::memcpy(f.data() + headerSize, p.data(), payload);
  return f;
}

TEST(CommandQueue, EntriesComeBackInOrder) {
  ZoCommandQueue q;
  EXPECT_TRUE(q.isEmpty());
  auto a = bytes(100, 1), b = bytes(3, 9);
  ASSERT_EQ(q.addCtrl(0x1001, a.data(), 100), 0);
  // A null payload is legal with length 0: a command without data still takes its place in the
  // order.
  ASSERT_EQ(q.addCtrl(0x4179, nullptr, 0), 0);
  ASSERT_EQ(q.addCtrl(0x2003, b.data(), 3), 0);
  EXPECT_FALSE(q.isEmpty());

  uint8_t buf[5000];
  int32_t cmd = 0, len = -1;
  ASSERT_EQ(q.getLast(&cmd, buf, &len, sizeof buf), 0);
  EXPECT_EQ(cmd, 0x1001);
  ASSERT_EQ(len, 100);
  EXPECT_EQ(0, std::memcmp(buf, a.data(), 100));
  ASSERT_EQ(q.getLast(&cmd, buf, &len, sizeof buf), 0);
  EXPECT_EQ(cmd, 0x4179);
  EXPECT_EQ(len, 0);
  ASSERT_EQ(q.getLast(&cmd, buf, &len, sizeof buf), 0);
  EXPECT_EQ(cmd, 0x2003);
  EXPECT_EQ(len, 3);
  EXPECT_EQ(q.getLast(&cmd, buf, &len, sizeof buf), -1);
  EXPECT_EQ(q.getLast(&cmd, nullptr, &len, 10), -1);
  EXPECT_TRUE(q.isEmpty());
}

TEST(CommandQueue, EntryThatDoesNotFitWholeLeavesQueueUnchanged) {
  ZoCommandQueue q;
  auto big = bytes(20000, 3);
  ASSERT_EQ(q.addCtrl(1, big.data(), 20000), 0);
  // Refusals must leave the stored size as it was; a half-written entry would spoil those behind
  // it.
  uint32_t before = q.dataSize();
  EXPECT_EQ(q.addCtrl(2, big.data(), 20000), -1);
  EXPECT_EQ(q.dataSize(), before);
  EXPECT_EQ(q.addCtrl(3, nullptr, 5), -1);  // no payload
  EXPECT_EQ(q.addCtrl(3, big.data(), -1), -1);
  EXPECT_EQ(q.dataSize(), before);

  // Fill up to the last byte that still wraps legally, and check nothing is ever torn.
  std::vector<uint8_t> buf(20000);
  int32_t cmd, len;
  ASSERT_EQ(q.getLast(&cmd, buf.data(), &len, int32_t(buf.size())), 0);
  ASSERT_EQ(cmd, 1);
  // Lengths vary from 0 to 8999, for example 770 for i = 10 (9770 % 9000), so that entries end and
  // wrap at many different places of the ring.
  for (int i = 0; i < 200; ++i) {
    int32_t n = (i * 977) % 9000;
    auto p = bytes(size_t(n), uint8_t(i));
    // When the new entry does not fit, the oldest is taken and checked until it does. If the queue
    // were empty and still refused, the ASSERT on getLast would end the test instead of looping
    // forever.
    while (q.addCtrl(100 + i, p.data(), n) != 0) {
      ASSERT_EQ(q.getLast(&cmd, buf.data(), &len, int32_t(buf.size())), 0);
      // The command carries the entry's index plus 100, from which its length and bytes can be
      // worked out again.
      ASSERT_EQ(len, ((cmd - 100) * 977) % 9000);
      auto expect = bytes(size_t(len), uint8_t(cmd - 100));
      if (len > 0) {
        ASSERT_EQ(0, std::memcmp(buf.data(), expect.data(), size_t(len)));
      }
    }
  }
}

// An entry too large for the caller is removed all the same, or it would block the queue for good.
// Command and true length are still reported, so the caller can tell what was lost.
TEST(CommandQueue, TakeLargerThanCallersBufferIsDropped) {
  ZoCommandQueue q;
  auto a = bytes(6000, 1), b = bytes(10, 2);
  ASSERT_EQ(q.addCtrl(7, a.data(), 6000), 0);
  ASSERT_EQ(q.addCtrl(8, b.data(), 10), 0);
  // The 16 extra bytes of 0xEE lie behind the stated capacity of 5000 and show a write past it.
  std::vector<uint8_t> buf(5000 + 16, 0xEE);
  int32_t cmd = 0, len = 0;
  EXPECT_EQ(q.getLast(&cmd, buf.data(), &len, 5000), ZoCommandQueue::kDropped);
  EXPECT_EQ(cmd, 7);
  EXPECT_EQ(len, 6000);
  EXPECT_EQ(buf[5000], 0xEE);                             // nothing written past the capacity
  ASSERT_EQ(q.getLast(&cmd, buf.data(), &len, 5000), 0);  // the next entry is intact
  EXPECT_EQ(cmd, 8);
  EXPECT_EQ(0, std::memcmp(buf.data(), b.data(), 10));
}

// The two differ in what comes after: Enpty drops the entries and the queue goes on working, while
// removeAll ends it, and adds and takes then return -1.
TEST(CommandQueue, EmptyAndRemoveAll) {
  ZoCommandQueue q;
  uint8_t p[4] = {1, 2, 3, 4};
  ASSERT_EQ(q.addCtrl(1, p, 4), 0);
  q.Enpty();
  EXPECT_TRUE(q.isEmpty());
  uint8_t buf[8];
  int32_t cmd, len;
  EXPECT_EQ(q.getLast(&cmd, buf, &len, 8), -1);
  ASSERT_EQ(q.addCtrl(2, p, 4), 0);
  q.removeAll();
  EXPECT_EQ(q.addCtrl(3, p, 4), -1);
  EXPECT_EQ(q.getLast(&cmd, buf, &len, 8), -1);
  EXPECT_TRUE(q.isEmpty());
}

// Runs each test for both header forms; the parameter is the header size in bytes, 16 or 36.
class FrameQueueForms : public ::testing::TestWithParam<int> {
 protected:
  int H() const { return GetParam(); }
  // The plain calls belong to the 16-byte header and the _New calls to the 36-byte one. Add and
  // take must use the same form, since the header size decides where the payload begins.
  int add(ZoFrameQueue& q, const uint8_t* f, int32_t n) {
    return H() == 16 ? q.addCtrl(f, n) : q.addCtrl_New(f, n);
  }
  // `h` must have room for the form's whole header, hence the 36-byte arrays in the tests.
  int take(ZoFrameQueue& q, uint8_t* h, uint8_t* buf, int32_t* len, int32_t cap) {
    return H() == 16 ? q.getLast(h, buf, len, cap) : q.getLast_New(h, buf, len, cap);
  }
};

TEST_P(FrameQueueForms, FramesAndMarkersRoundTrip) {
  ZoFrameQueue q(4096);
  auto f1 = frame(H(), 0x46565848, 300, 5);
  auto f2 = frame(H(), 0x46415848, 0, 0);
  ASSERT_EQ(add(q, f1.data(), int32_t(f1.size())), 0);
  // Without data the last argument is the marker value itself, not a length.
  ASSERT_EQ(add(q, nullptr, 0x46000001), 0);  // marker built by the queue
  ASSERT_EQ(add(q, f2.data(), int32_t(f2.size())), 0);
  // A wire header whose magic is a marker is stored header-only, whatever its second word says.
  auto wire = frame(H(), 0x46000000, 0, 0);
  // For an ordinary frame this would announce 77 payload bytes that are not there, and the add
  // would be refused.
  putU32(wire.data() + 4, 77);
  ASSERT_EQ(add(q, wire.data(), H()), 0);
  EXPECT_EQ(q.getNum(), 4);

  uint8_t h[36];
  std::vector<uint8_t> buf(1000);
  int32_t len = -1;
  ASSERT_EQ(take(q, h, buf.data(), &len, 1000), 0);
  EXPECT_EQ(getU32(h), 0x46565848u);
  ASSERT_EQ(len, 300);
  EXPECT_EQ(0, std::memcmp(buf.data(), f1.data() + H(), 300));

  ASSERT_EQ(take(q, h, buf.data(), &len, 1000), 0);
  // The queue writes the marker into the first two header words and zeros into the next two.
  EXPECT_EQ(getU32(h), 0x46000001u);
  EXPECT_EQ(getU32(h + 4), 0x46000001u);
  EXPECT_EQ(getU32(h + 8), 0u);
  EXPECT_EQ(getU32(h + 12), 0u);
  // The length reported is the header's second word. For a marker it does not count bytes in `buf`
  // and is not held against the capacity of 1000, so look at the magic before using it.
  EXPECT_EQ(len, 0x46000001);

  ASSERT_EQ(take(q, h, buf.data(), &len, 1000), 0);
  EXPECT_EQ(getU32(h), 0x46415848u);
  EXPECT_EQ(len, 0);

  ASSERT_EQ(take(q, h, buf.data(), &len, 1000), 0);
  EXPECT_EQ(getU32(h), 0x46000000u);
  EXPECT_EQ(len, 77);

  EXPECT_EQ(take(q, h, buf.data(), &len, 1000), -1);
  EXPECT_EQ(q.getNum(), 0);
  EXPECT_TRUE(q.isEmpty());
}

// Covers adds that store nothing. The result alone does not tell: input shorter than a header
// returns 0, as a stored frame does, and only the count shows that it was ignored.
TEST_P(FrameQueueForms, RefusesWhatDoesNotFitOrDoesNotMatchItsHeader) {
  ZoFrameQueue q(256);
  auto shortFrame = frame(H(), 0x46565848, 0, 0);
  EXPECT_EQ(add(q, shortFrame.data(), H() - 1), 0);  // shorter than a header: ignored
  EXPECT_EQ(q.getNum(), 0);
  EXPECT_TRUE(q.isEmpty());

  auto big = frame(H(), 0x46565848, 300, 1);
  EXPECT_EQ(add(q, big.data(), int32_t(big.size())), -1);  // larger than the ring
  auto lying = frame(H(), 0x46565848, 100, 1);
  // The announced length is checked against the bytes given; otherwise a later take would run into
  // whatever follows in the ring.
  putU32(lying.data() + 4, 5000);  // header announces more than given
  EXPECT_EQ(add(q, lying.data(), int32_t(lying.size())), -1);
  EXPECT_EQ(q.getNum(), 0);
  EXPECT_EQ(q.getSize(), 256);

  // A marker needs a whole header's room.
  auto fill = frame(H(), 0x46565848, size_t(257 - 2 * H()), 2);  // leaves H - 1 bytes free
  ASSERT_EQ(add(q, fill.data(), int32_t(fill.size())), 0);
  // The frame above takes 257 - H bytes of 256. With H = 16 that is 241, leaving 15, one too few
  // for the marker's header.
  EXPECT_EQ(add(q, nullptr, 0x46000002), -1);
  EXPECT_EQ(q.getNum(), 1);
}

TEST_P(FrameQueueForms, PayloadLargerThanCapacityIsDropped) {
  ZoFrameQueue q(8192);
  auto a = frame(H(), 0x46565848, 2000, 1), b = frame(H(), 0x46565848, 10, 2);
  ASSERT_EQ(add(q, a.data(), int32_t(a.size())), 0);
  ASSERT_EQ(add(q, b.data(), int32_t(b.size())), 0);
  uint8_t h[36];
  std::vector<uint8_t> buf(1024 + 8, 0xEE);
  int32_t len = 0;
  EXPECT_EQ(take(q, h, buf.data(), &len, 1024), ZoFrameQueue::kDropped);
  // The true payload size is reported although it was not delivered.
  EXPECT_EQ(len, 2000);
  EXPECT_EQ(buf[1024], 0xEE);
  ASSERT_EQ(take(q, h, buf.data(), &len, 1024), 0);
  EXPECT_EQ(len, 10);
  EXPECT_EQ(0, std::memcmp(buf.data(), b.data() + H(), 10));
  EXPECT_EQ(q.getNum(), 0);
}

// The count must follow the frames, not the bytes, and return to zero both by taking them one by
// one and by Enpty.
TEST_P(FrameQueueForms, CountFollowsAddsTakesAndEmpty) {
  ZoFrameQueue q(65536);
  auto f = frame(H(), 0x46565848, 50, 1);
  for (int i = 0; i < 10; ++i) ASSERT_EQ(add(q, f.data(), int32_t(f.size())), 0);
  EXPECT_EQ(q.getNum(), 10);
  uint8_t h[36];
  uint8_t buf[64];
  int32_t len;
  for (int i = 0; i < 10; ++i) ASSERT_EQ(take(q, h, buf, &len, 64), 0);
  EXPECT_EQ(q.getNum(), 0);
  for (int i = 0; i < 3; ++i) ASSERT_EQ(add(q, f.data(), int32_t(f.size())), 0);
  q.Enpty();
  EXPECT_EQ(q.getNum(), 0);
  EXPECT_TRUE(q.isEmpty());
  q.removeAll();
  // After removeAll the ring takes nothing more, although this same frame fitted before.
  EXPECT_EQ(add(q, f.data(), int32_t(f.size())), -1);
  EXPECT_EQ(take(q, h, buf, &len, 64), -1);
}

INSTANTIATE_TEST_SUITE_P(HeaderForms, FrameQueueForms, ::testing::Values(16, 36));

}  // namespace
