// End to end with the tools, in the test's own network namespace: random bytes go from
// `p2pcat --lkcs connect` to `p2pcat --lkcs listen` and must compare equal, through the simulated
// server, on the LAN path of a veth pair with no server, through a relay, and with both ends under
// the UDP impairment shim. A listener that freezes ends the sender with the keep-alive code.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/sdk/camera/file_util.h"
#include "zo_test_paths.h"

namespace {

std::string bin() { return ZO_BINARY_DIR; }

// Sanitizer builds run every path with a quarter of the bytes: there the size only costs time.
#ifdef ZO_SANITIZED
constexpr size_t kMiB = (1u << 20) / 4;
#else
constexpr size_t kMiB = 1u << 20;
#endif

class P2pcat : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* home = getenv("ZO_HOME");
    dir_ = std::string(home ? home : "/tmp") + "/p2pcat-" + std::to_string(getpid());
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // Runs a shell script with B (build folder), D (scratch folder) and S (server string) set.
  int sh(const std::string& body) {
    std::string script = dir_ + "/run.sh";
    FILE* f = fopen(script.c_str(), "w");
    fprintf(f,
            "B=%s; D=%s; cd \"$D\"\n"
            "S=$(\"$B/tools/zo-cli\" lkcs-initstr 127.0.0.1 127.0.0.1 127.0.0.1 --key k3y)\n"
            "P=\"$B/tools/p2pcat/p2pcat\"\n"
            "%s\n",
            testfiles::shellWord(bin()).c_str(), testfiles::shellWord(dir_).c_str(), body.c_str());
    fclose(f);
    int st =
        system(("sh " + testfiles::shellWord(script) + " >" + testfiles::shellWord(dir_ + "/log") + " 2>&1")
                   .c_str());
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  }
  std::string log() {
    std::string out;
    if (FILE* f = fopen((dir_ + "/log").c_str(), "r")) {
      char buf[4096];
      size_t n;
      while ((n = fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
      fclose(f);
    }
    return out;
  }
  // Shell lines that start the simulated server in the background (its pid in SP) and wait until
  // it is bound, rather than for a fixed time a loaded machine may overrun. Its messages go to the
  // log when the script ends.
  static std::string startServer(int seconds, const std::string& options) {
    return "\"$B/tools/zo-sim\" lkcs-server --key k3y --seconds " + std::to_string(seconds) + " " + options +
           " 2> server.err & SP=$!\ntrap 'cat server.err >&2' EXIT\n"
           "for i in $(seq 100); do grep -q listening server.err && break; sleep 0.1; done\n";
  }
  // Shell lines that wait until the listener's login reached the server (started with -v, which
  // logs every message type): a connect before that is refused as for an unknown device. The login
  // is repeated every 3 s, so a lost one only delays this.
  static std::string awaitLogin() {
    return "for i in $(seq 300); do grep -Eq 'type 0x1[02] ' server.err && break; sleep 0.1; done\n";
  }
  // Transfer of `bytes` random bytes; `server` are the simulated server's options (empty: none),
  // `wrap` goes in front of both p2pcat commands, `listenOpts`/`connectOpts` are added.
  int transfer(size_t bytes, const std::string& server, const std::string& wrap = "",
               const std::string& listenOpts = "", const std::string& connectOpts = "") {
    std::string body = "head -c " + std::to_string(bytes) + " /dev/urandom > in.bin\n";
    if (!server.empty()) body += startServer(100, "-v " + server);
    body += wrap + " \"$P\" listen TEST-000001-ABCDE --init \"$S\" --lkcs --seconds 60 " + listenOpts +
            " > out.bin & LP=$!\n";
    body += server.empty() ? "sleep 0.3\n" : awaitLogin();
    body += wrap + " \"$P\" connect TEST-000001-ABCDE --init \"$S\" --lkcs --seconds 60 " + connectOpts +
            " < in.bin; C=$?\n";
    body += "wait $LP; L=$?\n";
    if (!server.empty()) body += "kill $SP\n";
    body += "echo connect=$C listen=$L\ncmp in.bin out.bin || exit 3\n[ $C = 0 ] && [ $L = 0 ]\n";
    return sh(body);
  }
  std::string dir_;
};

TEST_F(P2pcat, TwentyMiBThroughTheServer) {
  ASSERT_EQ(transfer(20 * kMiB, " "), 0) << log();
  EXPECT_NE(log().find("connected (direct)"), std::string::npos) << log();
}

TEST_F(P2pcat, TwentyMiBOnTheLanOfAVethPairWithoutServer) {
  if (sh("ip link add lkv0 type veth peer name lkv1 && ip addr add 10.77.0.1/24 dev lkv0 && "
         "ip addr add 10.77.0.2/24 dev lkv1 && ip link set lkv0 up && ip link set lkv1 up") != 0)
    GTEST_SKIP() << "no veth pair here: " << log();
  int rc = transfer(20 * kMiB, "", "", "--lan-only");
  std::string out = log();
  sh("ip link del lkv0");
  ASSERT_EQ(rc, 0) << out;
  EXPECT_NE(out.find("connected (LAN)"), std::string::npos) << out;
}

TEST_F(P2pcat, ThroughARelayWhenThePeersCannotPunch) {
  ASSERT_EQ(transfer(3 * kMiB, "--no-punch --relay", "", "", "--relay-only"), 0) << log();
  EXPECT_NE(log().find("connected (relay)"), std::string::npos) << log();
}

// At 5 % loss the send window of this stack shrinks with every resend, so this is the slowest
// transfer (about 30 s); it runs as its own CTest test beside the others.
TEST_F(P2pcat, TwentyMiBWithLossAndReorderingAtBothEnds) {
  std::string shim = bin() + "/tools/libzo-impair.so";
  if (access(shim.c_str(), R_OK) != 0) GTEST_SKIP() << "libzo-impair.so is not built";
  ASSERT_EQ(transfer(20 * kMiB, " ",
                     "env LD_LIBRARY_PATH=" + testfiles::shellWord(bin() + "/tools") +
                         " LD_PRELOAD=libzo-impair.so ZO_IMPAIR=drop=0.05,reorder=0.05,seed=7 "
                         "ASAN_OPTIONS=verify_asan_link_order=0"),
            0)
      << log();
}

TEST_F(P2pcat, FrozenListenerEndsTheSenderWithKeepAliveCode) {
  int rc = sh(
      startServer(60, "-v") +
      "\"$P\" listen TEST-000001-ABCDE --init \"$S\" --lkcs > /dev/null 2> l.err & LP=$!\n" + awaitLogin() +
      "(for i in $(seq 200); do grep -q connected l.err && break; sleep 0.1; done; sleep 0.5; kill -STOP "
      "$LP) &\n"
      "head -c 200000000 /dev/zero | \"$P\" connect TEST-000001-ABCDE --init \"$S\" --lkcs --seconds 60; "
      "C=$?\n"
      "kill -CONT $LP; kill $LP $SP; wait $LP\n"
      "[ $C = 1 ]");
  EXPECT_EQ(rc, 0) << log();
  EXPECT_NE(log().find("write failed: -13"), std::string::npos) << log();
}

}  // namespace
