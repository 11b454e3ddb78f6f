/*
 * Enciphers payloads, derives session keys from credentials, and weaves 32 random bytes into login
 * records. The context functions take the lock and then call helpers that take none; the mutex is
 * not recursive, so code holding it must not call another function that locks the same context.
 * ZO_P2P_Aes_Init comes first, as it draws the random blocks and the timestamp that key derivation
 * and packing read. The payload functions use whichever key was installed last.
 */
#include "sdk/AES_Code/zo_p2p_aes_ende.h"

#include <openssl/evp.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>

#include "sdk/p2p/ZoConstants.h"
#include "sdk/tools/Zo_Primitives.h"

namespace {

constexpr uint8_t kBlockMask = 0x3F;
constexpr int kDigestHexLength = 32;
constexpr size_t kNewKeyTextLimit = 1020;  // UID + user + password for the newer key
constexpr size_t kKeyADigestInput = 600;   // room of the formatted key-A / data-B digest input

// Padding is off because OpenSSL otherwise holds back the last block when decrypting, and the
// check for 16 bytes would fail. With one whole block and no padding, no final call is needed.
bool aesBlock(const uint8_t key16[16], const uint8_t in[16], uint8_t out[16], bool encrypt) {
  EVP_CIPHER_CTX* c = EVP_CIPHER_CTX_new();
  if (!c) return false;
  int len = 0;
  bool ok = EVP_CipherInit_ex(c, EVP_aes_128_ecb(), nullptr, key16, nullptr, encrypt ? 1 : 0) == 1 &&
            EVP_CIPHER_CTX_set_padding(c, 0) == 1 && EVP_CipherUpdate(c, out, &len, in, 16) == 1 && len == 16;
  EVP_CIPHER_CTX_free(c);
  return ok;
}

// Bytes beyond the counted blocks are not touched by AES: 40 bytes give 2 blocks and leave 8, 15
// give none, and 500 give 31, cut to 25.
int blockCount(int length) {
  if (length <= 0) return 0;
  int n = length / 16;
  return n < kZoAesMaxBlocks ? n : kZoAesMaxBlocks;
}

bool startsWithStartCode(const uint8_t* d, int n) {
  return n >= 4 && d[0] == 0 && d[1] == 0 && d[2] == 0 && d[3] == 1;
}

// A generator per thread, seeded from the system's entropy: the values are opaque to the peer,
// and no process-wide generator is reseeded under other threads.
std::mt19937& rng() {
  thread_local std::mt19937 gen{std::random_device{}()};
  return gen;
}
uint32_t draw(uint32_t mod) { return uint32_t(rng()() % mod); }

// Keeps the low 32 bits, so the value wraps about every 49.7 days and can be negative: 4294967295
// ms becomes -1.
int32_t wallMs32() {
  auto now = std::chrono::system_clock::now().time_since_epoch();
  int64_t ms = std::chrono::duration_cast<std::chrono::milliseconds>(now).count();
  return int32_t(uint32_t(uint64_t(ms)));
}

// Every byte ends in 0..160 and at least one is 128 or more. Subtracting 161 folds the clock bytes
// into range (200 becomes 39). The upper bound matters to derive(), whose byte classes end at
// 0xA0, which is 160: a larger byte would match none of them.
void makeRandomBlock(uint8_t b[32]) {
  auto now = std::chrono::system_clock::now().time_since_epoch();
  uint32_t micros = uint32_t(std::chrono::duration_cast<std::chrono::microseconds>(now).count() % 1000000);
  for (int i = 0; i < 4; ++i) {
    uint8_t v = uint8_t(micros >> (8 * i));
    b[i] = v >= 161 ? uint8_t(v - 161) : v;
  }
  for (int i = 4; i < 32; ++i) b[i] = uint8_t(draw(161));
  bool high = false;
  for (int i = 0; i < 32; ++i) high = high || b[i] >= 128;
  if (high) {
    b[1] = uint8_t(128 + draw(32));
  } else {
    uint32_t pos = draw(32);
    b[pos] = uint8_t(128 + draw(32));
  }
}

constexpr int kRunLengths[7] = {4, 5, 7, 3, 1, 8, 4};
// One row per kind. The runs total 32 bytes, which with the 288 bytes of text fill the 320-byte
// record; they must not overlap, or an inserted byte would be lost.
constexpr int kRunPositions[2][7] = {{14, 30, 70, 110, 198, 256, 280}, {22, 32, 75, 121, 199, 240, 261}};

// Maps each output position of a packed record to an inserted byte (>= 0) or an input byte.
void packLayout(int kind, int insertedAt[kZoLoginRecordSize]) {
  for (size_t i = 0; i < kZoLoginRecordSize; ++i) insertedAt[i] = -1;
  // k numbers the inserted bytes across all runs: for kind 0, positions 14..17 take bytes 0..3,
  // position 30 takes byte 4 and position 283 byte 31.
  int k = 0;
  for (int r = 0; r < 7; ++r)
    for (int j = 0; j < kRunLengths[r]; ++j) insertedAt[kRunPositions[kind][r] + j] = k++;
}

// Builds the result in a second buffer, since the text sits in the same record and would be
// overwritten before it is read. For kind 0, inserted[0] goes to position 14 and record[14] moves
// to 18.
void pack(uint8_t* record, const uint8_t inserted[32], int kind) {
  int at[kZoLoginRecordSize];
  packLayout(kind, at);
  uint8_t out[kZoLoginRecordSize];
  size_t in = 0;
  for (size_t i = 0; i < kZoLoginRecordSize; ++i) out[i] = at[i] >= 0 ? inserted[at[i]] : record[in++];
  std::memcpy(record, out, sizeof out);
}

int unpack(uint8_t* record, uint8_t* inserted, int kind) {
  if (!record || !inserted || kind < 0 || kind > 1) return -1;
  int at[kZoLoginRecordSize];
  packLayout(kind, at);
  // Starts zeroed because only 288 bytes are filled back, so the last 32 bytes of the record end
  // as zero.
  uint8_t text[kZoLoginRecordSize] = {};
  size_t in = 0;
  for (size_t i = 0; i < kZoLoginRecordSize; ++i) {
    if (at[i] >= 0)
      inserted[at[i]] = record[i];
    else
      text[in++] = record[i];
  }
  std::memcpy(record, text, sizeof text);
  return 0;
}

// Takes bytes of `block` whose value lies in [lo, hi] into `out`, in block order, at most
// `limit` of them (0: no limit), stopping when the output is full.
void takeClass(const uint8_t block[32], int lo, int hi, int limit, uint8_t out[16], int& pos) {
  int taken = 0;
  for (int i = 0; i < 32 && pos < 16; ++i) {
    if (block[i] < lo || block[i] > hi) continue;
    out[pos++] = block[i];
    if (limit && ++taken >= limit) break;
  }
}

// Positions in the digest of each character of `constant`, in order, up to `max` of them.
void takeDigestPositions(const char* digest, const char* constant, int max, uint8_t out[16], int& pos) {
  // With "3a" as the constant and a digest beginning "3a3f", positions 0 and 2 and those of any
  // later 3 come first, then 1. A character absent from the digest adds nothing.
  for (const char* c = constant; *c && pos < max; ++c)
    for (int i = 0; i < kDigestHexLength && pos < max; ++i)
      if (digest[i] == *c) out[pos++] = uint8_t(i);
}

struct ClassSpec {
  int lo, hi, limit;
};

// Fills out in a fixed order: digest positions, limited classes, then unlimited ones. Both ends
// must use the same order, as it decides the result. For key A, 6 digest positions and 2 bytes
// from each of four classes make 14, leaving 2 for the unlimited classes, which may take a block
// byte a second time. Those cover 0x00..0xA0 together, so a block from makeRandomBlock always
// fills all 16.
int derive(const std::string& text, const char* constant, int digestMax, const uint8_t block[32],
           const ClassSpec (&first)[5], const ClassSpec (&rest)[3], uint8_t out[16]) {
  std::string cut = text.substr(0, kKeyADigestInput - 1);
  char digest[kDigestHexLength + 1] = {};
  int r = ZO_P2P_MD5_Get(cut.c_str(), digest);
  if (r != 0) return r;
  int pos = 0;
  takeDigestPositions(digest, constant, digestMax, out, pos);
  for (const ClassSpec& c : first) takeClass(block, c.lo, c.hi, c.limit, out, pos);
  for (const ClassSpec& c : rest) {
    if (pos >= 16) break;
    takeClass(block, c.lo, c.hi, c.limit, out, pos);
  }
  return 0;
}

const char* orEmpty(const char* s) { return s ? s : ""; }

}  // namespace

// --- stateless pieces ---
void ZoAes_EncryptBlocks(const uint8_t key16[16], uint8_t* data, int length) {
  if (!data) return;
  for (int b = 0; b < blockCount(length); ++b) {
    uint8_t* p = data + 16 * b;
    for (int i = 0; i < 16; ++i) p[i] ^= kBlockMask;
    uint8_t out[16];
    if (aesBlock(key16, p, out, true)) std::memcpy(p, out, 16);
  }
}

// Undoes ZoAes_EncryptBlocks in reverse order: AES first, then the mask. A payload opening with 00
// 00 00 01 is left as it is and gives -1. Other payloads of 4 to 15 bytes return 0 unchanged, as
// they hold no whole block.
int ZoAes_DecryptBlocks(const uint8_t key16[16], uint8_t* data, int length) {
  if (!data || length < 4 || startsWithStartCode(data, length)) return -1;
  for (int b = 0; b < blockCount(length); ++b) {
    uint8_t* p = data + 16 * b;
    uint8_t out[16];
    if (aesBlock(key16, p, out, false)) std::memcpy(p, out, 16);
    for (int i = 0; i < 16; ++i) p[i] ^= kBlockMask;
  }
  return 0;
}

void ZoAes_Scramble(uint8_t* data, int length) {
  if (!data || length <= 0) return;
  int chunks = (length + 42) / 43;
  for (int c = 0; c < chunks; ++c) {
    uint8_t* p = data + 43 * c;
    // Every chunk but the last is XORed whole; the last only over length mod 43 bytes (none when
    // the length is a multiple of 43).
    int n = (c < chunks - 1) ? 43 : length % 43;
    for (int j = 0; j < n; ++j) p[j] ^= uint8_t(kZoScrambleTable[j]);
  }
}

// Wraps at 65536: 300 bytes of 0xFF add up to 76500 and give 10964.
uint16_t ZoAes_ByteSum16(const uint8_t* data, size_t length) {
  uint32_t sum = 0;
  for (size_t i = 0; i < length; ++i) sum += data[i];
  return uint16_t(sum);
}

// --- context operations ---
int ZO_P2P_Aes_Init(ZoAesContext* ctx, const char* keyText, int keyLength) {
  if (!ctx) return -1;
  std::lock_guard<std::mutex> g(ctx->lock);
  std::memset(ctx->key, 0, sizeof ctx->key);
  if (keyText && keyLength > 0) std::memcpy(ctx->key, keyText, size_t(keyLength < 16 ? keyLength : 16));
  for (uint8_t& b : ctx->randomBytes) b = uint8_t(draw(128));
  ctx->timestamp = wallMs32();
  int r = ZO_V22_P2P_GetRand(ctx->randomA, ctx->randomB);
  if (r != 0) return r;
  ctx->initialised = true;
  return 0;
}

int ZO_P2P_Aes_DeInit(ZoAesContext* ctx) {
  if (!ctx) return -1;
  std::lock_guard<std::mutex> g(ctx->lock);
  ctx->initialised = false;
  return 0;
}

// Returns 1 on success, not 0 like the other context functions.
int ZO_P2P_Aes_SetKey(ZoAesContext* ctx, const uint8_t* bytes, int length) {
  if (!ctx) return -1;
  std::lock_guard<std::mutex> g(ctx->lock);
  std::memset(ctx->key, 0, sizeof ctx->key);
  if (bytes && length > 0) std::memcpy(ctx->key, bytes, size_t(length < 16 ? length : 16));
  return 1;
}

int ZO_P2P_Aes_Encrypt(ZoAesContext* ctx, uint8_t* data, int length) {
  if (!ctx) return -1;
  std::lock_guard<std::mutex> g(ctx->lock);
  ZoAes_EncryptBlocks(ctx->key, data, length);
  return 0;
}

int ZO_P2P_Aes_Decrypt(ZoAesContext* ctx, uint8_t* data, int length) {
  if (!ctx) return -1;
  std::lock_guard<std::mutex> g(ctx->lock);
  return ZoAes_DecryptBlocks(ctx->key, data, length);
}

int ZO_P2P_Aes_EncryptExt(ZoAesContext* ctx, uint8_t* data, int length) {
  if (!ctx) return -1;
  std::lock_guard<std::mutex> g(ctx->lock);
  ZoAes_EncryptBlocks(ctx->key, data, length);
  ZoAes_Scramble(data, length);
  return 0;
}

// The scramble was applied last, so it comes off first; the start-code test in ZoAes_DecryptBlocks
// therefore sees the unscrambled bytes.
int ZO_P2P_Aes_DecryptExt(ZoAesContext* ctx, uint8_t* data, int length) {
  if (!ctx) return -1;
  std::lock_guard<std::mutex> g(ctx->lock);
  ZoAes_Scramble(data, length);
  return ZoAes_DecryptBlocks(ctx->key, data, length);
}

// Plain AES without the 0x3F mask, so the result differs from what ZO_P2P_Aes_Encrypt makes of the
// same block.
void ZO_P2P_Aes_Block_Encrypt(ZoAesContext* ctx, const uint8_t in[16], uint8_t out[16]) {
  if (!ctx || !in || !out) return;
  std::lock_guard<std::mutex> g(ctx->lock);
  aesBlock(ctx->key, in, out, true);
}

void ZO_P2P_Aes_Block_Decrypt(ZoAesContext* ctx, const uint8_t in[16], uint8_t out[16]) {
  if (!ctx || !in || !out) return;
  std::lock_guard<std::mutex> g(ctx->lock);
  aesBlock(ctx->key, in, out, false);
}

int ZO_V22_P2P_GetRand(uint8_t blockA[32], uint8_t blockB[32]) {
  if (!blockA || !blockB) return -1;
  makeRandomBlock(blockA);
  makeRandomBlock(blockB);
  return 0;
}

int ZO_P2P_V22_GetNewKey(ZoAesContext* ctx, const char* uid, const char* user, const char* pass) {
  if (!ctx) return -1;
  std::string u = orEmpty(uid), s = orEmpty(user), p = orEmpty(pass);
  if (u.size() + s.size() + p.size() > kNewKeyTextLimit) return -1;
  std::lock_guard<std::mutex> g(ctx->lock);
  // The digest covers at most the first 1024 bytes of the text (the digest function's rule).
  std::string text = std::to_string(ctx->timestamp) + p + u + s;
  char digest[kDigestHexLength + 1] = {};
  int r = ZO_P2P_MD5_Get(text.c_str(), digest);
  if (r != 0) return r;
  std::memset(ctx->key, 0, sizeof ctx->key);
  // The key is the first 16 of the 32 digest characters, not raw digest bytes. A digest failure
  // returns earlier, so the old key survives it.
  std::memcpy(ctx->key, digest, 16);
  return 0;
}

int ZO_P2P_V22_GetKeyA(const char* uid, const char* user, const char* pass, const uint8_t blockA[32],
                       uint8_t out[16]) {
  if (!blockA || !out) return -1;
  static constexpr ClassSpec first[5] = {
      {0x4F, 0x6E, 2}, {0x30, 0x4E, 2}, {0x00, 0x2F, 2}, {0x6F, 0xA0, 2}, {0x81, 0xA0, 0}};
  static constexpr ClassSpec rest[3] = {{0x37, 0x63, 0}, {0x00, 0x36, 0}, {0x64, 0x80, 0}};
  // For uid "ID", user "me" and password "pw" the text is "ID&me*pw"; ZO_P2P_V22_GetDataB builds
  // "me@ID-pw" instead.
  std::string text = std::string(orEmpty(uid)) + "&" + orEmpty(user) + "*" + orEmpty(pass);
  return derive(text, kZoKeyConstantA, 6, blockA, first, rest, out);
}

int ZO_P2P_V22_GetDataB(const char* uid, const char* user, const char* pass, const uint8_t blockB[32],
                        uint8_t out[16]) {
  if (!blockB || !out) return -1;
  static constexpr ClassSpec first[5] = {
      {0x44, 0x69, 2}, {0x3D, 0x43, 2}, {0x00, 0x3C, 2}, {0x6A, 0xA0, 2}, {0x8C, 0xA0, 0}};
  static constexpr ClassSpec rest[3] = {{0x4D, 0x8B, 0}, {0x00, 0x2D, 0}, {0x2E, 0x4C, 0}};
  std::string text = std::string(orEmpty(user)) + "@" + orEmpty(uid) + "-" + orEmpty(pass);
  return derive(text, kZoKeyConstantB, 7, blockB, first, rest, out);
}

// The two derivations read only their arguments and take no lock, so calling them here cannot
// deadlock. Each error return comes before ctx->key is written, leaving the previous key in place.
int P2PPublicKey(ZoAesContext* ctx, const char* uid, const char* user, const char* pass) {
  if (!ctx) return -1;
  std::lock_guard<std::mutex> g(ctx->lock);
  uint8_t keyA[16] = {}, dataB[16] = {};
  int r = ZO_P2P_V22_GetKeyA(uid, user, pass, ctx->randomA, keyA);
  if (r != 0) return r;
  r = ZO_P2P_V22_GetDataB(uid, user, pass, ctx->randomB, dataB);
  if (r != 0) return r;
  // Data B enciphered under key A becomes the session key. It is computed aside and installed
  // in one step, so no other thread ever enciphers with key A alone.
  ZoAes_EncryptBlocks(keyA, dataB, 16);
  std::memset(ctx->key, 0, sizeof ctx->key);
  std::memcpy(ctx->key, dataB, 16);
  return 0;
}

int ZO_P2P_LoginExt_Pack(ZoAesContext* ctx, uint8_t* record, int kind) {
  if (!ctx || !record || kind < 0 || kind > 1) return -1;
  uint8_t inserted[32];
  {
    std::lock_guard<std::mutex> g(ctx->lock);
    std::memcpy(inserted, ctx->randomBytes, 32);
  }
  pack(record, inserted, kind);
  return 0;
}

// Carries the blocks that P2PPublicKey derives from: A in the user record, B in the password
// record. Another ZO_P2P_Aes_Init in between would redraw them, and the record would no longer
// match the key.
int ZO_P2P_LoginNewExt_Pack(ZoAesContext* ctx, uint8_t* record, int kind) {
  if (!ctx || !record || kind < 0 || kind > 1) return -1;
  uint8_t inserted[32];
  {
    std::lock_guard<std::mutex> g(ctx->lock);
    std::memcpy(inserted, kind == 0 ? ctx->randomA : ctx->randomB, 32);
  }
  pack(record, inserted, kind);
  return 0;
}

int ZO_P2P_LoginExt_Unpack(void*, uint8_t* record, uint8_t* inserted, int kind) {
  return unpack(record, inserted, kind);
}

// The layout depends on kind alone, so both record types unpack the same way; here the inserted
// bytes are the block that ZO_P2P_V22_GetKeyA or ZO_P2P_V22_GetDataB takes.
int ZO_P2P_LoginNewExt_Unpack(void*, uint8_t* record, uint8_t* inserted, int kind) {
  return unpack(record, inserted, kind);
}
