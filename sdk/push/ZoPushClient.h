// The push-server client: registers a device UID with a push server for one push target (a
// phone's push token with its push service) and removes such a registration, over TCP 16888; plus
// the HTTP redirect lookup. Every operation opens, uses and closes its own connection.
//
// Request: 16-byte header {u32 LE command, u16 BE payload length, u16 0, u32 LE 0x8888,
// u32 LE second command (combined form) or 0} and the payload. Reply: 20-byte header {u32, u16 BE
// body length, u16, u32 LE 0x8888, u32, i32 LE status (0 success)} and the body.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// A reply body read by Zo_Push_SendCMD.
struct ZoPushReply {
  uint32_t length = 0;
  std::vector<uint8_t> body;
};

// One plain exchange on a connected socket: 0 success, 5 bad magic or non-zero status, 7 short
// header or body (or a time-out), 8 send failed, 11 no memory. Without a reply record the body is
// left unread.
int Zo_Push_SendCMD(int sock, const void* payload, uint32_t command, int length, ZoPushReply* reply);
// Login on a connected socket: 0 logged in (login value stored), 1 exchange failed (or login texts
// that do not fit), 2 reply without body.
int ZOPUSH_Login(int sock, const char* user, const char* credential, const char* company,
                 int32_t* loginValue);
// Plain operations (connect within 15 s, login, command, close).
// Register: 0 (subscription number stored), 1 connect or exchange failed, the login's 1 or 2,
// 3 reply without body.
int ZOPUSH_Regist(const char* user, const char* credential, const char* company, const char* uid,
                  const char* target, int32_t* subId, const char* server);
// Bind and unbind: 0, -1 exchange failed, 1 connect failed, the login's 1 or 2.
int ZOPUSH_Bind(int32_t subId, const char* user, const char* credential, const char* company,
                const char* target, const char* server);
int ZOPUSH_unBind(int32_t subId, const char* user, const char* credential, const char* company,
                  const char* target, const char* server);
// Combined form: login and one command in one request. Returns the still open connection (the
// caller closes it) with the reply body's first four bytes in *value, or -1.
int Zo_PushServer_LoginExt(const char* user, const char* credential, const char* company,
                           uint32_t secondCommand, const void* payload, int payloadLength, int32_t* value,
                           const char* server);
// 0 or -1.
int ZOPUSH_BindExt(const char* user, const char* credential, const char* company, const char* uid,
                   const char* target, int32_t* subId, const char* server);
int ZOPUSH_unBindExt(const char* user, const char* credential, const char* company, const char* target,
                     int32_t subId, const char* server);

// HTTP redirect lookup: the Location of a 301 or 302 answer to "GET path", or nothing.
// The EXT form waits max(timeoutSeconds, 10) seconds in all, the other form 10 seconds.
std::optional<std::string> ZOUPGrade_GetRedirctUrl_EXT(const char* host, int port, const char* path,
                                                       int timeoutSeconds);
std::optional<std::string> ZOUPGrade_GetRedirctUrl(const char* host, int port, const char* path);
// The Location of a redirect answer text, or nothing (exposed for tests and fuzzing).
std::optional<std::string> ZoRedirect_ParseAnswer(const char* text, size_t length);

// 0 when data came, -1 on an error or a closed connection, -2 on time-out.
int ZO_Push_Socket_ReadOnce(int sock, void* buffer, int size, int timeoutMs);
void ZO_Push_Socket_Close(int sock);

// --- Request building (also used by the simulated push server and the tests) ---
std::vector<uint8_t> ZoPush_Header(uint32_t command, int payloadLength, uint32_t secondCommand = 0);
// 184 bytes; nothing when the credential and company text is longer than 96 characters.
std::optional<std::vector<uint8_t>> ZoPush_LoginPayload(const char* user, const char* credential,
                                                        const char* company);
// 292 bytes; nothing when the UID is longer than 32 or the target longer than 255 characters.
std::optional<std::vector<uint8_t>> ZoPush_RegisterPayload(const char* uid, const char* target);
// 264 bytes; nothing when the target is longer than 255 characters.
std::optional<std::vector<uint8_t>> ZoPush_BindPayload(int32_t subId, const char* target);
// The combined request around a login payload.
std::vector<uint8_t> ZoPush_CombinedRequest(const std::vector<uint8_t>& login, uint32_t secondCommand,
                                            const void* payload, int payloadLength);

// For tests and tools: replaces the connect and read time-outs (0 restores the defaults).
void ZoPush_SetTimeoutsMs(int connectMs, int ioMs);
