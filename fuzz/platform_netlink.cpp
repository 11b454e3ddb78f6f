// The routing dump reader fed arbitrary replies: the first four bytes are the request's number,
// the rest one receive. Nothing may crash or read past the end, however the lengths lie.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/netlink_routes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  uint32_t seq = 0;
  std::memcpy(&seq, data, sizeof seq);
  zo::netlink::HostNet net;
  zo::netlink::readDump(data + 4, size - 4, seq, net);
  zo::netlink::usableNetwork(net);
  return 0;
}
