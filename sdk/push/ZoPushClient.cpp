/*
 * Registers, binds and unbinds push subscriptions over short-lived TCP connections, and looks up
 * HTTP redirects. In the plain form the client connects, logs in, sends one command on the same
 * socket and closes it. The combined form packs the login and the second command into a single
 * request and reads one reply. Both build their bytes with the same header and payload functions
 * and check replies for the same magic and status. Time limits come from constants unless the two
 * process-wide overrides are set.
 */
#include "sdk/push/ZoPushClient.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <optional>

#include "sdk/p2p/ZoGetUid.h"
#include "sdk/push/ZoPushConstants.h"
#include "sdk/tools/Zo_Log.h"
#include "sdk/tools/Zo_Primitives.h"

namespace {

// Zero means no override. The values are atomic because they may be set while another thread is in
// the middle of an exchange.
std::atomic<int> gConnectOverrideMs{0};
std::atomic<int> gIoOverrideMs{0};

int connectMs(int normal) {
  // Loaded once, so the value tested is the value returned even if it changes in between.
  int o = gConnectOverrideMs.load();
  return o > 0 ? o : normal;
}
int ioMs(int normal) {
  int o = gIoOverrideMs.load();
  return o > 0 ? o : normal;
}

void log(const char* text, int value, int level) {
  Zo_LogE1(__FILE__, "push", __LINE__, text, value, 0, 1, level);
}

// Written byte by byte, so the result does not depend on the machine's own byte order.
void putU32le(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v), p[1] = uint8_t(v >> 8), p[2] = uint8_t(v >> 16), p[3] = uint8_t(v >> 24);
}
uint32_t getU32le(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// The first four bytes of a body as i32 LE; a body too short to hold them has no value (a
// subscription number made up with zero bytes would bind or unbind somebody else's).
constexpr size_t kBodyValueSize = 4;
// Bytes after the fourth are ignored: a body of 01 02 00 00 and more gives 513.
std::optional<int32_t> bodyValue(const std::vector<uint8_t>& body) {
  if (body.size() < kBodyValueSize) {
    log("reply body too short for its number", int(body.size()), 1);
    return std::nullopt;
  }
  return int32_t(getU32le(body.data()));
}

// Copies a text into a zero-padded field; false when it is longer than `most` characters.
bool putText(uint8_t* field, size_t fieldSize, const char* text, size_t most) {
  std::memset(field, 0, fieldSize);
  if (text == nullptr) return true;
  size_t n = std::strlen(text);
  // A text of exactly `most` characters is accepted. When `most` equals the field size the field
  // then has no terminating zero, so it must be read by its length.
  if (n > most) return false;
  std::memcpy(field, text, n);
  return true;
}

struct ReplyHeader {
  uint32_t bodyLength;
  uint32_t magic;
  int32_t status;
};

// The body length is high byte first, unlike the little-endian magic and status: 01 04 means 260.
// `h` must hold at least 20 bytes.
ReplyHeader parseReplyHeader(const uint8_t* h) {
  return {uint32_t(h[4]) << 8 | h[5], getU32le(h + 8), int32_t(getU32le(h + 16))};
}

// Connects to the push server's port; -1 on failure.
int connectPush(const char* server, int timeoutMs) {
  int sock = -1;
  if (server == nullptr || ZO_Push_Connect_Host(server, kZoPushPort, timeoutMs, &sock) != 0) return -1;
  return sock;
}

// Connects to the push server and logs in: 0 with the socket, 1 when the server cannot be
// reached, or the login's own result (the socket then closed).
int connectAndLogin(const char* server, const char* user, const char* credential, const char* company,
                    int* sock) {
  *sock = connectPush(server, connectMs(kZoPushConnectMs));
  if (*sock < 0) {
    log("connect push server failed", kZoPushPort, 1);
    return 1;
  }
  int32_t loginValue = 0;
  // Login itself returns 0, 1 or 2, so a result of 1 from this function can mean either an
  // unreachable server or a failed login.
  int rc = ZOPUSH_Login(*sock, user, credential, company, &loginValue);
  if (rc != 0) {
    // On failure the socket is closed here and set to -1, so the caller has one to close only
    // after a result of 0.
    close(*sock);
    *sock = -1;
  }
  return rc;
}

int plainCommand(uint32_t command, int32_t subId, const char* user, const char* credential,
                 const char* company, const char* target, const char* server) {
  // Built before connecting, so a target that is too long is refused without touching the network.
  auto payload = ZoPush_BindPayload(subId, target);
  if (!payload) {
    log("push target too long", 0, 1);
    return -1;
  }
  int sock = -1;
  int rc = connectAndLogin(server, user, credential, company, &sock);
  if (rc != 0) return rc;
  rc = Zo_Push_SendCMD(sock, payload->data(), command, int(payload->size()), nullptr);
  close(sock);
  log(command == kZoPushCmdBind ? "bind" : "unbind", rc, rc == 0 ? 0 : 1);
  // A failed command becomes -1, which keeps it apart from the positive codes of the connect and
  // login step.
  return rc == 0 ? 0 : -1;
}

}  // namespace

void ZoPush_SetTimeoutsMs(int connect, int io) {
  // Zero or a negative value is stored as 0, which brings the normal limits back.
  gConnectOverrideMs.store(connect > 0 ? connect : 0);
  gIoOverrideMs.store(io > 0 ? io : 0);
}

// ---- Building ----

std::vector<uint8_t> ZoPush_Header(uint32_t command, int payloadLength, uint32_t secondCommand) {
  std::vector<uint8_t> h(kZoPushHeaderSize, 0);
  putU32le(h.data(), command);
  // The length goes high byte first, so 300 is stored as 01 2C, while the other numbers are
  // little-endian. It has 16 bits, so callers must keep it at 65535 or less.
  h[4] = uint8_t(uint32_t(payloadLength) >> 8);
  h[5] = uint8_t(payloadLength);
  putU32le(h.data() + 8, kZoPushMagic);
  putU32le(h.data() + 12, secondCommand);
  return h;
}

std::optional<std::vector<uint8_t>> ZoPush_LoginPayload(const char* user, const char* credential,
                                                        const char* company) {
  std::vector<uint8_t> p(kZoPushLoginPayloadSize, 0);
  std::string u = user ? user : "", c = company ? company : "";
  // A user longer than 32 bytes or a company longer than 24 is cut without an error, and a field
  // filled to the end has no terminating zero. The secret below uses the company uncut.
  std::memcpy(p.data(), u.data(), u.size() < 32 ? u.size() : 32);
  std::memcpy(p.data() + 32, c.data(), c.size() < 24 ? c.size() : 24);
  std::string secret = std::string(credential ? credential : "") + ":" + c;
  if (secret.size() > 96) return std::nullopt;  // its Base64 would not fit the 128-byte field
  char encoded[Zo_Base64EncodedSize(96)];
  int n = Zo_Base64Encode(secret.c_str(), encoded);
  // The encoded secret starts at 56, after the 32-byte user and the 24-byte company. With up to
  // 128 bytes of Base64 the payload has to hold 184.
  std::memcpy(p.data() + 56, encoded, size_t(n));
  return p;
}

std::optional<std::vector<uint8_t>> ZoPush_RegisterPayload(const char* uid, const char* target) {
  std::vector<uint8_t> p(kZoPushRegisterPayloadSize, 0);
  // The first four bytes stay zero; the bind payload keeps its subscription number there. The uid
  // fills 4 to 35 and the target starts at 36.
  if (!putText(p.data() + 4, 32, uid, 32) || !putText(p.data() + 36, 256, target, kZoPushTargetMax))
    return std::nullopt;
  return p;
}

std::optional<std::vector<uint8_t>> ZoPush_BindPayload(int32_t subId, const char* target) {
  std::vector<uint8_t> p(kZoPushBindPayloadSize, 0);
  putU32le(p.data(), uint32_t(subId));
  if (!putText(p.data() + 4, 256, target, kZoPushTargetMax)) return std::nullopt;
  return p;
}

std::vector<uint8_t> ZoPush_CombinedRequest(const std::vector<uint8_t>& login, uint32_t secondCommand,
                                            const void* payload, int payloadLength) {
  // Register and unbind are the two commands that carry a payload. For any other command the
  // payload is left out and not counted in the length.
  bool carries = (secondCommand == kZoPushCmdRegister || secondCommand == kZoPushCmdUnbind) &&
                 payload != nullptr && payloadLength > 0;
  int extra = carries ? payloadLength : 0;
  // The header's length covers the login block and the payload together, while its second command
  // number says what to do after the login.
  std::vector<uint8_t> r = ZoPush_Header(kZoPushCmdLogin, int(login.size()) + extra, secondCommand);
  r.insert(r.end(), login.begin(), login.end());
  if (carries) {
    auto* p = static_cast<const uint8_t*>(payload);
    r.insert(r.end(), p, p + extra);
  }
  return r;
}

// ---- Plain exchanges ----

int Zo_Push_SendCMD(int sock, const void* payload, uint32_t command, int length, ZoPushReply* reply) {
  // The length must fit the header's 16 bits. Bad arguments give 8, the same code as a failed
  // send, since in both cases no complete request went out.
  if (length < 0 || length > 0xFFFF || (length > 0 && payload == nullptr)) return 8;
  std::vector<uint8_t> request = ZoPush_Header(command, length);
  if (length > 0) {
    auto* p = static_cast<const uint8_t*>(payload);
    request.insert(request.end(), p, p + length);
  }
  // The limit is given separately to the write and to each of the two reads, so a slow exchange
  // can last longer than this value.
  int timeout = ioMs(kZoPushReadMs);
  if (ZO_Push_Socket_Write(sock, request.data(), int(request.size()), timeout) != 0) return 8;
  uint8_t head[kZoPushReplyHeaderSize];
  if (ZO_Push_Socket_Read(sock, head, kZoPushReplyHeaderSize, timeout) != kZoPushReplyHeaderSize) return 7;
  ReplyHeader h = parseReplyHeader(head);
  // Without the right magic the other header fields mean nothing, so no length is acted on before
  // this check.
  if (h.magic != kZoPushMagic || h.status != 0) return 5;
  // With a null `reply` a body stays unread in the socket, and would come ahead of the next
  // answer; close the socket after such a call. An empty body leaves `reply` as it was.
  if (h.bodyLength == 0 || reply == nullptr) return 0;
  try {
    reply->body.assign(h.bodyLength, 0);
  } catch (...) {
    return 11;
  }
  int got = ZO_Push_Socket_Read(sock, reply->body.data(), int(h.bodyLength), timeout);
  if (got != int(h.bodyLength)) {
    Zo_LogE2(__FILE__, __func__, __LINE__, "short reply body", got, int(h.bodyLength), 0, 1, 1);
    // Cleared so that a partly received body cannot be taken for a complete one.
    reply->body.clear();
    return 7;
  }
  reply->length = h.bodyLength;
  return 0;
}

// Returns 1 when the payload cannot be built or the exchange fails in any way, and 2 when the
// server accepted but sent fewer than four bytes. The socket stays open in each case, as it
// belongs to the caller.
int ZOPUSH_Login(int sock, const char* user, const char* credential, const char* company,
                 int32_t* loginValue) {
  auto payload = ZoPush_LoginPayload(user, credential, company);
  if (!payload) return 1;
  ZoPushReply reply;
  if (Zo_Push_SendCMD(sock, payload->data(), kZoPushCmdLogin, int(payload->size()), &reply) != 0) return 1;
  const std::optional<int32_t> value = bodyValue(reply.body);
  if (!value) return 2;
  if (loginValue) *loginValue = *value;
  return 0;
}

// Returns 1 for texts that are too long, an unreachable server or a failed exchange, 2 for a login
// reply without its number, and 3 for a register reply without one. `subId` is written on success
// alone.
int ZOPUSH_Regist(const char* user, const char* credential, const char* company, const char* uid,
                  const char* target, int32_t* subId, const char* server) {
  auto payload = ZoPush_RegisterPayload(uid, target);
  if (!payload) {
    log("uid or push target too long", 0, 1);
    return 1;
  }
  int sock = -1;
  int rc = connectAndLogin(server, user, credential, company, &sock);
  if (rc != 0) return rc;
  ZoPushReply reply;
  rc = Zo_Push_SendCMD(sock, payload->data(), kZoPushCmdRegister, int(payload->size()), &reply);
  // Closed before the result is looked at, so success and failure both release the socket.
  close(sock);
  if (rc != 0) return 1;
  const std::optional<int32_t> number = bodyValue(reply.body);
  if (!number) return 3;
  if (subId) *subId = *number;
  log("register subscription", *number, 0);
  return 0;
}

int ZOPUSH_Bind(int32_t subId, const char* user, const char* credential, const char* company,
                const char* target, const char* server) {
  return plainCommand(kZoPushCmdBind, subId, user, credential, company, target, server);
}

int ZOPUSH_unBind(int32_t subId, const char* user, const char* credential, const char* company,
                  const char* target, const char* server) {
  return plainCommand(kZoPushCmdUnbind, subId, user, credential, company, target, server);
}

// ---- Combined form ----

int Zo_PushServer_LoginExt(const char* user, const char* credential, const char* company,
                           uint32_t secondCommand, const void* payload, int payloadLength, int32_t* value,
                           const char* server) {
  auto login = ZoPush_LoginPayload(user, credential, company);
  // Leaves room for the login block, so that login and payload together still fit the 16-bit
  // length.
  if (!login || payloadLength < 0 || payloadLength > 0xFFFF - kZoPushLoginPayloadSize) {
    log("push login texts or payload too long", payloadLength, 1);
    return -1;
  }
  std::vector<uint8_t> request = ZoPush_CombinedRequest(*login, secondCommand, payload, payloadLength);
  int timeout = ioMs(kZoPushCombinedMs);
  int sock = connectPush(server, connectMs(kZoPushCombinedMs));
  if (sock < 0) {
    log("LoginExt connect failed", kZoPushPort, 1);
    return -1;
  }
  // Every failure after the connection is made leaves through here, so the socket is closed
  // exactly once.
  auto fail = [&](const char* why, int v) {
    log(why, v, 1);
    close(sock);
    return -1;
  };
  if (ZO_Push_Socket_Write(sock, request.data(), int(request.size()), timeout) != 0)
    return fail("LoginExt send failed", int(request.size()));
  uint8_t head[kZoPushReplyHeaderSize];
  int got = ZO_Push_Socket_Read(sock, head, kZoPushReplyHeaderSize, timeout);
  if (got != kZoPushReplyHeaderSize) return fail("LoginExt short reply header", got);
  ReplyHeader h = parseReplyHeader(head);
  if (h.magic != kZoPushMagic) return fail("LoginExt bad magic", int(h.magic));
  // Checked before the buffer is allocated, so the length in the reply cannot ask for more memory
  // than the limit.
  if (h.bodyLength > uint32_t(kZoPushCombinedBodyMax))
    return fail("LoginExt reply body too long", int(h.bodyLength));
  if (h.status != 0) return fail("LoginExt status", h.status);
  // An empty body is accepted and leaves `value` untouched, so a caller who must tell the two
  // cases apart should preset it. A body that is present must hold at least four bytes.
  if (h.bodyLength > 0) {
    std::vector<uint8_t> body(h.bodyLength);
    got = ZO_Push_Socket_Read(sock, body.data(), int(h.bodyLength), timeout);
    if (got != int(h.bodyLength)) return fail("LoginExt short reply body", got);
    const std::optional<int32_t> number = bodyValue(body);
    if (!number) return fail("LoginExt reply body too short for its number", got);
    if (value) *value = *number;
  }
  log("LoginExt ok", value ? *value : 0, 0);
  // Success hands the open socket to the caller, who must close it.
  return sock;
}

int ZOPUSH_BindExt(const char* user, const char* credential, const char* company, const char* uid,
                   const char* target, int32_t* subId, const char* server) {
  auto payload = ZoPush_RegisterPayload(uid, target);
  if (!payload) return -1;
  // Sends the register command, with the uid in the payload, and takes the new number from the
  // reply into `subId`.
  int sock = Zo_PushServer_LoginExt(user, credential, company, kZoPushCmdRegister, payload->data(),
                                    int(payload->size()), subId, server);
  if (sock < 0) return -1;
  close(sock);
  return 0;
}

int ZOPUSH_unBindExt(const char* user, const char* credential, const char* company, const char* target,
                     int32_t subId, const char* server) {
  auto payload = ZoPush_BindPayload(subId, target);
  if (!payload) return -1;
  // Receives the number from the reply, which is not used further.
  int32_t value = 0;
  int sock = Zo_PushServer_LoginExt(user, credential, company, kZoPushCmdUnbind, payload->data(),
                                    int(payload->size()), &value, server);
  if (sock < 0) return -1;
  close(sock);
  return 0;
}

// ---- Redirect lookup ----

std::optional<std::string> ZoRedirect_ParseAnswer(const char* text, size_t length) {
  if (text == nullptr) return std::nullopt;
  std::string answer(text, length);
  // The status is matched by its full text and exact case, anywhere in the answer. A redirect with
  // another code or wording gives no result.
  if (answer.find("302 Found") == std::string::npos &&
      answer.find("301 Moved Permanently") == std::string::npos)
    return std::nullopt;
  size_t at = answer.find("Location:");
  if (at == std::string::npos) return std::nullopt;
  // The line must be complete. If the answer was cut off inside it, nothing is returned rather
  // than half an address.
  size_t newline = answer.find('\n', at);
  if (newline == std::string::npos) return std::nullopt;
  size_t begin = at + 10;  // past "Location:" and one space
  size_t end = newline;
  // For "Location: /a" ended by CR LF, counted from the start of the line, the newline is at 13.
  // The CR at 12 is dropped and characters 10 and 11, "/a", are returned.
  if (end > at && answer[end - 1] == '\r') --end;
  if (begin >= end) return std::nullopt;  // a line too short to hold a value
  return answer.substr(begin, end - begin);
}

namespace {

std::optional<std::string> redirect(const char* host, int port, const char* path, int totalMs) {
  if (host == nullptr || path == nullptr || host[0] == 0 || path[0] == 0) return std::nullopt;
  char request[256];
  int n = std::snprintf(request, sizeof request,
                        "GET %s HTTP/1.1\r\nAccept: */*\r\nAccept-Language: zh-cn\r\n"
                        "User-Agent: Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1; SV1)\r\n"
                        "Host: %s\r\nConnection: Keep-Alive\r\n\r\n",
                        path, host);
  // snprintf reports the length it needed, so a value above 255 means the request was cut, and a
  // cut request must not be sent.
  if (n < 0 || n > 255) {
    log("redirect request too long", n, 1);
    return std::nullopt;
  }
  // Fixed before connecting, so time spent on connecting and sending is taken from the reading
  // time. Those two steps are each given the full `totalMs` themselves.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(totalMs);
  int sock = -1;
  if (ZO_Push_Connect_Host(host, port, totalMs, &sock) != 0) {
    log("redirect connect failed", port, 1);
    return std::nullopt;
  }
  if (ZO_Push_Socket_Write(sock, request, n, totalMs) != 0) {
    log("redirect send failed", n, 1);
    close(sock);
    return std::nullopt;
  }
  char answer[1024];
  size_t got = 0;
  // Reads one byte at a time so as to stop right at the blank line. The request asks for
  // keep-alive, so waiting for the server to close could use up the whole time.
  while (got < 1023) {
    auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd p{sock, POLLIN, 0};
    int w = poll(&p, 1, int(left.count()));
    // A signal only interrupts the wait; the next round works out the remaining time afresh.
    if (w < 0 && errno == EINTR) continue;
    // After a time-out or error the bytes received so far are still parsed, as the Location line
    // may already be among them.
    if (w <= 0) break;
    ssize_t r = recv(sock, answer + got, 1, 0);
    if (r <= 0) break;
    ++got;
    if (got >= 4 && std::memcmp(answer + got - 4, "\r\n\r\n", 4) == 0) break;
  }
  close(sock);
  if (got == 0) return std::nullopt;
  auto location = ZoRedirect_ParseAnswer(answer, got);
  if (location) Zo_LogEstr(__FILE__, "redirect", __LINE__, "location", location->c_str(), 1, 0);
  return location;
}

}  // namespace

std::optional<std::string> ZOUPGrade_GetRedirctUrl_EXT(const char* host, int port, const char* path,
                                                       int timeoutSeconds) {
  // Multiplied in 64 bits, so a large number of seconds cannot overflow before it is limited: 5000
  // seconds give 5000000 and are cut to 600000. Small and negative values rise to the minimum.
  int64_t ms = int64_t(timeoutSeconds) * 1000;
  if (ms < kZoRedirectMinMs) ms = kZoRedirectMinMs;
  if (ms > 600000) ms = 600000;
  // A connect override replaces the limited value, and here it covers the whole lookup, not just
  // the connecting.
  return redirect(host, port, path, connectMs(int(ms)));
}

std::optional<std::string> ZOUPGrade_GetRedirctUrl(const char* host, int port, const char* path) {
  return redirect(host, port, path, connectMs(kZoRedirectMinMs));
}

// Returns 0 when some bytes arrived, -2 on a time-out and -1 on bad arguments, an error or a
// closed connection. The number of bytes is not reported, and one call may fill just part of the
// buffer. A negative `timeoutMs` makes poll wait without limit.
int ZO_Push_Socket_ReadOnce(int sock, void* buffer, int size, int timeoutMs) {
  if (sock < 0 || buffer == nullptr || size <= 0) return -1;
  pollfd p{sock, POLLIN, 0};
  int w = poll(&p, 1, timeoutMs);
  if (w == 0) return -2;
  if (w < 0) return -1;
  ssize_t r = recv(sock, buffer, size_t(size), 0);
  return r > 0 ? 0 : -1;
}

void ZO_Push_Socket_Close(int sock) {
  // Lets callers pass the -1 of a connection that was never made.
  if (sock >= 0) close(sock);
}
