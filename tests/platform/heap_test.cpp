// The allocator setting the client makes at start: a large block made after a larger one was freed
// still gets pages of its own, and they leave the process when it is freed. By default the first
// free raised the size from which blocks get their own pages, and the next block stayed in the heap.
#include "platform/heap.h"

#include <gtest/gtest.h>
#include <malloc.h>

#include <cstdlib>
#include <cstring>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define ZO_OTHER_ALLOCATOR 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define ZO_OTHER_ALLOCATOR 1
#endif
#endif

namespace {

// Bytes in blocks that have pages of their own.
size_t ownPages() { return mallinfo2().hblkhd; }

TEST(Heap, ALargeBlockAfterALargerOneWasFreedLeavesTheProcessWhenFreed) {
#ifdef ZO_OTHER_ALLOCATOR
  GTEST_SKIP() << "the sanitizer's allocator serves this build";
#endif
  ASSERT_TRUE(zo::heap::giveLargeBlocksBack());
  constexpr size_t kFreedFirst = 4 << 20;  // a frame ring and more
  constexpr size_t kNext = 2 << 20;
  void* first = std::malloc(kFreedFirst);
  ASSERT_NE(first, nullptr);
  std::memset(first, 1, kFreedFirst);
  std::free(first);

  const size_t before = ownPages();
  void* next = std::malloc(kNext);
  ASSERT_NE(next, nullptr);
  std::memset(next, 1, kNext);
  EXPECT_GE(ownPages() - before, kNext) << "the block came from the heap, which keeps its pages";
  std::free(next);
  EXPECT_EQ(ownPages(), before);
}

}  // namespace
