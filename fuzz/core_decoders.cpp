// The text decoders of the primitives on arbitrary input: outputs stay within the sizes the
// callers are told to provide, and encode/decode round trips hold.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "sdk/tools/Zo_Primitives.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  int n = int(size);

  // Decoders: output of at most 3n/4 + 1 bytes (the caller's documented size).
  std::vector<unsigned char> out(size_t(Zo_Base64DecodedSize(n)));
  if (Zo_Base64Decode(text.c_str(), n, out.data()) >= int(out.size())) std::abort();
  if (Zo_Base64DecodeStd(text.c_str(), out.data()) >= int(out.size())) std::abort();
  if (Zo_Base64DecodeUrl(text.c_str(), out.data()) >= int(out.size())) std::abort();
  std::vector<char> url(size + 1);
  if (Zo_UrlDecode(text.data(), n, url.data()) > n) std::abort();

  // Round trips.
  std::vector<char> enc(size_t(Zo_Base64EncodedSize(n)));
  int m = Zo_Base64EncodeStd(data, enc.data(), n);
  if (m != Zo_Base64EncodedSize(n) - 1) std::abort();
  std::vector<unsigned char> back(size_t(Zo_Base64DecodedSize(m)));
  int k = Zo_Base64DecodeStd(enc.data(), back.data());
  if (k != n || (n && std::memcmp(back.data(), data, size) != 0)) std::abort();
  int encLen = 0;
  char* u = Zo_UrlEncode(data, n, &encLen);
  if (!u) std::abort();
  std::vector<char> dec(size_t(encLen) + 1);
  int d = Zo_UrlDecode(u, encLen, dec.data());
  std::free(u);
  if (d != n || (n && std::memcmp(dec.data(), data, size) != 0)) std::abort();

  char md5[33];
  if (ZO_P2P_MD5_Get(text.c_str(), md5) != 0 || std::strlen(md5) != 32) std::abort();
  return 0;
}
