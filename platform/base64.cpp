/*
 * Turns bytes into Base64 text through OpenSSL and text back into bytes through its own table-free
 * lookup. One lookup serves both decoders and the shape check, so they agree on the alphabet. The
 * decoders differ at padding: one stops there, the other carries on with the next group. Neither
 * reports bad characters; a caller that must reject them runs the shape check first.
 */
#include "platform/base64.h"

#include <openssl/evp.h>

#include <climits>
#include <vector>

namespace zo::base64 {

namespace {

// Value of one character, or -1. Both alphabets share their first 62 characters.
int value(char c, bool urlSafe) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == (urlSafe ? '-' : '+')) return 62;
  if (c == (urlSafe ? '_' : '/')) return 63;
  return -1;
}

}  // namespace

size_t encode(const uint8_t* in, size_t n, char* out, bool urlSafe) {
  if (out == nullptr) return 0;
  // With n at zero the loop still runs once, encodes nothing and leaves an empty, terminated
  // string.
  if (in == nullptr) n = 0;
  size_t written = 0;
  // EVP_EncodeBlock takes an int count: whole groups of three at a time keep the padding at the end.
  constexpr size_t kChunk = size_t(INT_MAX / 4) / 3 * 3;
  do {
    size_t take = n < kChunk ? n : kChunk;
    // Each call also writes a terminating zero, which the next chunk overwrites because written
    // does not count it.
    written += size_t(EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out + written), in, int(take)));
    in += take, n -= take;
  } while (n > 0);
  out[written] = 0;
  if (urlSafe) {
    for (size_t i = 0; i < written; ++i) {
      if (out[i] == '+') out[i] = '-';
      if (out[i] == '/') out[i] = '_';
    }
  }
  return written;
}

std::string encode(std::string_view bytes, bool urlSafe) {
  std::vector<char> out(encodedLength(bytes.size()) + 1);
  size_t n = encode(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), out.data(), urlSafe);
  return std::string(out.data(), n);
}

size_t decodeGroups(const char* text, uint8_t* out, bool urlSafe, size_t limit) {
  if (text == nullptr || out == nullptr) return 0;
  size_t o = 0;
  // The tests run left to right and stop at the first zero, so nothing past the terminator is
  // read.
  for (size_t i = 0; i + 4 <= limit && text[i] && text[i + 1] && text[i + 2] && text[i + 3]; i += 4) {
    const char* g = text + i;
    int a = value(g[0], urlSafe), b = value(g[1], urlSafe);
    int c = g[2] == '=' ? 0 : value(g[2], urlSafe);
    int d = g[3] == '=' ? 0 : value(g[3], urlSafe);
    a = a < 0 ? 0 : a, b = b < 0 ? 0 : b, c = c < 0 ? 0 : c, d = d < 0 ? 0 : d;
    uint32_t v = uint32_t(a) << 18 | uint32_t(b) << 12 | uint32_t(c) << 6 | uint32_t(d);
    // "QQ==" gives a = b = 16, so v is 0x410000 and the single byte is 0x41.
    out[o++] = uint8_t(v >> 16);
    if (g[2] == '=') break;
    out[o++] = uint8_t(v >> 8);
    if (g[3] == '=') break;
    out[o++] = uint8_t(v);
  }
  out[o] = 0;
  return o;
}

size_t decodeWholeGroups(const char* text, size_t length, uint8_t* out) {
  if (text == nullptr || out == nullptr) return 0;
  size_t o = 0;
  for (size_t i = 0; i + 4 <= length; i += 4) {
    int v[4];
    int bad = 0;  // '=' or characters outside the alphabet
    for (int j = 0; j < 4; ++j) {
      v[j] = value(text[i + j], false);
      if (v[j] < 0) v[j] = 0, ++bad;
    }
    uint32_t w = uint32_t(v[0]) << 18 | uint32_t(v[1]) << 12 | uint32_t(v[2]) << 6 | uint32_t(v[3]);
    out[o++] = uint8_t(w >> 16);
    // Going on instead of stopping lets joined padded pieces decode: "QQ==QQ==" yields two bytes
    // here, one in decodeGroups.
    if (bad >= 2) continue;
    out[o++] = uint8_t(w >> 8);
    if (bad == 1) continue;
    out[o++] = uint8_t(w);
  }
  out[o] = 0;
  return o;
}

bool isWellFormed(std::string_view text) {
  if (text.size() % 4 != 0) return false;
  size_t pad = text.find('=');
  if (pad == std::string_view::npos) pad = text.size();
  // Counts from the first '=' to the end, so "QQ==" passes and "Q===" fails; empty text passes.
  if (text.size() - pad > 2) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    if (i < pad ? value(text[i], false) < 0 : text[i] != '=') return false;
  }
  return true;
}

}  // namespace zo::base64
