// The simulated device: the two password-change forms. Every text is Base64 of UTF-8 ending in
// its zero byte inside its field; a field without one, or Base64 that does not decode exactly, is
// refused.
#include <cstring>
#include <vector>

#include "sdk/control/ZoFraming.h"
#include "sdk/tools/Zo_Primitives.h"
#include "tools/sim/ZoSimDevice.h"
#include "tools/sim/ZoSimRecords.h"

namespace {

// The text of a Base64 field; false when it has no zero byte or is not canonical Base64.
bool decodeField(const uint8_t* field, size_t width, std::string* out) {
  std::string b64;
  if (!ZoSimText(field, width, &b64) || b64.empty() || b64.size() % 4 != 0) return false;
  for (size_t i = 0; i < b64.size(); ++i) {
    char c = b64[i];
    bool alpha =
        (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
    bool pad = c == '=' && i + 2 >= b64.size();
    if (!alpha && !pad) return false;
  }
  std::vector<unsigned char> plain(size_t(Zo_Base64DecodedSize(int(b64.size()))) + 4, 0);
  int n = Zo_Base64DecodeStd(b64.c_str(), plain.data());
  if (n < 0) return false;
  // Decoding, then encoding again, must give the same characters.
  std::vector<char> again(size_t(Zo_Base64EncodedSize(n)) + 4, 0);
  Zo_Base64EncodeStd(plain.data(), again.data(), n);
  if (b64 != again.data()) return false;
  out->assign(reinterpret_cast<const char*>(plain.data()), size_t(n));
  return true;
}

}  // namespace

ZoSimAnswer ZoSimDevice::changePassword(int, int command, const std::vector<uint8_t>& p) {
  std::string user, pass, oldUser, oldPass;
  if (command == 0x4166) {
    // User name at 0 (ending before 342), new password at 342; no old password is sent.
    if (!decodeField(p.data(), 342, &user) || !decodeField(p.data() + 342, 688 - 342, &pass))
      return refused();
  } else {
    if (!decodeField(p.data(), 64, &user) || !decodeField(p.data() + 64, 64, &pass) ||
        !decodeField(p.data() + 132, 64, &oldUser) || !decodeField(p.data() + 196, 64, &oldPass))
      return refused();
  }
  std::lock_guard<std::mutex> g(mutex_);
  if (user != user_) return refused();
  if (command == 0x7106 && (oldUser != user_ || oldPass != password_)) return refused();
  password_ = pass;
  ZoSimAnswer a = ok();
  a.closeAfter = true;
  return a;
}
