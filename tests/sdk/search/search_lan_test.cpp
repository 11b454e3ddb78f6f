// LAN search and Wake-on-LAN across a veth pair between two network namespaces: this test's own
// (the searcher) and a second one holding the simulated cameras. Real broadcast and multicast.
#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "sdk/tools/ZoSearchSDK.h"
#include "sdk/tools/callbackSearch.h"
#include "tests/sdk/camera/file_util.h"
#include "tests/wait_until.h"

namespace {

using namespace std::chrono_literals;
using zo::test::waitUntil;

std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

std::string workDir() {
  std::string d = env("ZO_HOME");
  if (d.empty()) d = "/tmp/zo-search-lan";
  std::system(("mkdir -p '" + d + "'").c_str());
  return d;
}

std::string slurp(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A peer namespace joined to ours by the veth pair zoa (10.77.0.1, here) / zob (10.77.0.2, there).
// Commands started in it write their output to files.
class PeerNamespace {
 public:
  static bool available() {
    return getuid() == 0 && std::system("unshare -n true 2>/dev/null") == 0 &&
           std::system("ip link show lo >/dev/null 2>&1") == 0;
  }

  // Starts `command` in a new namespace that receives zob; returns when it runs.
  bool start(const std::string& name, const std::string& command) {
    std::string dir = workDir();
    std::string pidFile = dir + "/" + name + ".pid", out = dir + "/" + name + ".out";
    std::remove(pidFile.c_str());
    std::remove(out.c_str());
    std::system("ip link del zoa 2>/dev/null");
    if (std::system("ip link add zoa type veth peer name zob") != 0) return false;
    std::string script = "echo $$ > '" + pidFile +
                         "'; "
                         "while ! ip link show zob >/dev/null 2>&1; do sleep 0.01; done; "
                         "ip link set lo up && ip addr add 10.77.0.2/24 dev zob && ip link set zob up && "
                         "ip route add default dev zob && exec " +
                         command;
    pid_ = fork();
    if (pid_ == 0) {
      int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(fd, 1);
      dup2(fd, 2);
      execlp("unshare", "unshare", "-n", "sh", "-c", script.c_str(), (char*)nullptr);
      _exit(127);
    }
    std::string pid;
    if (!waitUntil([&] { return !(pid = slurp(pidFile)).empty(); }, 30s)) return false;
    pid.erase(pid.find_last_not_of(" \n") + 1);
    if (std::system(("ip link set zob netns " + pid).c_str()) != 0) return false;
    if (std::system("ip addr add 10.77.0.1/24 dev zoa && ip link set zoa up && "
                    "ip route replace default dev zoa") != 0)
      return false;
    out_ = out;
    // Wait until the peer says it listens.
    return waitUntil([&] { return slurp(out).find("listening") != std::string::npos; }, 30s);
  }

  // Waits for the command to end (killing it after `wait`); returns its output.
  std::string finish(std::chrono::milliseconds wait) {
    auto until = std::chrono::steady_clock::now() + wait;
    int status = 0;
    while (waitpid(pid_, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > until) {
        kill(pid_, SIGTERM);
        waitpid(pid_, &status, 0);
        break;
      }
      std::this_thread::sleep_for(10ms);
    }
    pid_ = -1;
    std::system("ip link del zoa 2>/dev/null");
    return slurp(out_);
  }

  ~PeerNamespace() {
    if (pid_ > 0) finish(0ms);
  }

 private:
  pid_t pid_ = -1;
  std::string out_;
};

class Recorder : public OnSearchResult {
 public:
  void receiveSearchResult(const char* uid, const char* ip, int port, const char* name,
                           const char* version) override {
    std::lock_guard<std::mutex> guard(mutex);
    reports.push_back(std::string(uid) + " " + ip + " " + std::to_string(port) + " " + name + " " + version);
  }
  std::vector<std::string> take() {
    std::lock_guard<std::mutex> guard(mutex);
    auto r = reports;
    reports.clear();
    return r;
  }
  std::mutex mutex;
  std::vector<std::string> reports;
};

const std::string kCameras =
    " --camera AAAA-123456-ABCDE,10.77.0.2,80,Front,V1.0"
    " --camera BBBB-000001-XYZAB,10.77.0.2,8080,Yard,V2.0";

// True when a socket of ours holds `port`: one without address reuse cannot bind it.
bool portTaken(int port) {
  int s = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(uint16_t(port));
  a.sin_addr.s_addr = htonl(INADDR_ANY);
  const bool taken = bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 && errno == EADDRINUSE;
  close(s);
  return taken;
}

// How many threads of this process are blocked in poll (read from /proc/self/task/*/syscall).
int threadsInPoll() {
  int n = 0;
  DIR* tasks = opendir("/proc/self/task");
  if (tasks == nullptr) return 0;
  while (dirent* e = readdir(tasks)) {
    if (e->d_name[0] == '.') continue;
    long number = -1;
    std::istringstream(slurp(std::string("/proc/self/task/") + e->d_name + "/syscall")) >> number;
#ifdef SYS_poll
    if (number == SYS_poll) ++n;
#endif
    if (number == SYS_ppoll) ++n;
  }
  closedir(tasks);
  return n;
}

void waitIdle() {
  waitUntil([] { return !search_is_running(); }, 30s);
}

class SearchLan : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!PeerNamespace::available()) GTEST_SKIP() << "needs root and network namespaces";
    ZoSearch_SetSendIntervalMs(20);
  }
  void TearDown() override {
    ZoSearch_SetSendIntervalMs(kZoSearchSendIntervalMs);
    ZoSearch_SetAnswerWaitMs(kZoSearchAnswerWaitMs);
  }
};

// Also where the cameras' LAN is not the default route's (a second network card, say): a datagram
// to 255.255.255.255 or a multicast group leaves by the default route's interface alone, so the
// search sends its requests out of each interface. There the default route goes to an interface whose other
// end is down, where whatever is sent goes nowhere.
TEST_F(SearchLan, FindsTwoCamerasOnceByBroadcastAndByMulticast) {
  struct Case {
    const char* only;
    bool defaultRouteElsewhere;
  };
  for (const Case c : {Case{"--only-broadcast", false}, Case{"--only-multicast", false}, Case{"", false},
                       Case{"--only-broadcast", true}, Case{"--only-multicast", true}}) {
    SCOPED_TRACE(std::string(c.only) + (c.defaultRouteElsewhere ? ", default route elsewhere" : ""));
    PeerNamespace peer;
    ASSERT_TRUE(peer.start(
        "lan", testfiles::shellWord(env("ZO_SIM_BIN")) + " lan --seconds 20 " + c.only + kCameras));
    if (c.defaultRouteElsewhere) {
      ASSERT_EQ(
          std::system("ip link add zodef type veth peer name zodefp && ip addr add 10.88.0.1/24 dev zodef && "
                      "ip link set zodef up && ip route replace default dev zodef"),
          0);
    }
    Recorder rec;
    ZoSearchSDK sdk;
    sdk.setDelegate(&rec);
    sdk.search2();
    waitUntil(
        [&] {
          std::lock_guard<std::mutex> guard(rec.mutex);
          return rec.reports.size() >= 2;
        },
        30s);
    std::this_thread::sleep_for(300ms);  // further answers of the batch must not be reported again
    sdk.stop();
    sdk.setDelegate(nullptr);
    waitIdle();
    if (c.defaultRouteElsewhere) std::system("ip link del zodef");
    std::string out = peer.finish(0ms);
    auto reports = rec.take();
    std::sort(reports.begin(), reports.end());
    ASSERT_EQ(reports.size(), 2u) << out;
    EXPECT_EQ(reports[0], "AAAA-123456-ABCDE 10.77.0.2 80 Front V1.0");
    EXPECT_EQ(reports[1], "BBBB-000001-XYZAB 10.77.0.2 8080 Yard V2.0");
  }
}

// Cameras answer the first request at once, so the answers' sockets must be listening before it
// goes out: once a search has started, both of its ports are taken (a socket without address
// reuse cannot bind them).
TEST_F(SearchLan, AnswersSocketsListenBeforeTheFirstRequest) {
  PeerNamespace peer;  // the network the multicast group is joined on
  ASSERT_TRUE(
      peer.start("sockets", testfiles::shellWord(env("ZO_SIM_BIN")) + " lan --seconds 20" + kCameras));
  for (int round = 0; round < 5; ++round) {
    ZoSearchSDK sdk;
    sdk.search2();
    for (int port : {kZoSearchBroadcastPort, kZoSearchMulticastPort})
      EXPECT_TRUE(portTaken(port)) << "port " << port << " was free, round " << round;
    sdk.stop();
    waitIdle();
  }
  peer.finish(0ms);
}

TEST_F(SearchLan, NewSearchReportsAgainAndStopEndsReports) {
  PeerNamespace peer;
  ASSERT_TRUE(peer.start("lan2", testfiles::shellWord(env("ZO_SIM_BIN")) + " lan --seconds 20" + kCameras));
  Recorder rec;
  ZoSearchSDK sdk;
  sdk.setDelegate(&rec);
  auto waitFor = [&](size_t n) {
    waitUntil(
        [&] {
          std::lock_guard<std::mutex> guard(rec.mutex);
          return rec.reports.size() >= n;
        },
        30s);
  };
  sdk.search2();
  waitFor(2);
  EXPECT_EQ(rec.take().size(), 2u);
  sdk.search2();  // while running: the batches go out again and every device is reported again
  waitFor(2);
  EXPECT_EQ(rec.take().size(), 2u);
  sdk.stop();
  waitIdle();
  EXPECT_FALSE(search_is_running());
  std::this_thread::sleep_for(200ms);
  EXPECT_TRUE(rec.take().empty());
  // A start right after a stop begins a fresh search.
  sdk.search2();
  sdk.stop();
  sdk.search2();
  waitFor(2);
  EXPECT_EQ(rec.take().size(), 2u);
  sdk.stop();
  sdk.setDelegate(nullptr);
  waitIdle();
  peer.finish(0ms);
}

// The devices page stops its search and starts a new one on the window's thread. The stop wakes the
// old search's receive threads out of their wait for an answer, so the new start, which waits for
// them to end, goes ahead. Here that wait outlasts the test: should the stop not wake them, they
// never end, and the start gives up on them (after 2.5 s).
TEST_F(SearchLan, StartRightAfterAStopDoesNotWaitForTheAnswerTimeout) {
  PeerNamespace peer;  // a network for the multicast group, and nobody who answers
  ASSERT_TRUE(peer.start("quiet", "sh -c 'echo listening; exec sleep 60'"));
  ZoSearch_SetAnswerWaitMs(600'000);
  const int before = threadsInPoll();
  ZoSearchSDK first;
  first.search2();
  // Both receive threads wait for an answer; nothing comes.
  ASSERT_TRUE(waitUntil([&] { return threadsInPoll() >= before + 2; }, 30s));
  first.stop();
  ZoSearchSDK second;
  second.search2();
  // It started a fresh search rather than giving up on the old one.
  EXPECT_TRUE(portTaken(kZoSearchBroadcastPort));
  EXPECT_TRUE(portTaken(kZoSearchMulticastPort));
  second.stop();
  // Every receive thread ends, the first search's too: here only a stop's wake-up ends their wait.
  EXPECT_TRUE(waitUntil([] { return !search_is_running(); }, 30s));
  peer.finish(0ms);
}

// Only a reply whose Http-Port is a port (1..65535, digits only) lists its device. The well-formed
// camera answers last and on the broadcast port only, so once it is listed the receive thread has
// read every other answer of that round.
TEST_F(SearchLan, OnlyARealHttpPortListsTheDevice) {
  struct Case {
    const char* port;
    bool listed;
  };
  const Case cases[] = {{"", false},   {"abc", false}, {"0", false},  {"65536", false},
                        {"-1", false}, {"80x", false}, {"8080", true}};
  std::string cameras;
  for (size_t i = 0; i < std::size(cases); ++i)
    cameras += " --camera " + testfiles::shellWord("CAM" + std::to_string(i) + "-000001-PORTS,10.77.0.2," +
                                                   cases[i].port + ",Cam,V1");
  PeerNamespace peer;
  ASSERT_TRUE(peer.start(
      "ports", testfiles::shellWord(env("ZO_SIM_BIN")) + " lan --seconds 20 --only-broadcast" + cameras));
  Recorder rec;
  ZoSearchSDK sdk;
  sdk.setDelegate(&rec);
  sdk.search2();
  const std::string last = "CAM" + std::to_string(std::size(cases) - 1) + "-000001-PORTS";
  auto lastListed = [&] {
    std::lock_guard<std::mutex> guard(rec.mutex);
    for (const std::string& r : rec.reports)
      if (r.rfind(last, 0) == 0) return true;
    return false;
  };
  waitUntil(lastListed, 30s);
  sdk.stop();
  sdk.setDelegate(nullptr);
  waitIdle();
  std::string out = peer.finish(0ms);
  const std::vector<std::string> reports = rec.take();
  for (size_t i = 0; i < std::size(cases); ++i) {
    const std::string uid = "CAM" + std::to_string(i) + "-000001-PORTS";
    const bool listed = std::any_of(reports.begin(), reports.end(),
                                    [&](const std::string& r) { return r.rfind(uid + " ", 0) == 0; });
    EXPECT_EQ(listed, cases[i].listed) << "Http-Port=\"" << cases[i].port << "\"\n" << out;
  }
  EXPECT_NE(std::find(reports.begin(), reports.end(), last + " 10.77.0.2 8080 Cam V1"), reports.end());
}

TEST_F(SearchLan, WakeOnLanSendsSixtyMagicPackets) {
  PeerNamespace peer;
  ASSERT_TRUE(peer.start("wol", testfiles::shellWord(env("ZO_SIM_BIN")) +
                                    " wol --mac 00:11:22:33:44:55 --seconds 20 --expect 60"));
  std::string cli = testfiles::shellWord(env("ZO_CLI_BIN")) + " wol 00:11:22:33:44:55 --interval-ms 5";
  ASSERT_EQ(std::system(cli.c_str()), 0);
  std::string out = peer.finish(30s);  // it ends once it has counted them
  EXPECT_NE(out.find("wol packets=60 "), std::string::npos) << out;
}

TEST_F(SearchLan, CliSearchPrintsEachCameraOnce) {
  PeerNamespace peer;
  ASSERT_TRUE(peer.start("lan3", testfiles::shellWord(env("ZO_SIM_BIN")) + " lan --seconds 20" + kCameras));
  std::string cmd =
      testfiles::shellWord(env("ZO_CLI_BIN")) + " search --seconds 5 --interval-ms 20 2>/dev/null";
  FILE* p = popen(cmd.c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::string out;
  char buf[512];
  while (fgets(buf, sizeof buf, p)) out += buf;
  EXPECT_EQ(pclose(p), 0);
  peer.finish(0ms);
  EXPECT_NE(out.find("found AAAA-123456-ABCDE ip=10.77.0.2 port=80 name=Front version=V1.0\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("found BBBB-000001-XYZAB ip=10.77.0.2 port=8080 name=Yard version=V2.0\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("found=2\n"), std::string::npos) << out;
}

}  // namespace
