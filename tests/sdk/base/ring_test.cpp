// The ring buffer's exact accept/refuse rules.
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <random>
#include <vector>

#include "sdk/control/ZoRingBuffer.h"

namespace {

// Owns one ring for a test: the constructor creates it, the destructor destroys it, and write()
// and read() pass throwaway buffers so that a test can check return codes and positions alone.
// Tests that care about the bytes call the RingBuffer functions on rb directly.
struct Ring {
  explicit Ring(uint32_t size) { EXPECT_EQ(RingBuffer_Create(&rb, size), 0); }
  ~Ring() { RingBuffer_Destroy(rb); }
  int write(uint32_t n, uint8_t fill = 0xAB) {
    std::vector<uint8_t> b(n, fill);
    return RingBuffer_Write(rb, b.data(), n);
  }
  int read(uint32_t n) {
    std::vector<uint8_t> b(n);
    return RingBuffer_Read(rb, b.data(), n);
  }
  // Positions are offsets from start and run from 0 to size inclusive; an offset equal to size
  // means the pointer rests at end and has not wrapped.
  size_t w() const { return size_t(rb->write - rb->start); }
  size_t r() const { return size_t(rb->read - rb->start); }
  RingBuffer* rb = nullptr;
};

TEST(RingBuffer, CreateRefusesZeroAndNullArguments) {
  // Starts as a non-null value so that the nullptr check below proves the failed create overwrote
  // it.
  RingBuffer* rb = reinterpret_cast<RingBuffer*>(1);
  EXPECT_EQ(RingBuffer_Create(&rb, 0), -1);
  EXPECT_EQ(rb, nullptr);
  EXPECT_EQ(RingBuffer_Destroy(nullptr), -1);
  EXPECT_EQ(RingBuffer_Clear(nullptr), -1);
  uint8_t b[4];
  EXPECT_EQ(RingBuffer_Read(nullptr, b, 4), -1);
  EXPECT_EQ(RingBuffer_Write(nullptr, b, 4), -1);
  EXPECT_EQ(RingBuffer_FreeSpace(nullptr), uint32_t(-1));
  EXPECT_EQ(RingBuffer_DataSize(nullptr), uint32_t(-1));
  // A valid ring, so the two -1 results below come from the zero length alone.
  Ring ring(16);
  EXPECT_EQ(RingBuffer_Read(ring.rb, b, 0), -1);
  EXPECT_EQ(RingBuffer_Write(ring.rb, b, 0), -1);
}

TEST(RingBuffer, FullFromStartToEnd) {
  Ring ring(16);
  EXPECT_EQ(ring.write(16), 0);
  EXPECT_EQ(ring.r(), 0u);
  // Were write moved back to start here, it would equal read, which is how an empty ring looks.
  EXPECT_EQ(ring.w(), 16u);  // write at end
  EXPECT_EQ(RingBuffer_DataSize(ring.rb), 16u);
  EXPECT_EQ(RingBuffer_FreeSpace(ring.rb), 0u);
  EXPECT_EQ(ring.write(1), kRingNoRoom);
  EXPECT_EQ(RingBuffer_DataSize(ring.rb), 16u);
}

TEST(RingBuffer, WrapsAfterReadingAFullRing) {
  Ring ring(16);
  ASSERT_EQ(ring.write(16), 0);
  ASSERT_EQ(ring.read(16), 0);
  EXPECT_EQ(ring.r(), 16u);  // read == write == end
  EXPECT_EQ(RingBuffer_DataSize(ring.rb), 0u);
  // No room is left before end, but 5 is less than the 16 free bytes, so the write goes to start
  // and leaves write at 5.
  EXPECT_EQ(ring.write(5, 0x11), 0);
  EXPECT_EQ(ring.w(), 5u);
  EXPECT_EQ(RingBuffer_DataSize(ring.rb), 5u);
  uint8_t out[5];
  EXPECT_EQ(RingBuffer_Read(ring.rb, out, 5), 0);
  EXPECT_EQ(out[0], 0x11);
  EXPECT_EQ(out[4], 0x11);
}

TEST(RingBuffer, WrappedWriteMustStopShortOfRead) {
  // 10 bytes stored from start + 5, write at start + 15.
  auto setUp = [](Ring& ring) {
    ASSERT_EQ(ring.write(5), 0);
    ASSERT_EQ(ring.read(5), 0);
    ASSERT_EQ(ring.write(10), 0);
    ASSERT_EQ(ring.r(), 5u);
    ASSERT_EQ(ring.w(), 15u);
  };
  {
    Ring ring(16);
    setUp(ring);
    EXPECT_EQ(RingBuffer_FreeSpace(ring.rb), 6u);
    // One byte fits before end and five after the wrap, so write would land on 5, equal to read,
    // and the full ring would look empty.
    EXPECT_EQ(ring.write(6), kRingNoRoom);  // would end exactly at read
    EXPECT_EQ(ring.w(), 15u);
    EXPECT_EQ(RingBuffer_DataSize(ring.rb), 10u);
  }
  {
    Ring ring(16);
    setUp(ring);
    // One byte less is accepted: one goes at 15, four at 0 to 3, and write stops at 4, just short
    // of read.
    EXPECT_EQ(ring.write(5), 0);
    EXPECT_EQ(ring.w(), 4u);
    EXPECT_EQ(RingBuffer_DataSize(ring.rb), 15u);
  }
}

TEST(RingBuffer, ShortReadsTakeNothing) {
  Ring ring(16);
  EXPECT_EQ(ring.read(4), kRingNoData);  // empty
  EXPECT_EQ(ring.r(), 0u);
  ASSERT_EQ(ring.write(3), 0);
  EXPECT_EQ(ring.read(4), kRingNoData);  // more than stored
  EXPECT_EQ(RingBuffer_DataSize(ring.rb), 3u);
  // Also when the stored bytes wrap.
  ASSERT_EQ(ring.read(3), 0);
  ASSERT_EQ(ring.write(10), 0);  // 3..13
  ASSERT_EQ(ring.read(10), 0);
  ASSERT_EQ(ring.write(6), 0);  // 13..16, 0..3
  EXPECT_EQ(ring.read(7), kRingNoData);
  // Still 6: the refused read did not take the part stored before the wrap.
  EXPECT_EQ(RingBuffer_DataSize(ring.rb), 6u);
  EXPECT_EQ(ring.read(6), 0);
}

TEST(RingBuffer, ClearKeepsPositionsEqual) {
  Ring ring(16);
  ASSERT_EQ(ring.write(7), 0);
  ASSERT_EQ(ring.read(2), 0);
  EXPECT_EQ(RingBuffer_Clear(ring.rb), 0);
  EXPECT_EQ(RingBuffer_DataSize(ring.rb), 0u);
  EXPECT_EQ(RingBuffer_FreeSpace(ring.rb), 16u);
  EXPECT_EQ(ring.rb->read, ring.rb->write);
  // The earlier write put 0xAB here, so a zero shows that the clear wiped the storage as well as
  // the positions.
  EXPECT_EQ(ring.rb->start[0], 0);  // storage zeroed
}

TEST(RingBuffer, PeekAndSkip) {
  Ring ring(8);
  const uint8_t in[6] = {1, 2, 3, 4, 5, 6};
  ASSERT_EQ(RingBuffer_Write(ring.rb, in, 6), 0);
  uint8_t out[6] = {};
  EXPECT_EQ(RingBuffer_Peek(ring.rb, out, 2), 0);
  EXPECT_EQ(out[1], 2);
  EXPECT_EQ(RingBuffer_DataSize(ring.rb), 6u);
  EXPECT_EQ(RingBuffer_Skip(ring.rb, 3), 0);
  // Three bytes remain after the first skip; refusing four must leave them in place for the read
  // of 4, 5, 6.
  EXPECT_EQ(RingBuffer_Skip(ring.rb, 4), kRingNoData);
  EXPECT_EQ(RingBuffer_Read(ring.rb, out, 3), 0);
  EXPECT_EQ(out[0], 4);
  EXPECT_EQ(out[2], 6);
}

// Random operations against a plain model: bytes come out in order, refusals match the rules'
// free-space view, and nothing outside the storage is touched (ASan).
TEST(RingBuffer, MatchesAModelOnRandomOperations) {
  // The fixed seed makes a failing sequence repeatable.
  std::mt19937 rng(7);
  for (uint32_t size : {1u, 2u, 7u, 16u, 100u}) {
    Ring ring(size);
    std::deque<uint8_t> model;
    uint8_t next = 0;
    for (int step = 0; step < 5000; ++step) {
      // Ranges from 1 to size + 2: never zero, which has its own error code, and sometimes larger
      // than the ring can ever hold.
      uint32_t n = 1 + rng() % (size + 2);
      if (rng() % 2) {
        std::vector<uint8_t> b(n);
        for (auto& x : b) x = next++;
        // Accepted exactly when it fits before end without wrapping, or is strictly less than
        // the free space.
        bool beforeEnd = ring.rb->write >= ring.rb->read && uint32_t(ring.rb->end - ring.rb->write) >= n;
        bool fits = beforeEnd || n < RingBuffer_FreeSpace(ring.rb);
        ASSERT_EQ(RingBuffer_CanWrite(ring.rb, n), fits);
        int rc = RingBuffer_Write(ring.rb, b.data(), n);
        ASSERT_EQ(rc, fits ? 0 : kRingNoRoom);
        if (rc == 0) {
          model.insert(model.end(), b.begin(), b.end());
        } else {
          // Takes back the refused values, so accepted bytes keep counting without a gap, modulo
          // 256.
          next = uint8_t(next - n);
          ASSERT_LE(RingBuffer_FreeSpace(ring.rb), size);
        }
      } else {
        std::vector<uint8_t> b(n);
        int rc = RingBuffer_Read(ring.rb, b.data(), n);
        if (model.size() < n) {
          ASSERT_EQ(rc, kRingNoData);
        } else {
          ASSERT_EQ(rc, 0);
          for (uint32_t i = 0; i < n; ++i) {
            ASSERT_EQ(b[i], model.front());
            model.pop_front();
          }
        }
      }
      // Checked after refusals too, so one that changed the stored amount fails here.
      ASSERT_EQ(RingBuffer_DataSize(ring.rb), model.size());
      ASSERT_EQ(RingBuffer_FreeSpace(ring.rb), size - model.size());
    }
  }
}

}  // namespace
