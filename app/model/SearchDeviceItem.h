// One answer of the LAN device search.
#pragma once

#include <cstdint>
#include <string>

class SearchDeviceItem {
 public:
  // Each text is taken as UTF-8; a null pointer or bytes that are not valid UTF-8 give "".
  SearchDeviceItem(const char* uid, const char* ip, int32_t port, const char* name, const char* version);

  std::string uid;
  std::string ip;
  int32_t port = 0;
  std::string name;
  std::string version;
};
