/*
 * Turns byte buffers into other forms: Base64, URL coding, MD5 hex text, single AES blocks and an
 * in-place payload cipher built on those blocks. The Base64 and AES entry points are thin fronts
 * for helpers that end in zo::base64 and OpenSSL. The payload cipher shares one key across the
 * process, so a key must be set before data can be enciphered or deciphered, and each such call
 * works on its own copy taken under a mutex. The random buffer is separate state with its own
 * lock, allocated on demand and kept until ZoCipher_FreeRand.
 */
#include "sdk/tools/Zo_Primitives.h"

#include <openssl/evp.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <random>

#include "platform/base64.h"

namespace {

// Gives -1 for a non-hex character, so that callers can tell it from the digit 0.
int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The key size is checked first, so an unsupported keyBits gives -1 even when other arguments are
// bad too. A failure inside OpenSSL gives -2, like a bad argument.
int aes(bool encrypt, int keyBits, const unsigned char* in, int inLen, const unsigned char* key, int keyLen,
        unsigned char* out) {
  const EVP_CIPHER* cipher = keyBits == 128   ? EVP_aes_128_ecb()
                             : keyBits == 192 ? EVP_aes_192_ecb()
                             : keyBits == 256 ? EVP_aes_256_ecb()
                                              : nullptr;
  if (cipher == nullptr) return -1;
  if (inLen < 0 || key == nullptr || out == nullptr || (in == nullptr && inLen > 0)) return -2;
  unsigned char block[16] = {};
  // Working from a local copy supplies the zero padding and lets in and out be the same buffer.
  if (inLen > 0) std::memcpy(block, in, size_t(inLen < 16 ? inLen : 16));
  unsigned char k[32] = {};
  int keyBytes = keyBits / 8;
  if (keyLen > 0) std::memcpy(k, key, size_t(keyLen < keyBytes ? keyLen : keyBytes));

  std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(),
                                                                      EVP_CIPHER_CTX_free);
  int n = 0;
  // Padding must be off: with it on, deciphering would hold back the only block and n would be 0
  // instead of 16.
  bool ok = ctx && EVP_CipherInit_ex(ctx.get(), cipher, nullptr, k, nullptr, encrypt ? 1 : 0) == 1 &&
            EVP_CIPHER_CTX_set_padding(ctx.get(), 0) == 1 &&
            EVP_CipherUpdate(ctx.get(), out, &n, block, 16) == 1 && n == 16;
  OPENSSL_cleanse(k, sizeof k);
  return ok ? 16 : -2;
}

// The payload cipher's process-wide key.
std::mutex gKeyMutex;  // guards gKey and gKeySet
unsigned char gKey[32];
bool gKeySet = false;

std::mutex gRandMutex;  // guards gRand
unsigned char* gRand = nullptr;

// Copies the key out under the lock, so a caller's block loop runs unlocked and keeps one key
// throughout even if another thread sets a new one. Only the first 16 stored bytes are used.
bool payloadKey(unsigned char key[16]) {
  std::lock_guard<std::mutex> guard(gKeyMutex);
  if (!gKeySet) return false;
  std::memcpy(key, gKey, 16);
  return true;
}

// Clearing all 32 bytes first keeps the tail of an earlier, longer key from surviving behind a
// shorter one. A null or empty key still counts as set. The caller's limit, most, must not exceed
// 32.
int setKey(const char* key, int length, int most) {
  std::lock_guard<std::mutex> guard(gKeyMutex);
  std::memset(gKey, 0, sizeof gKey);
  if (key != nullptr && length > 0) std::memcpy(gKey, key, size_t(length < most ? length : most));
  gKeySet = true;
  return 1;
}

// At most 25 whole blocks (the first 400 bytes) are enciphered.
int blockCount(int length) { return length >= 400 ? 25 : length / 16; }

}  // namespace

// ---- Base64 ----

namespace {

// A negative n counts as 0, since casting it to size_t would give a huge length.
int encode(const unsigned char* in, int n, char* out, bool urlSafe) {
  return int(zo::base64::encode(in, n < 0 ? 0 : size_t(n), out, urlSafe));
}

}  // namespace

int Zo_Base64Encode(const char* text, char* out) {
  if (text == nullptr) return encode(nullptr, 0, out, false);
  return encode(reinterpret_cast<const unsigned char*>(text), int(std::strlen(text)), out, false);
}

int Zo_Base64Decode(const char* text, int length, unsigned char* out) {
  if (length < 0) return 0;
  return int(zo::base64::decodeWholeGroups(text, size_t(length), out));
}

int Zo_Base64EncodeStd(const unsigned char* in, char* out, int n) { return encode(in, n, out, false); }

int Zo_Base64DecodeStd(const char* text, unsigned char* out) {
  return int(zo::base64::decodeGroups(text, out, false));
}

int Zo_Base64EncodeUrl(const unsigned char* in, char* out, int n) { return encode(in, n, out, true); }

int Zo_Base64DecodeUrl(const char* text, unsigned char* out) {
  return int(zo::base64::decodeGroups(text, out, true));
}

int Zo_Base64EncodeFile(FILE* in, FILE* out) {
  if (in == nullptr || out == nullptr) return -1;
  // 2049 is a multiple of 3, so '=' padding only ever appears at the end.
  unsigned char chunk[2049];
  char text[Zo_Base64EncodedSize(2049)];
  size_t n;
  // A full chunk becomes 683 groups, 2732 characters, which with the terminating zero fills text
  // exactly.
  while ((n = std::fread(chunk, 1, sizeof chunk, in)) > 0) {
    int m = encode(chunk, int(n), text, false);
    if (std::fwrite(text, 1, size_t(m), out) != size_t(m)) return -1;
  }
  // fread returns 0 both at the end and on a read error; ferror tells them apart.
  return std::ferror(in) ? -1 : 0;
}

int Zo_Base64DecodeFile(FILE* in, FILE* out) {
  if (in == nullptr || out == nullptr) return -1;
  char text[2049];
  unsigned char bytes[Zo_Base64DecodedSize(2048)];
  for (;;) {
    size_t n = 0;
    int c = 0;
    // Line breaks are dropped before counting, so they never shift the groups of four; 2048 is a
    // multiple of 4, so a full buffer never splits a group. c ends as EOF only when the input ran
    // out, not when the buffer filled.
    while (n < 2048 && (c = std::fgetc(in)) != EOF) {
      if (c == '\r' || c == '\n') continue;
      text[n++] = char(c);
    }
    text[n] = 0;
    if (n > 0) {
      int m = int(zo::base64::decodeGroups(text, bytes, false, n));
      if (std::fwrite(bytes, 1, size_t(m), out) != size_t(m)) return -1;
    }
    if (c == EOF) break;
  }
  return std::ferror(in) ? -1 : 0;
}

// ---- URL coding ----

char* Zo_UrlEncode(const unsigned char* in, int n, int* outLen) {
  // Bad input is treated as empty, so the caller still gets an allocated empty string to free.
  if (n < 0 || (in == nullptr && n > 0)) n = 0;
  // The worst case is three characters per byte plus the zero. For example, the 4 bytes "a b/"
  // reserve 13 and become "a+b%2F", length 6.
  auto* out = static_cast<char*>(std::malloc(size_t(n) * 3 + 1));
  if (out == nullptr) {
    if (outLen) *outLen = 0;
    return nullptr;
  }
  static const char kHex[] = "0123456789ABCDEF";
  int o = 0;
  for (int i = 0; i < n; ++i) {
    unsigned char c = in[i];
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
        c == '_') {
      out[o++] = char(c);
    } else if (c == ' ') {
      out[o++] = '+';
    } else {
      out[o++] = '%';
      out[o++] = kHex[c >> 4];
      out[o++] = kHex[c & 15];
    }
  }
  out[o] = 0;
  if (outLen) *outLen = o;
  return out;
}

int Zo_UrlDecode(const char* text, int n, char* out) {
  if (out == nullptr) return 0;
  if (text == nullptr || n < 0) n = 0;
  int o = 0;
  for (int i = 0; i < n; ++i) {
    char c = text[i];
    // Both digits must lie within n: "%41" with n = 3 gives "A", while "%4" with n = 2 is copied
    // unchanged. A '%' followed by non-hex characters also falls through and is copied.
    if (c == '%' && i + 2 < n) {
      int hi = hexValue(text[i + 1]), lo = hexValue(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out[o++] = char(hi << 4 | lo);
        i += 2;
        continue;
      }
    }
    out[o++] = c == '+' ? ' ' : c;
  }
  out[o] = 0;
  return o;
}

// ---- Digest ----

int ZO_P2P_MD5_Get(const char* text, char* out) {
  if (text == nullptr || out == nullptr) return -1;
  // strnlen stops at 1024, so longer texts that agree in their first 1024 bytes give the same
  // digest.
  size_t n = strnlen(text, 1024);
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  if (EVP_Digest(text, n, digest, &len, EVP_md5(), nullptr) != 1 || len != 16) return -1;
  static const char kHex[] = "0123456789abcdef";
  for (int i = 0; i < 16; ++i) {
    out[2 * i] = kHex[digest[i] >> 4];
    out[2 * i + 1] = kHex[digest[i] & 15];
  }
  out[32] = 0;
  return 0;
}

// ---- AES ----

int Zo_AesEncrypt(int keyBits, const unsigned char* in, int inLen, const unsigned char* key, int keyLen,
                  unsigned char* out) {
  return aes(true, keyBits, in, inLen, key, keyLen, out);
}

int Zo_AesDecrypt(int keyBits, const unsigned char* in, int inLen, const unsigned char* key, int keyLen,
                  unsigned char* out) {
  return aes(false, keyBits, in, inLen, key, keyLen, out);
}

void Zo_AesLockInit() {}

// ---- Payload cipher ----

int ZoCipher_SetKey(const char* key, int length) { return setKey(key, length, 16); }

int ZoCipher_SetKey31(const char* key, int length) { return setKey(key, length, 31); }

// The key is checked before the data, so null data with length 0 gives 1 only once a key is set. A
// length of 40 changes 2 blocks and leaves the last 8 bytes as they were; 1000 changes the first
// 400 bytes; below 16 nothing changes, yet the result is 1.
int ZoCipher_Encrypt(unsigned char* data, int length) {
  unsigned char key[16];
  if (!payloadKey(key)) return -1;
  if (data == nullptr) return length > 0 ? -1 : 1;
  for (int b = 0; b < blockCount(length); ++b) {
    unsigned char* block = data + 16 * b;
    for (int i = 0; i < 16; ++i) block[i] ^= 0x3F;
    unsigned char out[16];
    Zo_AesEncrypt(128, block, 16, key, 16, out);
    std::memcpy(block, out, 16);
  }
  return 1;
}

int ZoCipher_Decrypt(unsigned char* data, int length) {
  if (data == nullptr || length < 4) return -1;
  unsigned char key[16];
  if (!payloadKey(key)) return -1;
  // This test must come before the loop, which overwrites the data in place; the length check
  // above makes the four reads valid.
  if (data[0] == 0 && data[1] == 0 && data[2] == 0 && data[3] == 1) return -1;
  for (int b = 0; b < blockCount(length); ++b) {
    unsigned char* block = data + 16 * b;
    unsigned char out[16];
    Zo_AesDecrypt(128, block, 16, key, 16, out);
    // Undoes enciphering in reverse order: AES first, then the XOR.
    for (int i = 0; i < 16; ++i) block[i] = out[i] ^ 0x3F;
  }
  return 1;
}

// Repeated calls refill and return the same buffer, so a caller that needs the values longer must
// copy them. Returns null if the allocation fails.
unsigned char* ZoCipher_Rand32() {
  // One process-wide generator, seeded once.
  static std::mutex genMutex;
  static std::mt19937 gen{std::random_device{}()};
  std::lock_guard<std::mutex> guard(gRandMutex);
  if (gRand == nullptr) gRand = static_cast<unsigned char*>(std::malloc(32));
  if (gRand == nullptr) return nullptr;
  std::lock_guard<std::mutex> g2(genMutex);
  for (int i = 0; i < 32; ++i) gRand[i] = uint8_t(gen() & 0x7F);
  return gRand;
}

void ZoCipher_FreeRand() {
  std::lock_guard<std::mutex> guard(gRandMutex);
  std::free(gRand);
  // Resetting the pointer makes a second release harmless and lets the next ZoCipher_Rand32
  // allocate again.
  gRand = nullptr;
}

void ZoCipher_End() {}
