// The two records that change the camera's login password. Every text is the standard Base64
// (with '=' padding) of its UTF-8 bytes, ending in a zero byte inside its field; all other bytes
// are zero. The camera's user name is never changed: it goes in the place of the new user name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zo::model {
// Standard Base64 of `bytes`.
std::string base64Encode(const std::string& bytes);
// The bytes of a standard Base64 text; nothing when the text is not whole groups of four
// characters of the alphabet with '=' only as padding at its end.
std::optional<std::string> base64Decode(const std::string& text);
// The longest text whose Base64 still fits a field of `width` bytes with its zero byte.
constexpr size_t base64TextLimit(size_t width) { return width == 0 ? 0 : (width - 1) / 4 * 3; }
}  // namespace zo::model

// Extended form, 688 bytes, sent with 0x4166: the user name at 0 (its zero byte before 342), the
// new password at 342. The old password is not sent.
class LoginInInfoCredentialRecordExt {
 public:
  static constexpr int kSize = 688;
  static constexpr size_t kPasswordAt = 342;
  static constexpr size_t kMaxUserBytes = zo::model::base64TextLimit(kPasswordAt);              // 255
  static constexpr size_t kMaxPasswordBytes = zo::model::base64TextLimit(kSize - kPasswordAt);  // 258

  // Null when the payload is shorter than the record, a field has no zero byte or is not Base64.
  static std::shared_ptr<LoginInInfoCredentialRecordExt> initWithData(const uint8_t* data, int size);
  // Empty (nothing to send) when a text does not fit its field.
  std::vector<uint8_t> model() const;

  std::string userName, password;
};

// Older form, 264 bytes, sent with 0x7106: four 64-byte fields, the new user name and password at
// 0 and 64, the old ones at 132 and 196; the u32 at 128 and at 260 are zero.
class LoginInInfoCredentialRecord {
 public:
  static constexpr int kSize = 264;
  static constexpr size_t kFieldSize = 64;
  static constexpr size_t kMaxTextBytes = zo::model::base64TextLimit(kFieldSize);  // 45

  // Null when the payload is shorter than the record, a field has no zero byte or is not Base64.
  static std::shared_ptr<LoginInInfoCredentialRecord> initWithData(const uint8_t* data, int size);
  // Empty (nothing to send) when a text does not fit its field.
  std::vector<uint8_t> model() const;

  std::string userName, password, oldUserName, oldPassword;
};
