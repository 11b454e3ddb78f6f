// Feeds arbitrary list packets to the remote recording list: the reply reader with arbitrary
// claimed sizes and statuses, then the list built from the packets (items, row texts, durations),
// and the same bytes as a playback control reply. The first byte is the status's sign and the
// packet split, the second shrinks the size the reader is told.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "app/playback/core/remote/RemoteRecordList.h"
#include "app/playback/core/remote/RemoteWire.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const uint8_t flags = data[0];
  const uint8_t shrink = data[1];
  zo::remote::RemoteRecordList list;
  list.begin(flags & 1);
  // Up to four packets, split at fixed strides so one input holds a whole list.
  const size_t stride = 12 + 24 * size_t((flags >> 1) & 7);
  size_t at = 2;
  for (int packet = 0; packet < 4 && at <= size; ++packet) {
    size_t n = std::min(size - at, packet == 3 ? size - at : stride);
    // Exactly the bytes present, so any over-read is caught.
    std::vector<uint8_t> body(data + at, data + at + n);
    at += n;
    const uint8_t* p = body.empty() ? nullptr : body.data();
    int told = static_cast<int>(body.size());
    if (shrink & 0x80)
      told = -static_cast<int>(shrink & 0x7F) * 100;
    else if (shrink)
      told = told > shrink ? told - shrink : 0;
    const int status = (flags & 0x10) ? -1 : 0;
    zo::remote::RecordListReply reply;
    if (zo::remote::readRecordListReply(p, told, status, &reply) == zo::remote::ListReplyRead::Ok) {
      (void)list.add(reply);
      for (const auto& item : list.shown()) (void)item.rowText();
    }
    (void)zo::remote::readControlReply(p, told, status);
    if (n == 0) break;
  }
  return 0;
}
