// The application's door into the SDK's process-wide state: start and stop both peer-to-peer
// transports, network detection, the SDK version, the logging switches, and a text cipher with
// the fixed payload key. Per-device work is ZoCamera's.
#pragma once

#include <string>

// Completion of VarnexSDK::initAsync, reported on the main queue.
class VarnexInitCallback {
 public:
  virtual ~VarnexInitCallback() = default;
  virtual void onInitResult(int result) { (void)result; }
};

class VarnexSDK {
 public:
  VarnexSDK() = delete;

  // Seeds and checks the UID-prefix table on the calling thread, then starts both transports on
  // the global queue and calls delegate->onInitResult on the main queue once both have returned.
  // The delegate (may be null) must outlive the start.
  static void initAsync(VarnexInitCallback* delegate);
  // Both transports on the calling thread; returns the native stack's result.
  static int init();
  static int GetNetWorkDetect();
  static int uninit();
  static std::string getSDKVersion();
  // Class-log debug flag, function-log debug flag, level flag (0 all, 1 errors only).
  static void Zo_SetDebugFlagL(int classFlag, int functionFlag, int level);
  // In place: enciphers `length` bytes with the fixed key and replaces them by their Base64 text
  // (the buffer must hold ceil(length / 3) * 4 bytes); returns the text length or -1.
  static int ZO_P2P_Encrypt(char* text, int length);
  // In place: Base64 text to deciphered bytes; returns their count or -1.
  static int ZO_P2P_Decrypt(char* text, int length);
  static int Zo_test() { return 1; }
};
