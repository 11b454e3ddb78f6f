// The LAN-search reply parser on arbitrary datagrams: never reads past the datagram, every text
// it accepts is terminated within its field, and every port it accepts is one (1..65535).
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "sdk/tools/callbackSearch.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // An exact-size heap copy, so that a read one byte past the datagram is caught.
  std::vector<char> datagram(data, data + size);
  const char* client = "AbCdEfGhIjKlMnOpQrStUvWxYzAbCdEf";
  ZoSearchInfo info;
  if (SearchReply_Parse(datagram.data(), int(size), client, &info) == 0) {
    if (strnlen(info.uid, sizeof info.uid) == sizeof info.uid ||
        strnlen(info.mac, sizeof info.mac) == sizeof info.mac ||
        strnlen(info.ip, sizeof info.ip) == sizeof info.ip ||
        strnlen(info.name, sizeof info.name) == sizeof info.name ||
        strnlen(info.version, sizeof info.version) == sizeof info.version || info.uid[0] == 0 ||
        info.port < 1 || info.port > 65535)
      std::abort();
  }
  char out[16];
  int32_t v;
  SearchReply_GetField(datagram.data(), int(size), "UID=", 1, out, sizeof out);
  SearchReply_GetField(datagram.data(), int(size), "Http-Port=", 0, &v, sizeof v);
  return 0;
}
