// zo-sim uidlist: the UID-list service on TCP 33001. Each request (0x30 0x00, big-endian length,
// "UID:AppName") is answered with the lines of --file (0x30 0x01, big-endian length, text), or
// with a chosen header for tests of refusals.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "tools/common/registry.h"
#include "tools/common/sockets.h"

namespace {

using zo::tools::readExactly;

// Serves one fixed reply over TCP, one request per connection. The file is read once at start, so
// later edits need a restart, and without --file the reply is a bare header with length 0. A
// connection gets the reply only if its four-byte header has the expected first two bytes and the
// announced payload arrives in full; otherwise it is closed without an answer. The request text is
// printed but does not select what is sent.
int run(int argc, char** argv) {
  std::string file, bind = "127.0.0.1";
  int port = 33001, seconds = 60;
  bool badHeader = false;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--file" && i + 1 < argc)
      file = argv[++i];
    else if (a == "--bind" && i + 1 < argc)
      bind = argv[++i];
    else if (a == "--port" && i + 1 < argc)
      port = std::atoi(argv[++i]);
    else if (a == "--seconds" && i + 1 < argc)
      seconds = std::atoi(argv[++i]);
    else if (a == "--bad-header")
      badHeader = true;
    else {
      std::fprintf(
          stderr,
          "usage: zo-sim uidlist --file LINES [--bind ADDR] [--port N] [--seconds N] [--bad-header]\n");
      return 2;
    }
  }
  std::string body;
  if (!file.empty()) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "zo-sim uidlist: cannot read %s\n", file.c_str());
      return 1;
    }
    std::stringstream ss;
    ss << in.rdbuf();
    body = ss.str();
  }
  // The length field has two bytes, so 65535 is the largest size it can state. A longer text is
  // cut there, possibly in the middle of a line, to keep header and body in agreement.
  if (body.size() > 0xFFFF) body.resize(0xFFFF);
  int fd = zo::tools::boundSocket(SOCK_STREAM, bind.c_str(), uint16_t(port));
  if (fd < 0) {
    std::perror("zo-sim uidlist: bind");
    return 1;
  }
  std::printf("uidlist listening on %s:%d\n", bind.c_str(), port);
  std::fflush(stdout);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd pfd{fd, POLLIN, 0};
    if (poll(&pfd, 1, 200) <= 0) continue;
    int c = accept(fd, nullptr, nullptr);
    if (c < 0) continue;
    char head[4];
    if (readExactly(c, head, 4) && head[0] == 0x30 && head[1] == 0x00) {
      // The casts matter where char is signed: a byte of 0x80 or more would turn negative and
      // spoil the sum. 01 2C gives 300.
      size_t n = (size_t(uint8_t(head[2])) << 8) | uint8_t(head[3]);
      std::string request(n, '\0');
      if (readExactly(c, request.data(), n)) {
        std::printf("request %s\n", request.c_str());
        std::fflush(stdout);
        std::string reply;
        reply += char(0x30);
        // With --bad-header only this byte changes; the length and the text still follow as usual.
        reply += char(badHeader ? 0x00 : 0x01);
        // High byte first, mirroring how the request length is read: a text of 300 bytes is
        // announced as 01 2C.
        reply += char((body.size() >> 8) & 0xFF);
        reply += char(body.size() & 0xFF);
        reply += body;
        send(c, reply.data(), reply.size(), MSG_NOSIGNAL);
      }
    }
    close(c);
  }
  close(fd);
  return 0;
}

}  // namespace

ZO_TOOL_ENTRY("uidlist", "UID-list service on TCP 33001 serving lines from --file", run);
