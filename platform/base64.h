// Base64 (RFC 4648, standard and URL-safe alphabets, '=' padding, no line breaks): the one encoder
// (OpenSSL's) and the one set of decoders, for the transports, the SDK and the user defaults.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace zo::base64 {

// Characters `encode` writes for n bytes, without the terminating zero.
constexpr size_t encodedLength(size_t n) { return 4 * ((n + 2) / 3); }

// Encodes n bytes into out (encodedLength(n) + 1 bytes, zero-terminated); returns the characters
// written. The URL-safe form has '-' and '_' in place of '+' and '/'.
size_t encode(const uint8_t* in, size_t n, char* out, bool urlSafe = false);
std::string encode(std::string_view bytes, bool urlSafe = false);

// Decodes groups of four until the terminating zero or `limit` characters; a group whose third
// character is '=' yields one byte and ends the decoding, one whose fourth is '=' two and ends it.
// Characters outside the alphabet count as zero. Output: at most 3 * n / 4 + 1 bytes, zero-terminated.
// Returns the bytes written.
size_t decodeGroups(const char* text, uint8_t* out, bool urlSafe = false, size_t limit = SIZE_MAX);

// Decodes whole groups of four within `length` characters (a trailing partial group is ignored);
// a group with one '=' (or one character outside the alphabet) yields two bytes, with two or more
// one byte. Output zero-terminated; returns the bytes written.
size_t decodeWholeGroups(const char* text, size_t length, uint8_t* out);

// True when `text` is canonical in shape: a multiple of four characters of the standard alphabet,
// '=' only as the last one or two.
bool isWellFormed(std::string_view text);

}  // namespace zo::base64
