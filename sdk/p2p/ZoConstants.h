// The SDK's built-in constants, all in one place: the platform's init strings (enciphered server
// lists handed unchanged to the stacks), the push and UID-list servers, the two long prefixes, the
// fixed payload key with the scramble table and the two key-derivation constants. A build only
// works with real devices and servers when these match theirs.
#pragma once

#include <string>

// The SDK's version text.
constexpr const char* kZoSdkVersion = "1.0.1";

// Fixed payload key: six lower-case letters, then four digits.
constexpr const char* kZoPayloadKey = "vrnxkq4827";
constexpr int kZoPayloadKeyLength = 10;
// The newer scheme's 43-byte XOR table (printable characters).
constexpr const char kZoScrambleTable[44] = "ASpU#Extqf9ZphKz5tQCVhx79UX2?8ig*BXsYcCCKuE";
constexpr int kZoScrambleTableLength = 43;
// Key-derivation constants: upper-case hexadecimal letters and digits, 7 and 8 characters.
constexpr const char* kZoKeyConstantA = "3C9E71B";
constexpr const char* kZoKeyConstantB = "58D2A0F6";

// Init string `n` (1..16); "" for any other number.
const char* ZoInitString(int n);
// Push server 'A'..'I' (dotted IPv4 text); "" for any other letter.
const char* ZoPushServer(char letter);

// The two prefixes longer than four letters that the built-in table and the fallback codes name.
constexpr const char* kZoPrefixFive = "RVNXA";
constexpr const char* kZoPrefixSix = "RVNXAB";

// The UID-list service: two fixed servers on TCP 33001. The environment variable ZO_UIDLIST_HOST
// (a dotted IPv4 address) replaces both, for tests and private deployments.
constexpr int kZoUidListPort = 33001;
std::string ZoUidListServer(int which);  // 0 primary, 1 fallback

// The application's display name sent with UID-list requests.
std::string ZoDisplayName();
