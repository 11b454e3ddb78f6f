// Standard transformations used across the SDK: Base64 (RFC 4648, standard and URL-safe alphabets,
// '=' padding, no line breaks), URL percent-coding, MD5 (RFC 1321), AES (FIPS-197) on single
// 16-byte blocks, and the process-wide payload cipher (XOR 0x3F then AES-128 on each of the first
// 25 whole 16-byte blocks). Callers size the output buffers as stated per function.
#pragma once

#include <cstdint>
#include <cstdio>

// ---- Base64 ----
// Output sizes: encoding n bytes needs Zo_Base64EncodedSize(n) bytes (terminating zero included);
// decoding n characters needs at most Zo_Base64DecodedSize(n) bytes.
constexpr int Zo_Base64EncodedSize(int n) { return 4 * ((n + 2) / 3) + 1; }
constexpr int Zo_Base64DecodedSize(int n) { return 3 * n / 4 + 1; }

// Encodes the bytes of a zero-terminated text; returns the number of characters written.
int Zo_Base64Encode(const char* text, char* out);
// Decodes whole groups of four characters (a trailing partial group is ignored); a group with one
// '=' (or one character outside the alphabet) yields two bytes, with two '=' one byte. Returns the
// number of bytes written (the output is also zero-terminated).
int Zo_Base64Decode(const char* text, int length, unsigned char* out);
// Encodes n bytes; returns the number of characters written.
int Zo_Base64EncodeStd(const unsigned char* in, char* out, int n);
// Decodes groups of four until the terminating zero; a group with '=' third yields one byte and
// ends the decoding, with '=' fourth two bytes and ends it. Returns the number of bytes written.
int Zo_Base64DecodeStd(const char* text, unsigned char* out);
int Zo_Base64EncodeUrl(const unsigned char* in, char* out, int n);
int Zo_Base64DecodeUrl(const char* text, unsigned char* out);
// Whole files: the encoder reads 2049-byte chunks; the decoder collects up to 2048 characters at a
// time, skipping CR and LF. Return 0, or -1 for a missing file or a write error.
int Zo_Base64EncodeFile(FILE* in, FILE* out);
int Zo_Base64DecodeFile(FILE* in, FILE* out);

// ---- URL coding ----
// New buffer (release with free(); size 3n + 1): letters, digits, '-', '.', '_' copied, space
// becomes '+', every other byte "%XX" (upper-case). Stores the output length when outLen is given.
char* Zo_UrlEncode(const unsigned char* in, int n, int* outLen);
// '%' with two hex digits (either case) within the n characters becomes that byte, '+' a space,
// everything else is copied. Output (at most n + 1 bytes) is zero-terminated; returns its length.
int Zo_UrlDecode(const char* text, int n, char* out);

// ---- Digest ----
// MD5 of the text's first min(length, 1024) bytes as 32 lower-case hex digits and a zero into
// out[33]; 0, or -1 when text or out is missing.
int ZO_P2P_MD5_Get(const char* text, char* out);

// ---- AES on one block ----
// keyBits 128, 192 or 256 (else -1); inLen < 0, no key or no output: -2. The block is the first 16
// input bytes (zero-padded), the key the first keyBits/8 key bytes (zero-padded). Writes 16 bytes
// to out and returns 16. Safe from any thread.
int Zo_AesEncrypt(int keyBits, const unsigned char* in, int inLen, const unsigned char* key, int keyLen,
                  unsigned char* out);
int Zo_AesDecrypt(int keyBits, const unsigned char* in, int inLen, const unsigned char* key, int keyLen,
                  unsigned char* out);
// Kept for callers; the AES functions need no set-up.
void Zo_AesLockInit();

// ---- Payload cipher (process-wide key) ----
int ZoCipher_SetKey(const char* key, int length);    // min(length, 16) bytes; returns 1
int ZoCipher_SetKey31(const char* key, int length);  // min(length, 31) bytes; returns 1
// In place; -1 when no key is set, else 1. Only whole blocks within the first 400 bytes change.
int ZoCipher_Encrypt(unsigned char* data, int length);
// -1 (data untouched) when length < 4, no key is set, or the data begin with 00 00 00 01; else 1.
int ZoCipher_Decrypt(unsigned char* data, int length);
// Fills the 32-byte random buffer (each byte 7 random bits) and returns it; valid until
// ZoCipher_FreeRand or the next call.
unsigned char* ZoCipher_Rand32();
void ZoCipher_FreeRand();
void ZoCipher_End();
