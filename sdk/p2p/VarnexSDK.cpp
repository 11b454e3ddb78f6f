/*
 * Lifecycle calls go to the LKCS transport first and the native one second, and a direct return
 * value is the native one's. The asynchronous start first prepares the UID-prefix table, then
 * counts finished transports in g_initDone to decide when the delegate hears. The two payload
 * routines rewrite the caller's buffer by way of a temporary one.
 */
#include "sdk/p2p/VarnexSDK.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/dispatch.h"
#include "sdk/p2p/ZoConstants.h"
#include "sdk/p2p/ZoGetUid.h"
#include "sdk/p2p/ZoP2P.h"
#include "sdk/tools/Zo_Log.h"
#include "sdk/tools/Zo_Primitives.h"

namespace {
// Which init string each transport starts with.
constexpr int kLkcsInitString = 2;
constexpr int kNativeInitString = 4;

// Incremented by each transport start as it returns (from two worker threads), read on the main
// queue.
std::atomic<int> g_initDone{0};
}  // namespace

void VarnexSDK::initAsync(VarnexInitCallback* delegate) {
  g_initDone.store(0);
  ZoGetUid().runStartupSequence();
  auto start = [delegate](int transport, int initString) {
    zo::dispatch::globalQueue().async([delegate, transport, initString] {
      int r = ZO_P2P_Init(transport, ZoInitString(initString));
      // Counting before posting lets the block of whichever transport finishes last see 2. The r
      // it reports belongs to its own transport and is not a combination of both.
      g_initDone.fetch_add(1);
      zo::dispatch::onMain([delegate, r] {
        if (g_initDone.load() >= 2 && delegate) delegate->onInitResult(r);
      });
    });
  };
  start(kZoTransportLkcs, kLkcsInitString);
  start(kZoTransportNative, kNativeInitString);
}

int VarnexSDK::init() {
  ZO_P2P_Init(kZoTransportLkcs, ZoInitString(kLkcsInitString));
  return ZO_P2P_Init(kZoTransportNative, ZoInitString(kNativeInitString));
}

int VarnexSDK::GetNetWorkDetect() {
  ZO_P2P_GetNetworkDetect(kZoTransportLkcs);
  return ZO_P2P_GetNetworkDetect(kZoTransportNative);
}

int VarnexSDK::uninit() {
  ZO_P2P_DeInit(kZoTransportLkcs);
  return ZO_P2P_DeInit(kZoTransportNative);
}

std::string VarnexSDK::getSDKVersion() { return kZoSdkVersion; }

void VarnexSDK::Zo_SetDebugFlagL(int classFlag, int functionFlag, int level) {
  ZoNSLog::Zo_SetDebugFlag(classFlag, level);
  Zo_SetDebugFlag(functionFlag, level);
  std::fprintf(stderr, "[函数名:%s][行号:%d] %d  %d   %d \n", __func__, __LINE__, functionFlag, classFlag,
               level);
}

int VarnexSDK::ZO_P2P_Encrypt(char* text, int length) {
  if (!text || length < 0) return -1;
  Zo_AesLockInit();
  // Base64 needs four characters per started group of three: 10 bytes give (12 / 3) * 4 = 16, plus
  // 32 spare zeros that also end the text for strlen.
  std::vector<char> out(size_t((length + 2) / 3) * 4 + 32, 0);
  ZoCipher_SetKey(kZoPayloadKey, kZoPayloadKeyLength);
  ZoCipher_Encrypt(reinterpret_cast<unsigned char*>(text), length);
  Zo_Base64EncodeStd(reinterpret_cast<const unsigned char*>(text), out.data(), length);
  ZoCipher_End();
  int n = int(std::strlen(out.data()));
  std::memset(text, 0, size_t(length));
  std::memcpy(text, out.data(), size_t(n));
  return n;
}

int VarnexSDK::ZO_P2P_Decrypt(char* text, int length) {
  if (!text || length < 0) return -1;
  Zo_AesLockInit();
  // The decoder is given no length, so the text is copied into a string that supplies the
  // terminating null.
  std::string b64(text, size_t(length));
  std::vector<unsigned char> out(size_t((length + 3) / 4) * 3 + 32, 0);
  ZoCipher_SetKey(kZoPayloadKey, kZoPayloadKeyLength);
  int m = Zo_Base64DecodeStd(b64.c_str(), out.data());
  if (m < 0) return -1;
  ZoCipher_Decrypt(out.data(), m);
  ZoCipher_End();
  std::memset(text, 0, size_t(length));
  std::memcpy(text, out.data(), size_t(m));
  return m;
}
