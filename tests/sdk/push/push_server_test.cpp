// The push client against the simulated push server (TCP 16888 in this test's own network
// namespace) and against small scripted servers for the reply edge cases and a stalled server.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/dispatch.h"
#include "sdk/push/ZoPushClient.h"
#include "sdk/push/ZoPushConstants.h"
#include "sdk/push/ZoPushSDK.h"
#include "tests/sdk/camera/file_util.h"
#include "tests/wait_until.h"

namespace {

using namespace std::chrono_literals;

// Exercises the push client's calls and its callback object over loopback TCP, checking return
// codes and what the caller's number holds afterwards. The far end is either a forked simulator,
// whose captured output is then searched for what it received, or an in-process listener that runs
// a handler on its own thread and sends exactly the bytes a case needs. The push calls take an
// address but no port, so both kinds of server sit on the same port and one must be gone before
// the next starts; the inner blocks in the tests do this.
const char* kUid = "AAAA-123456-ABCDE";
const char* kTarget = "xinge:C:ios:T&language=0";

// Runs `zo-sim push ARGS` until the end of the scope; returns its output on finish().
class SimPush {
 public:
  explicit SimPush(const std::string& args) {
    const char* sim = std::getenv("ZO_SIM_BIN");
    std::string dir = std::getenv("ZO_HOME") ? std::getenv("ZO_HOME") : "/tmp";
    std::system(("mkdir -p '" + dir + "'").c_str());
    static int instance = 0;
    out_ = dir + "/push-sim-" + std::to_string(++instance) + ".out";
    // A file left by an earlier run could already contain "listening" and end the wait below
    // before this server is up.
    std::remove(out_.c_str());
    std::string cmd =
        testfiles::shellWord(sim ? sim : "zo-sim") + " push --bind 127.0.0.1 --seconds 60 " + args;
    pid_ = fork();
    if (pid_ == 0) {
      // The redirection must precede execl, because the new program inherits the open descriptor.
      FILE* f = std::freopen(out_.c_str(), "w", stdout);
      (void)f;
      // The inner exec replaces the shell, so pid_ is the simulator itself and the SIGTERM from
      // finish() reaches it rather than a waiting shell.
      execl("/bin/sh", "sh", "-c", ("exec " + cmd).c_str(), (char*)nullptr);
      // Reached only if execl fails. _exit keeps the child from running the test process's exit
      // handlers or flushing its copied stdio buffers.
      _exit(127);
    }
    // A process may take seconds to start on a loaded machine.
    zo::test::waitUntil([&] { return output().find("listening") != std::string::npos; }, 30s, 10ms);
  }
  ~SimPush() { finish(); }
  // Waits for the child to end before reading, so the text returned includes its last lines. May
  // be called again: the destructor's call then finds pid_ at -1 and signals nothing.
  std::string finish() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
      pid_ = -1;
    }
    return output();
  }
  // Reads the whole file from the start each time. A file that does not exist yet gives an empty
  // string, which the constructor's wait takes as not ready.
  std::string output() const {
    FILE* f = std::fopen(out_.c_str(), "r");
    std::string s;
    if (!f) return s;
    char buf[1024];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
    std::fclose(f);
    return s;
  }

 private:
  // Positive only while there is a child to stop; -1 before the start, after finish() and when
  // fork fails.
  pid_t pid_ = -1;
  std::string out_;
};

// A one-shot TCP server on 127.0.0.1:port whose connection handler is given.
class Scripted {
 public:
  // Binds and listens on the caller's thread, so a client may connect as soon as the constructor
  // returns. Port 0 lets the system choose; port() then gives the real number.
  Scripted(int port, std::function<void(int)> handler) {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    int on = 1;
    // Successive servers reuse one port, and this side often closes first; without the option,
    // connections left in TIME_WAIT could make the next bind fail.
    setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    // On failure no thread is started, which is why the destructor tests joinable().
    if (bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(fd_, 4) != 0) {
      ADD_FAILURE() << "bind " << port;
      return;
    }
    getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this, handler] {
      while (!stop_.load()) {
        pollfd p{fd_, POLLIN, 0};
        // Waking every 50 ms lets the loop notice stop_; a blocking accept could hang the
        // destructor's join.
        if (poll(&p, 1, 50) <= 0) continue;
        int c = accept(fd_, nullptr, nullptr);
        if (c < 0) continue;
        // Connections are served one after another, and the loop closes the socket, so a handler
        // must not close it.
        handler(c);
        close(c);
      }
    });
  }
  // The join comes before the close so the thread never polls a closed or reused descriptor. It
  // also waits for a running handler, which keeps locals that the handler captured by reference
  // valid if they were declared before the server.
  ~Scripted() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    close(fd_);
  }
  int port() const { return port_; }

 private:
  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// TCP may deliver the bytes in pieces, hence the loop. The 3000 ms limit applies to each wait, not
// to the total; a time-out, an error or a close by the peer gives false, possibly with part of the
// buffer filled.
bool readAll(int fd, void* p, size_t n) {
  size_t got = 0;
  while (got < n) {
    pollfd pfd{fd, POLLIN, 0};
    if (poll(&pfd, 1, 3000) <= 0) return false;
    ssize_t r = recv(fd, static_cast<char*>(p) + got, n - got, 0);
    if (r <= 0) return false;
    got += size_t(r);
  }
  return true;
}

// Reads one request (header + payload) and answers with a reply header and `body`.
void answer(int fd, uint32_t magic, int32_t status, const std::vector<uint8_t>& body, uint16_t announced) {
  uint8_t head[16];
  if (!readAll(fd, head, 16)) return;
  // The payload length is in bytes 4 and 5, high byte first: 0x01 0x20 is 288.
  std::vector<uint8_t> payload(size_t(head[4]) << 8 | head[5]);
  if (!payload.empty() && !readAll(fd, payload.data(), payload.size())) return;
  uint8_t r[20] = {};
  // The announced length is separate from body.size(), so a case can promise more than it sends.
  // 5121 is 0x1401 and goes out as 0x14 0x01.
  r[4] = uint8_t(announced >> 8), r[5] = uint8_t(announced);
  // Magic and status are copied in the machine's own byte order, unlike the length above.
  std::memcpy(r + 8, &magic, 4);
  std::memcpy(r + 16, &status, 4);
  // The client may already have hung up on a reply it refuses; without MSG_NOSIGNAL the resulting
  // SIGPIPE would end the whole test process.
  send(fd, r, sizeof r, MSG_NOSIGNAL);
  send(fd, body.data(), body.size(), MSG_NOSIGNAL);
}

// Keeps each callback as {subId, type, result} in order of arrival. The vector has no lock, so
// callbacks must arrive on the thread that reads it.
class Results : public OnPushResult {
 public:
  void pushBindResult(int subId, int type, int result) override { got.push_back({subId, type, result}); }
  std::vector<std::vector<int>> got;
};

class Push : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::getenv("ZO_SIM_BIN") == nullptr) GTEST_SKIP() << "needs ZO_SIM_BIN";
    setenv("LANGUAGE", "en", 1);
  }
  // Runs even when an ASSERT ended the body early, so a test's shortened time-outs do not carry
  // over to the next.
  void TearDown() override { ZoPush_SetTimeoutsMs(0, 0); }
};

TEST_F(Push, PlainAndCombinedOperationsAgainstTheSimulatedServer) {
  SimPush sim("");
  int32_t sub = 0;
  // An ASSERT, because the later calls depend on the number stored in sub.
  ASSERT_EQ(ZOPUSH_BindExt(kZoPushUser, kZoPushCredential, kZoPushCompany, kUid, kTarget, &sub, "127.0.0.1"),
            0);
  EXPECT_EQ(sub, 1000);
  int32_t again = 0;
  ASSERT_EQ(ZOPUSH_Regist(kZoPushUser, kZoPushCredential, kZoPushCompany, kUid, kTarget, &again, "127.0.0.1"),
            0);
  EXPECT_EQ(again, 1000);  // the same registration
  EXPECT_EQ(ZOPUSH_Bind(sub, kZoPushUser, kZoPushCredential, kZoPushCompany, kTarget, "127.0.0.1"), 0);
  EXPECT_EQ(ZOPUSH_unBind(sub, kZoPushUser, kZoPushCredential, kZoPushCompany, kTarget, "127.0.0.1"), 0);
  EXPECT_EQ(ZOPUSH_unBindExt(kZoPushUser, kZoPushCredential, kZoPushCompany, kTarget, sub, "127.0.0.1"), 0);
  // A wrong credential is refused at login.
  EXPECT_EQ(ZOPUSH_Regist(kZoPushUser, "wrongpass", kZoPushCompany, kUid, kTarget, &again, "127.0.0.1"), 1);
  // The same refusal has two codes: the plain form gives 1, the combined form -1.
  EXPECT_EQ(ZOPUSH_BindExt(kZoPushUser, "wrongpass", kZoPushCompany, kUid, kTarget, &sub, "127.0.0.1"), -1);
  std::string out = sim.finish();
  EXPECT_NE(out.find("combined register uid=AAAA-123456-ABCDE target=xinge:C:ios:T&language=0 sub=1000"),
            std::string::npos)
      << out;
  // The leading newline ties the match to the start of a line; a bare "bind sub=1000" would also
  // be found inside "unbind sub=1000".
  EXPECT_NE(out.find("\nbind sub=1000"), std::string::npos) << out;
  EXPECT_NE(out.find("\nunbind sub=1000"), std::string::npos) << out;
  EXPECT_NE(out.find("combined unbind sub=1000"), std::string::npos) << out;
  EXPECT_NE(out.find("login refused"), std::string::npos) << out;
}

TEST_F(Push, BindingObjectRoundTrip) {
  SimPush sim("");
  zo::dispatch::setMainThread();
  auto results = std::make_shared<Results>();
  auto sdk = ZoPushSDK::initWithXGToken("TK", "AAAA123456ABCDE", "C", results);
  sdk->setAlarmPushServerIPAddress_EXT("127.0.0.1", 1);
  // Counts all results so far, so each step waits for one more than the last. The ASSERT on it
  // also guards the indexing that follows.
  auto waitFor = [&](size_t n) {
    return zo::dispatch::runMainUntil([&] { return results->got.size() >= n; }, 20s);
  };
  sdk->bind();
  ASSERT_TRUE(waitFor(1));
  EXPECT_EQ(results->got[0], (std::vector<int>{1000, 0, 0}));
  sdk->unbind();
  ASSERT_TRUE(waitFor(2));
  // unbind() is given no number, yet reports 1000: the object has kept the one from bind().
  EXPECT_EQ(results->got[1], (std::vector<int>{1000, 1, 0}));
  sdk->unbindWithSubID(5);
  ASSERT_TRUE(waitFor(3));
  EXPECT_EQ(results->got[2], (std::vector<int>{5, 1, 0}));
  sdk->unbindWithSubID(1);  // 1 or less: as unbind
  ASSERT_TRUE(waitFor(4));
  EXPECT_EQ(results->got[3], (std::vector<int>{1000, 1, 0}));
  std::string out = sim.finish();
  // The space after 5 stops a number such as 50 from matching.
  EXPECT_NE(out.find("combined unbind sub=5 "), std::string::npos) << out;
}

TEST_F(Push, RefusedRepliesAndUnreachableServer) {
  {
    SimPush sim("--status 1");
    int32_t sub = 0;
    // The login's own reply carries status 1: the plain exchange gives 5, the login 1.
    EXPECT_EQ(ZOPUSH_Regist(kZoPushUser, kZoPushCredential, kZoPushCompany, kUid, kTarget, &sub, "127.0.0.1"),
              1);
    EXPECT_EQ(
        ZOPUSH_BindExt(kZoPushUser, kZoPushCredential, kZoPushCompany, kUid, kTarget, &sub, "127.0.0.1"), -1);
  }
  {
    SimPush sim("--bad-magic");
    int32_t sub = 0;
    EXPECT_EQ(ZOPUSH_Regist(kZoPushUser, kZoPushCredential, kZoPushCompany, kUid, kTarget, &sub, "127.0.0.1"),
              1);
    EXPECT_EQ(
        ZOPUSH_BindExt(kZoPushUser, kZoPushCredential, kZoPushCompany, kUid, kTarget, &sub, "127.0.0.1"), -1);
  }
  // Nobody listens.
  int32_t sub = 0;
  // Both simulators ended with their blocks, so the connection itself fails, with the same codes
  // as a refused login.
  EXPECT_EQ(ZOPUSH_Regist(kZoPushUser, kZoPushCredential, kZoPushCompany, kUid, kTarget, &sub, "127.0.0.1"),
            1);
  EXPECT_EQ(ZOPUSH_Bind(1, kZoPushUser, kZoPushCredential, kZoPushCompany, kTarget, "127.0.0.1"), 1);
  EXPECT_EQ(ZOPUSH_unBindExt(kZoPushUser, kZoPushCredential, kZoPushCompany, kTarget, 1, "127.0.0.1"), -1);
}

TEST_F(Push, StalledServerEndsInATimeOut) {
  SimPush sim("--stall");
  ZoPush_SetTimeoutsMs(2000, 300);
  int32_t sub = 0;
  auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(ZOPUSH_Regist(kZoPushUser, kZoPushCredential, kZoPushCompany, kUid, kTarget, &sub, "127.0.0.1"),
            1);
  EXPECT_EQ(ZOPUSH_BindExt(kZoPushUser, kZoPushCredential, kZoPushCompany, kUid, kTarget, &sub, "127.0.0.1"),
            -1);
  EXPECT_EQ(ZOPUSH_Bind(7, kZoPushUser, kZoPushCredential, kZoPushCompany, kTarget, "127.0.0.1"), 1);
  // If each of the three calls used up both limits once, that would be 3 x 2300 ms = 6.9 s, still
  // below the bound.
  EXPECT_LT(std::chrono::steady_clock::now() - t0, 10s);
}

TEST_F(Push, ReplyBodyEdges) {
  // A reply body shorter than its four-byte number is refused, never read as a number with zero
  // high bytes: a login's gives 2, a register's 3, the combined form's -1; the caller's number is
  // left as it was.
  for (const std::vector<uint8_t>& shortBody : {std::vector<uint8_t>{0x34}, {0x34, 0x12}, {0x34, 0x12, 0}}) {
    const uint16_t n = uint16_t(shortBody.size());
    {
      Scripted server(kZoPushPort, [&](int fd) { answer(fd, kZoPushMagic, 0, shortBody, n); });
      // Starting from -1 reveals any write, even of 0. The two-byte body 0x34 0x12, padded with
      // zeros, would have shown up as 4660.
      int32_t sub = -1;
      EXPECT_EQ(
          ZOPUSH_Regist(kZoPushUser, kZoPushCredential, kZoPushCompany, kUid, kTarget, &sub, "127.0.0.1"), 2)
          << n << "-byte login body";
      EXPECT_EQ(sub, -1);
    }
    {
      // The plain form logs in and registers on one connection, so the handler answers twice on
      // the same descriptor. The valid login body lets the client get as far as the register
      // reply.
      Scripted server(kZoPushPort, [&](int fd) {
        answer(fd, kZoPushMagic, 0, {1, 0, 0, 0}, 4);  // login
        answer(fd, kZoPushMagic, 0, shortBody, n);     // register
      });
      int32_t sub = -1;
      EXPECT_EQ(
          ZOPUSH_Regist(kZoPushUser, kZoPushCredential, kZoPushCompany, kUid, kTarget, &sub, "127.0.0.1"), 3)
          << n << "-byte register body";
      EXPECT_EQ(sub, -1);
    }
    {
      // The combined form needs a single exchange, so one answer is enough.
      Scripted server(kZoPushPort, [&](int fd) { answer(fd, kZoPushMagic, 0, shortBody, n); });
      int32_t sub = -1;
      EXPECT_EQ(
          ZOPUSH_BindExt(kZoPushUser, kZoPushCredential, kZoPushCompany, kUid, kTarget, &sub, "127.0.0.1"),
          -1)
          << n << "-byte combined body";
      EXPECT_EQ(sub, -1);
    }
  }
  // Login reply without body: 2; register reply without body: 3.
  {
    Scripted server(kZoPushPort, [&](int fd) { answer(fd, kZoPushMagic, 0, {}, 0); });
    int32_t sub = 0;
    EXPECT_EQ(ZOPUSH_Regist(kZoPushUser, kZoPushCredential, kZoPushCompany, kUid, kTarget, &sub, "127.0.0.1"),
              2);
  }
  {
    Scripted server(kZoPushPort, [&](int fd) {
      answer(fd, kZoPushMagic, 0, {1, 0, 0, 0}, 4);
      answer(fd, kZoPushMagic, 0, {}, 0);
    });
    int32_t sub = 0;
    EXPECT_EQ(ZOPUSH_Regist(kZoPushUser, kZoPushCredential, kZoPushCompany, kUid, kTarget, &sub, "127.0.0.1"),
              3);
  }
  // Combined form: a body of 5120 bytes is read, one announcing 5121 is refused; a short body fails.
  for (int size : {5120, 5121}) {
    std::vector<uint8_t> body(size_t(size), 0);
    // The number is the first four bytes, lowest first, so 9 followed by zeros reads as 9.
    body[0] = 9;
    Scripted server(kZoPushPort, [&](int fd) { answer(fd, kZoPushMagic, 0, body, uint16_t(size)); });
    int32_t sub = 0;
    int rc = ZOPUSH_BindExt(kZoPushUser, kZoPushCredential, kZoPushCompany, kUid, kTarget, &sub, "127.0.0.1");
    EXPECT_EQ(rc, size == 5120 ? 0 : -1) << size;
    if (size == 5120) {
      EXPECT_EQ(sub, 9);
    }
  }
  {
    ZoPush_SetTimeoutsMs(2000, 300);
    // Promises 100 bytes, sends 2, and the server then closes the connection, so the client runs
    // out of data partway.
    Scripted server(kZoPushPort, [&](int fd) { answer(fd, kZoPushMagic, 0, {1, 2}, 100); });
    int32_t sub = 0;
    EXPECT_EQ(
        ZOPUSH_BindExt(kZoPushUser, kZoPushCredential, kZoPushCompany, kUid, kTarget, &sub, "127.0.0.1"), -1);
  }
}

TEST_F(Push, RedirectLookup) {
  // The returned handler holds its own copy of the response, as it runs later on the server's
  // thread.
  auto http = [](std::string response) {
    return [response](int fd) {
      char req[512] = {};
      size_t got = 0;
      // Reads until the blank line that ends the request. Stopping one byte short of the zeroed
      // buffer keeps it terminated for strstr.
      while (got < sizeof req - 1) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 2000) <= 0) break;
        ssize_t r = recv(fd, req + got, sizeof req - 1 - got, 0);
        if (r <= 0) break;
        got += size_t(r);
        if (std::strstr(req, "\r\n\r\n")) break;
      }
      // rfind from position 0 can match only at the start, which makes this a prefix test.
      EXPECT_EQ(std::string(req).rfind("GET /fw/latest HTTP/1.1\r\nAccept: */*\r\n", 0), 0u) << req;
      EXPECT_NE(std::strstr(req, "\r\nHost: 127.0.0.1\r\nConnection: Keep-Alive\r\n\r\n"), nullptr) << req;
      send(fd, response.data(), response.size(), MSG_NOSIGNAL);
    };
  };
  {
    Scripted server(0, http("HTTP/1.1 302 Found\r\nLocation: http://10.0.0.9/fw-2.bin\r\n\r\n"));
    auto loc = ZOUPGrade_GetRedirctUrl_EXT("127.0.0.1", server.port(), "/fw/latest", 3);
    ASSERT_TRUE(loc);
    EXPECT_EQ(*loc, "http://10.0.0.9/fw-2.bin");
  }
  {
    Scripted server(0, http("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n"));
    EXPECT_FALSE(ZOUPGrade_GetRedirctUrl("127.0.0.1", server.port(), "/fw/latest"));
  }
  {
    // Never ends its header: read up to 1023 bytes, then examined.
    std::string answer = "HTTP/1.1 301 Moved Permanently\r\nLocation: /moved\r\nX: " + std::string(3000, 'x');
    // Location ends within the first 50 bytes, well inside the part that is read, so the redirect
    // is found although the header never finishes.
    Scripted server(0, http(answer));
    auto loc = ZOUPGrade_GetRedirctUrl("127.0.0.1", server.port(), "/fw/latest");
    ASSERT_TRUE(loc);
    EXPECT_EQ(*loc, "/moved");
  }
  {
    // A server that accepts and says nothing: nothing, within the (shortened) time-out.
    ZoPush_SetTimeoutsMs(300, 300);
    // The handler holds the connection open for 1 s, longer than the 300 ms limits, so the client
    // gives up first. The server's destructor waits out the rest of the sleep, after the elapsed
    // time has been checked.
    Scripted server(0, [](int) { std::this_thread::sleep_for(1s); });
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_FALSE(ZOUPGrade_GetRedirctUrl("127.0.0.1", server.port(), "/fw/latest"));
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 5s);
  }
}

}  // namespace
