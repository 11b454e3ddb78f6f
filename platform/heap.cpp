#include "platform/heap.h"

#include <malloc.h>

namespace zo::heap {

namespace {
constexpr int kOwnPagesFromBytes = 128 * 1024;  // the allocator's own default, kept fixed
}

bool giveLargeBlocksBack() {
#ifdef __GLIBC__
  return mallopt(M_MMAP_THRESHOLD, kOwnPagesFromBytes) == 1;
#else
  return false;
#endif
}

}  // namespace zo::heap
