// Differential target for the channel queues: a stream is cut into segments by a send queue, the
// segments reach a receive queue lost, duplicated and reordered as the input says (every lost one
// is sent again later, as the resend schedule would), and reads of input-chosen sizes interleave.
// Model: the bytes read equal the bytes written, in order, and nothing is left over; a read finds
// all it asks for exactly when hasReadable said it would.
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <vector>

#include "transport/zoppp/ZOPPP_PktQue.h"

using namespace zo::p2p;

namespace {

struct Input {
  const uint8_t* d;
  size_t n, i = 0;
  uint8_t next() { return i < n ? d[i++] : 0; }
  bool more() const { return i < n; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Input in{data, size};
  const uint16_t first = static_cast<uint16_t>((in.next() << 8) | in.next());  // exercises the wrap
  const uint32_t seg = 1 + in.next() % 64;                                     // small segments
  PktQueue sendQ(65535, seg, first), recvQ(1024, seg, first);

  std::vector<uint8_t> written;
  const size_t total = 1 + (size_t(in.next()) << 4);
  for (size_t k = 0; k < total; ++k) written.push_back(static_cast<uint8_t>(k * 131 + (k >> 3)));
  size_t queued = 0;
  while (queued < written.size()) {
    int r = sendQ.dataWrite(written.data() + queued, written.size() - queued, 0);
    if (r <= 0) break;
    queued += static_cast<size_t>(r);
  }
  if (queued != written.size()) abort();

  std::deque<PktPtr> network;
  while (auto p = sendQ.takeFront()) network.push_back(std::move(p));

  std::vector<uint8_t> read;
  uint8_t buf[512];
  while (!network.empty()) {
    const uint8_t op = in.more() ? in.next() : 2;  // once the input runs out, everything arrives
    const size_t pick = in.more() ? in.next() % network.size() : 0;
    auto it = network.begin() + static_cast<long>(pick);
    switch (op % 4) {
      case 0: {  // lose it for now: it comes again at the back
        PktPtr p = std::move(*it);
        network.erase(it);
        network.push_back(std::move(p));
        break;
      }
      case 1: {  // duplicate, then deliver one copy
        auto copy = std::make_unique<PktMsg>(**it);
        if (recvQ.pktPush(std::move(copy)) < 0) abort();  // a refused copy has its twin still queued
        [[fallthrough]];
      }
      default: {
        PktPtr p = std::move(*it);
        network.erase(it);
        auto again = std::make_unique<PktMsg>(*p);
        const int r = recvQ.pktPush(std::move(p));
        if (r < 0) abort();
        if (r == kPushRefused) network.push_back(std::move(again));  // too far ahead: sent again later
        break;
      }
    }
    const size_t want = 1 + in.next() % sizeof buf;
    // A reader told the bytes are there gets them all; one told otherwise gets fewer.
    const bool ready = recvQ.hasReadable(static_cast<uint32_t>(want));
    int n = recvQ.dataRead(buf, want);
    if (n < 0 || static_cast<size_t>(n) > want) abort();
    if (ready != (static_cast<size_t>(n) == want)) abort();
    read.insert(read.end(), buf, buf + n);
  }
  int n;
  while ((n = recvQ.dataRead(buf, sizeof buf)) > 0) read.insert(read.end(), buf, buf + n);
  if (read != written) abort();
  uint32_t left = 1;
  recvQ.counts(&left, nullptr, nullptr);
  if (left != 0) abort();
  return 0;
}
