// The push service's fixed values in one place. The credential and the servers are this build's
// own (the real service's values are not known here); a build only works with a real push service
// when they match its values.
#pragma once

// Login values of every push operation.
constexpr const char* kZoPushUser = "admin";
constexpr const char* kZoPushCredential = "q7m2v9k4x";  // nine lower-case letters and digits
constexpr const char* kZoPushCompany = "varnex";

// Protocol.
constexpr int kZoPushPort = 16888;
constexpr unsigned kZoPushMagic = 0x8888;
constexpr unsigned kZoPushCmdLogin = 0x10000;
constexpr unsigned kZoPushCmdRegister = 0x10002;
constexpr unsigned kZoPushCmdBind = 0x10004;
constexpr unsigned kZoPushCmdUnbind = 0x10006;
constexpr int kZoPushHeaderSize = 16;
constexpr int kZoPushReplyHeaderSize = 20;
constexpr int kZoPushLoginPayloadSize = 184;
constexpr int kZoPushRegisterPayloadSize = 292;
constexpr int kZoPushBindPayloadSize = 264;
constexpr int kZoPushTargetMax = 255;  // push target text, without its terminator
constexpr int kZoPushCombinedBodyMax = 5120;

// Time-outs in milliseconds. The plain operations' reads have none of their own in the protocol's
// first form; they use the combined form's 25 s so a server that accepts and stalls cannot hold a
// caller for ever.
constexpr int kZoPushConnectMs = 15000;
constexpr int kZoPushCombinedMs = 25000;
constexpr int kZoPushReadMs = 25000;
constexpr int kZoRedirectMinMs = 10000;

// Push server A (the default push server) is ZoPushServer('A') of the SDK's constants; the
// environment variable ZO_PUSH_HOST (a dotted IPv4 address) replaces it, for tests and tools.
