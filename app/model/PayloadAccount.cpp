/*
 * Packs login names and passwords into fixed-size credential records and reads them back. Going
 * out, model() starts from a zeroed buffer and passes each text through base64Encode into its
 * field; one text that does not fit makes the whole result empty. Coming in, initWithData checks
 * the size first, then readField finds each zero byte and base64Decode turns the text back into
 * bytes; one bad field refuses the whole record.
 */
#include "app/model/PayloadAccount.h"

#include <cstring>

namespace zo::model {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int sextet(char c) {
  // strchr also matches the terminating zero of the alphabet, so without this test a zero
  // character would come back as 64 instead of -1.
  const char* at = c ? std::strchr(kAlphabet, c) : nullptr;
  return at ? static_cast<int>(at - kAlphabet) : -1;
}

// The field's text up to its zero byte, decoded; nothing when the field has no zero byte or the
// text is not Base64.
std::optional<std::string> readField(const uint8_t* data, size_t at, size_t width) {
  // The search may read `width` bytes from `at`, so callers must have checked the record size
  // first. A zero byte at the very start gives an empty text, which decodes to an empty string.
  const void* end = std::memchr(data + at, 0, width);
  if (!end) return std::nullopt;
  size_t length = static_cast<const uint8_t*>(end) - (data + at);
  return base64Decode(std::string(reinterpret_cast<const char*>(data + at), length));
}

// Writes the Base64 of `text` at `at`; false when it does not fit `width` with its zero byte.
bool writeField(std::vector<uint8_t>& out, size_t at, size_t width, const std::string& text) {
  std::string encoded = base64Encode(text);
  if (encoded.size() + 1 > width) return false;
  // The ending zero byte is not written here: it is there because the buffer was created zeroed,
  // and the size test kept room for it.
  std::memcpy(out.data() + at, encoded.data(), encoded.size());
  return true;
}

}  // namespace

std::string base64Encode(const std::string& bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (size_t i = 0; i < bytes.size(); i += 3) {
    size_t n = bytes.size() - i < 3 ? bytes.size() - i : 3;
    uint32_t group = 0;
    for (size_t k = 0; k < 3; ++k) group = (group << 8) | (k < n ? static_cast<uint8_t>(bytes[i + k]) : 0u);
    // n input bytes give n + 1 characters and the rest is '='. "M" alone makes the group 0x4D0000,
    // so 19 and 16 come out as 'T' and 'Q', followed by "==".
    for (size_t k = 0; k < 4; ++k) out.push_back(k <= n ? kAlphabet[(group >> (18 - 6 * k)) & 0x3F] : '=');
  }
  return out;
}

std::optional<std::string> base64Decode(const std::string& text) {
  if (text.size() % 4 != 0) return std::nullopt;
  std::string out;
  for (size_t i = 0; i < text.size(); i += 4) {
    bool last = i + 4 == text.size();
    size_t pad = 0;
    // Padding counts only in the last group; a '=' anywhere else reaches sextet, gives -1 and
    // refuses the text. "TQ==" has pad 2, so one byte comes out.
    if (last) pad = (text[i + 3] == '=') + (text[i + 3] == '=' && text[i + 2] == '=');
    uint32_t group = 0;
    for (size_t k = 0; k < 4; ++k) {
      int v = k < 4 - pad ? sextet(text[i + k]) : 0;
      if (v < 0) return std::nullopt;
      group = (group << 6) | static_cast<uint32_t>(v);
    }
    for (size_t k = 0; k < 3 - pad; ++k) out.push_back(static_cast<char>((group >> (16 - 8 * k)) & 0xFF));
  }
  return out;
}

}  // namespace zo::model

using namespace zo::model;

std::shared_ptr<LoginInInfoCredentialRecordExt> LoginInInfoCredentialRecordExt::initWithData(
    const uint8_t* data, int size) {
  if (!data || size < kSize) return nullptr;
  auto user = readField(data, 0, kPasswordAt);
  auto password = readField(data, kPasswordAt, kSize - kPasswordAt);
  if (!user || !password) return nullptr;
  auto r = std::make_shared<LoginInInfoCredentialRecordExt>();
  r->userName = *user;
  r->password = *password;
  return r;
}

std::vector<uint8_t> LoginInInfoCredentialRecordExt::model() const {
  std::vector<uint8_t> out(kSize, 0);
  if (!writeField(out, 0, kPasswordAt, userName) ||
      !writeField(out, kPasswordAt, kSize - kPasswordAt, password))
    return {};
  return out;
}

namespace {
constexpr size_t kOldUserAt = 132, kOldPasswordAt = 196;
}

std::shared_ptr<LoginInInfoCredentialRecord> LoginInInfoCredentialRecord::initWithData(const uint8_t* data,
                                                                                       int size) {
  if (!data || size < kSize) return nullptr;
  auto r = std::make_shared<LoginInInfoCredentialRecord>();
  std::pair<size_t, std::string*> fields[] = {{0, &r->userName},
                                              {kFieldSize, &r->password},
                                              {kOldUserAt, &r->oldUserName},
                                              {kOldPasswordAt, &r->oldPassword}};
  for (auto& [at, text] : fields) {
    auto decoded = readField(data, at, kFieldSize);
    if (!decoded) return nullptr;
    *text = *decoded;
  }
  return r;
}

std::vector<uint8_t> LoginInInfoCredentialRecord::model() const {
  std::vector<uint8_t> out(kSize, 0);
  bool ok = writeField(out, 0, kFieldSize, userName) && writeField(out, kFieldSize, kFieldSize, password) &&
            writeField(out, kOldUserAt, kFieldSize, oldUserName) &&
            writeField(out, kOldPasswordAt, kFieldSize, oldPassword);
  return ok ? out : std::vector<uint8_t>{};
}
