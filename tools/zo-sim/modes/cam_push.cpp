// zo-sim push: a push server on TCP 16888. It checks the magic and the login (user, credential
// and company word), answers the plain form (login, then one command on the same connection) and
// the combined form, gives each (UID, target) registration a stable subscription number from
// 1000 up, and prints one line per operation. --stall accepts and never answers; --status N
// answers every command with status N; --bad-magic answers with a wrong magic.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "sdk/push/ZoPushClient.h"
#include "sdk/push/ZoPushConstants.h"
#include "tools/common/registry.h"
#include "tools/common/sockets.h"

namespace {

using zo::tools::readExactly;

// Accepts TCP connections one after another and runs each to its end before taking the next, so
// the deadline is checked only between connections. For each message the server reads a fixed
// header and then the payload it announces, insists on a login before other commands, and lets the
// command handler print a line and choose the value for the reply. The login state belongs to one
// connection, while the subscription table belongs to the server object and outlasts them. The
// options hold the deviations from normal behaviour chosen at start.
struct Options {
  int status = 0;
  bool badMagic = false;
  bool stall = false;
};

// Builds the number from its bytes, lowest first, so the result does not depend on the host's byte
// order or on alignment: E8 03 00 00 gives 1000.
uint32_t u32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Fields are padded with NUL to a fixed width, and one that fills its width has no terminator;
// strnlen stops at the width in that case.
std::string text(const uint8_t* p, size_t width) {
  size_t n = strnlen(reinterpret_cast<const char*>(p), width);
  return std::string(reinterpret_cast<const char*>(p), n);
}

// Sends one fixed-size answer: the length in bytes 4 and 5, the magic at 8, the status at 16 and
// the value at 20. The last three are copied in host byte order, unlike the length.
void reply(int fd, int32_t status, int32_t value, bool badMagic) {
  uint8_t r[kZoPushReplyHeaderSize + 4] = {};
  r[4] = 0, r[5] = 4;  // body length, big-endian
  uint32_t magic = badMagic ? 0x7777 : kZoPushMagic;
  std::memcpy(r + 8, &magic, 4);
  std::memcpy(r + 16, &status, 4);
  std::memcpy(r + 20, &value, 4);
  // MSG_NOSIGNAL turns a send to a closed connection into an error return; otherwise SIGPIPE would
  // end the whole process.
  send(fd, r, sizeof r, MSG_NOSIGNAL);
}

// Keeps the registrations for the whole run. It has no locking and is used from a single thread.
class Server {
 public:
  explicit Server(Options o) : o_(o) {}

  // Serves one connection: returns when it closes or misbehaves.
  void serve(int fd) {
    bool loggedIn = false;
    for (;;) {
      uint8_t head[kZoPushHeaderSize];
      if (!readExactly(fd, head, sizeof head)) return;
      // The second word names a command carried in the same message as the login; 0 means that the
      // login stands alone.
      uint32_t cmd = u32(head), second = u32(head + 12);
      // Two bytes, high one first, so a payload is at most 65535 bytes and the allocation below
      // stays bounded.
      size_t len = size_t(head[4]) << 8 | head[5];
      if (u32(head + 8) != kZoPushMagic) {
        std::printf("bad magic\n");
        return;
      }
      std::vector<uint8_t> payload(len);
      if (len && !readExactly(fd, payload.data(), len)) return;
      if (cmd == kZoPushCmdLogin) {
        // The length is tested first because checkLogin reads at fixed offsets up to byte 184 and
        // is not told the size.
        if (len < size_t(kZoPushLoginPayloadSize) || !checkLogin(payload.data())) {
          std::printf("login refused\n");
          // Refusals carry status 1 whatever --status says; that option applies to accepted logins
          // and commands.
          reply(fd, 1, 0, o_.badMagic);
          return;
        }
        loggedIn = true;
        if (second == 0) {
          std::printf("login\n");
          reply(fd, o_.status, 1, o_.badMagic);
          continue;
        }
        // Combined form: the command's payload follows the login payload.
        int32_t v = command(second, payload.data() + kZoPushLoginPayloadSize,
                            len - size_t(kZoPushLoginPayloadSize), "combined ");
        reply(fd, o_.status, v, o_.badMagic);
        // The combined form gets a single answer for login and command together, then the
        // connection ends. The plain form goes on looping and can carry further commands.
        return;
      }
      if (!loggedIn) {
        std::printf("command before login\n");
        reply(fd, 1, 0, o_.badMagic);
        return;
      }
      int32_t v = command(cmd, payload.data(), len, "");
      reply(fd, o_.status, v, o_.badMagic);
    }
  }

 private:
  // The payload holds the user in bytes 0 to 31, the company in 32 to 55 and the credential block
  // in 56 to 183. That block is compared whole with the one the client library builds, so its
  // padding must match too, and one starting with NUL is refused.
  bool checkLogin(const uint8_t* p) {
    std::string user = text(p, 32), company = text(p + 32, 24), secret = text(p + 56, 128);
    auto expected = ZoPush_LoginPayload(kZoPushUser, kZoPushCredential, kZoPushCompany);
    return user == kZoPushUser && company == kZoPushCompany && expected &&
           std::memcmp(expected->data() + 56, p + 56, 128) == 0 && !secret.empty();
  }

  // Returns the value for the reply: the subscription number, or 0 for an unknown command or a
  // payload that is too short. Bind and unbind echo the number they were sent without looking it
  // up.
  int32_t command(uint32_t cmd, const uint8_t* p, size_t len, const char* form) {
    if (cmd == kZoPushCmdRegister && len >= size_t(kZoPushRegisterPayloadSize)) {
      std::string uid = text(p + 4, 32), target = text(p + 36, 256);
      // The separator keeps different pairs apart: without it "ab" with "c" and "a" with "bc"
      // would share one key.
      auto key = uid + "\n" + target;
      auto it = subs_.find(key);
      // The first pair gets 1000, the next new one 1001, and registering the first again returns
      // 1000 without using up a number.
      int32_t sub = it != subs_.end() ? it->second : (subs_[key] = next_++);
      std::printf("%sregister uid=%s target=%s sub=%d\n", form, uid.c_str(), target.c_str(), sub);
      std::fflush(stdout);
      return sub;
    }
    if ((cmd == kZoPushCmdBind || cmd == kZoPushCmdUnbind) && len >= size_t(kZoPushBindPayloadSize)) {
      int32_t sub = int32_t(u32(p));
      std::string target = text(p + 4, 256);
      std::printf("%s%s sub=%d target=%s\n", form, cmd == kZoPushCmdBind ? "bind" : "unbind", sub,
                  target.c_str());
      std::fflush(stdout);
      return sub;
    }
    std::printf("%scommand %#x len=%zu\n", form, cmd, len);
    std::fflush(stdout);
    return 0;
  }

  Options o_;
  std::map<std::string, int32_t> subs_;
  int32_t next_ = 1000;
};

int run(int argc, char** argv) {
  setvbuf(stdout, nullptr, _IOLBF, 0);  // one line per operation, even when killed
  Options o;
  std::string bindAddr = "0.0.0.0";
  int port = kZoPushPort, seconds = 30;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--port" && i + 1 < argc)
      port = std::atoi(argv[++i]);
    else if (a == "--bind" && i + 1 < argc)
      bindAddr = argv[++i];
    else if (a == "--seconds" && i + 1 < argc)
      seconds = std::atoi(argv[++i]);
    else if (a == "--status" && i + 1 < argc)
      o.status = std::atoi(argv[++i]);
    else if (a == "--bad-magic")
      o.badMagic = true;
    else if (a == "--stall")
      o.stall = true;
    else {
      std::fprintf(stderr,
                   "usage: zo-sim push [--bind ADDR] [--port N] [--seconds N] [--status N] "
                   "[--bad-magic] [--stall]\n");
      return 2;
    }
  }
  int fd = zo::tools::boundSocket(SOCK_STREAM, bindAddr.c_str(), uint16_t(port));
  if (fd < 0) {
    std::perror("zo-sim push: bind");
    return 1;
  }
  std::printf("push listening on %s:%d\n", bindAddr.c_str(), port);
  std::fflush(stdout);
  Server server(o);
  std::vector<int> stalled;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd pfd{fd, POLLIN, 0};
    if (poll(&pfd, 1, 200) <= 0) continue;
    int c = accept(fd, nullptr, nullptr);
    if (c < 0) continue;
    if (o.stall) {
      stalled.push_back(c);  // keep it open, never answer
      continue;
    }
    server.serve(c);
    // serve has several early returns and does not close the descriptor on them; it is released
    // here, in one place.
    close(c);
  }
  for (int c : stalled) close(c);
  close(fd);
  return 0;
}

}  // namespace

ZO_TOOL_ENTRY("push", "push server on TCP 16888 (register, bind, unbind; plain and combined forms)", run);
