// The three keyed byte transformations of the library: the server-string codec (names of the P2P
// servers hidden in letter pairs), the datagram scrambler (whole datagrams, keyed by the text after
// ':' of the server string) and the payload scrambler (login payloads, with a 4-byte check tail).
// None of them is a cipher: they only keep the bytes from being plain text on the wire.
#pragma once

#include <cstddef>
#include <cstdint>

namespace lkcs {

inline constexpr size_t kMaxKeyChars = 20;  // datagram keys use at most this many characters

// Server-string codec. Encode writes two letters 'A'..'P' per byte of `plain` (no terminator
// counted); -1 when `out` cannot hold them and a terminator. Decode reads the part of `text`
// before the first ':'; writes at most outSize - 1 bytes and terminates; 0, or -1 when the output
// was full or a letter pair is invalid (what was decoded so far stays).
int serverStringEncode(const char* plain, char* out, size_t outSize);
int serverStringDecode(const char* text, char* out, size_t outSize);

// Payload scrambler. Encode: n + 4 bytes, or -1 when capacity < n + 4. Decode: n - 4, or -1 when
// n < 4, capacity < n - 4 or the check tail is wrong. `key` may be null (unkeyed).
int payloadEncode(const uint8_t* in, size_t n, uint8_t* out, size_t capacity, const char* key);
int payloadDecode(const uint8_t* in, size_t n, uint8_t* out, size_t capacity, const char* key);

// Datagram scrambler: `out` gets n bytes; in and out may be the same buffer. An empty or null key
// copies.
void datagramScramble(const char* key, const uint8_t* in, uint8_t* out, size_t n);
void datagramUnscramble(const char* key, const uint8_t* in, uint8_t* out, size_t n);

}  // namespace lkcs
