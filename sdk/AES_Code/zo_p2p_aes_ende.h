// The per-camera payload cipher of the extended logins. The older scheme enciphers the first
// min(n / 16, 25) whole 16-byte blocks of a payload (XOR 0x3F, then AES-128 under the session
// key); the newer scheme adds an XOR scramble of the whole payload with a 43-byte table. The V22
// derivations make the newer scheme's session key from the credentials and two random blocks
// that the login carries to the device inside the packed credential records.
//
// This is obfuscation shared with the devices, not confidentiality. Keys, credentials and key
// material are never logged.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>

struct ZoAesContext {
  uint8_t key[32] = {};          // the session key: the first 16 bytes are the AES-128 key
  uint8_t randomBytes[32] = {};  // each 0..127; inserted by ZO_P2P_LoginExt_Pack
  uint8_t randomA[32] = {};      // V22 block A: user record, input of key A
  uint8_t randomB[32] = {};      // V22 block B: password record, input of data B
  int32_t timestamp = 0;         // wall-clock ms at initialisation, kept in 32 bits
  bool initialised = false;
  std::mutex lock;  // guards every field above
};

constexpr size_t kZoLoginRecordSize = 320;  // a packed credential record
constexpr size_t kZoLoginTextSize = 288;    // the enciphered credential text inside it
constexpr int kZoAesMaxBlocks = 25;         // only the first 400 bytes pass through AES

int ZO_P2P_Aes_Init(ZoAesContext* ctx, const char* keyText, int keyLength);
int ZO_P2P_Aes_DeInit(ZoAesContext* ctx);
int ZO_P2P_Aes_SetKey(ZoAesContext* ctx, const uint8_t* bytes, int length);
int ZO_P2P_Aes_Encrypt(ZoAesContext* ctx, uint8_t* data, int length);
int ZO_P2P_Aes_Decrypt(ZoAesContext* ctx, uint8_t* data, int length);
int ZO_P2P_Aes_EncryptExt(ZoAesContext* ctx, uint8_t* data, int length);
int ZO_P2P_Aes_DecryptExt(ZoAesContext* ctx, uint8_t* data, int length);
void ZO_P2P_Aes_Block_Encrypt(ZoAesContext* ctx, const uint8_t in[16], uint8_t out[16]);
void ZO_P2P_Aes_Block_Decrypt(ZoAesContext* ctx, const uint8_t in[16], uint8_t out[16]);

int ZO_V22_P2P_GetRand(uint8_t blockA[32], uint8_t blockB[32]);
int ZO_P2P_V22_GetNewKey(ZoAesContext* ctx, const char* uid, const char* user, const char* pass);
int ZO_P2P_V22_GetKeyA(const char* uid, const char* user, const char* pass, const uint8_t blockA[32],
                       uint8_t out[16]);
int ZO_P2P_V22_GetDataB(const char* uid, const char* user, const char* pass, const uint8_t blockB[32],
                        uint8_t out[16]);
// Derives the newer scheme's session key from blocks A and B and installs it in one step.
int P2PPublicKey(ZoAesContext* ctx, const char* uid, const char* user, const char* pass);

// kind 0 user record, 1 password record. `record` holds kZoLoginRecordSize bytes, of which the
// first kZoLoginTextSize are the input; it is rewritten in packed form.
int ZO_P2P_LoginExt_Pack(ZoAesContext* ctx, uint8_t* record, int kind);
int ZO_P2P_LoginNewExt_Pack(ZoAesContext* ctx, uint8_t* record, int kind);
// Restores the 288-byte text at the front of `record` and hands out the 32 inserted bytes.
int ZO_P2P_LoginExt_Unpack(void* unused, uint8_t* record, uint8_t* inserted, int kind);
int ZO_P2P_LoginNewExt_Unpack(void* unused, uint8_t* record, uint8_t* inserted, int kind);

// --- stateless forms, for peers that derive the same keys (the simulated camera) ---
// One block of the older scheme: XOR 0x3F, AES-128 under `key16`.
void ZoAes_EncryptBlocks(const uint8_t key16[16], uint8_t* data, int length);
int ZoAes_DecryptBlocks(const uint8_t key16[16], uint8_t* data, int length);
// The newer scheme's scramble (its own inverse).
void ZoAes_Scramble(uint8_t* data, int length);
// u16 byte sum, as carried in the extended header's check field.
uint16_t ZoAes_ByteSum16(const uint8_t* data, size_t length);
