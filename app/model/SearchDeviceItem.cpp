#include "app/model/SearchDeviceItem.h"

#include <cstring>

#include "sdk/tools/ZoText.h"

namespace {
// The search hands over zero-terminated texts, each already ended inside its field.
std::string utf8OrEmpty(const char* bytes) {
  return bytes ? zoFieldText(bytes, std::strlen(bytes)) : std::string();
}
}  // namespace

SearchDeviceItem::SearchDeviceItem(const char* uid_, const char* ip_, int32_t port_, const char* name_,
                                   const char* version_)
    : uid(utf8OrEmpty(uid_)),
      ip(utf8OrEmpty(ip_)),
      port(port_),
      name(utf8OrEmpty(name_)),
      version(utf8OrEmpty(version_)) {}
