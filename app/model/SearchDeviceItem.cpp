#include "app/model/SearchDeviceItem.h"

#include <cstring>

#include "app/model/PayloadBytes.h"

namespace {
std::string utf8OrEmpty(const char* bytes) {
  if (!bytes) return {};
  size_t n = std::strlen(bytes);
  return zo::model::isValidUtf8(bytes, n) ? std::string(bytes, n) : std::string();
}
}  // namespace

SearchDeviceItem::SearchDeviceItem(const char* uid_, const char* ip_, int32_t port_, const char* name_,
                                   const char* version_)
    : uid(utf8OrEmpty(uid_)),
      ip(utf8OrEmpty(ip_)),
      port(port_),
      name(utf8OrEmpty(name_)),
      version(utf8OrEmpty(version_)) {}
