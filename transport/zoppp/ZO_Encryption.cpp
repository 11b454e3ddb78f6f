#include "transport/zoppp/ZO_Encryption.h"

#include <cstring>
#include <mutex>

#include "transport/zoppp/ZO_Global.h"

namespace zo::p2p {
namespace {

// 95 printable characters, each mapped to a distinct pair of upper-case letters: the first letter
// from kFirst by the character's index mod 26, the second from kSecond shifted by the index / 26,
// so no two characters share a pair.
constexpr char kFirst[] = "QWERTYUIOPASDFGHJKLZXCVBNM";
constexpr char kSecond[] = "MNBVCXZLKJHGFDSAPOIUYTREWQ";
constexpr int kPrintable = 0x7F - 0x20;

std::mutex g_coderMu;  // guards g_pairs and g_built
char g_pairs[kPrintable][2];
bool g_built = false;

void buildLocked() {
  if (g_built) return;
  for (int i = 0; i < kPrintable; ++i) {
    g_pairs[i][0] = kFirst[i % 26];
    g_pairs[i][1] = kSecond[(i / 26 * 5 + i % 26) % 26];
  }
  g_built = true;
}

}  // namespace

void ZO_StrCoderInit() {
  std::lock_guard lock(g_coderMu);
  buildLocked();
}

void ZO_StrCoderDeInit() {
  std::lock_guard lock(g_coderMu);
  g_built = false;
}

bool ZO_DecStr(const char* stored, std::string& out) {
  out.clear();
  if (!stored) return false;
  std::lock_guard lock(g_coderMu);
  buildLocked();
  size_t n = std::strlen(stored) / 2;
  std::string plain;
  plain.reserve(n);
  for (size_t k = 0; k < n; ++k) {
    char a = stored[2 * k], b = stored[2 * k + 1];
    int found = -1;
    for (int i = 0; i < kPrintable; ++i) {
      if (g_pairs[i][0] == a && g_pairs[i][1] == b) {
        found = i;
        break;
      }
    }
    if (found < 0) {
      ZO_LOG("[%s][%4d],%s:decode error!!!\n\n");
      return false;
    }
    plain += static_cast<char>(0x20 + found);
  }
  out = std::move(plain);
  return true;
}

std::string ZO_EncStr(const std::string& plain) {
  std::lock_guard lock(g_coderMu);
  buildLocked();
  std::string out;
  out.reserve(plain.size() * 2);
  for (unsigned char c : plain) {
    if (c < 0x20 || c >= 0x7F) continue;
    out += g_pairs[c - 0x20][0];
    out += g_pairs[c - 0x20][1];
  }
  return out;
}

}  // namespace zo::p2p
