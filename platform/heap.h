// The C library's allocator, set for a client that runs for days while cameras come and go.
#pragma once

namespace zo::heap {

// From here on, every block of 128 KiB or more gets pages of its own, given back to the system
// when it is freed. By default the allocator raises that size to the largest such block freed so
// far (up to 32 MiB); after that, a camera session's large buffers (its frame ring, receive batch
// and picture buffers, a few MB) come from the heap of the thread that made them, and that heap
// keeps their pages once the session has ended. A client whose cameras dropped and came back grew
// with every drop. Call once, at start, before any thread. False where the allocator does not
// take the setting (the process then runs as before).
bool giveLargeBlocksBack();

}  // namespace zo::heap
