// Talk end to end against `zo-sim camera` over each stack: `zo-cli talk` sends a PCM file as
// the microphone; the camera reads the talk frames in the size of its transport (G.711: 176 bytes
// a block on the LKCS stack, 816 bytes per five blocks on the native one).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

std::string slurp(const std::string& path) {
  std::ifstream f(path);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// A child process with its own environment additions and its output in a file.
class Child {
 public:
  Child(std::vector<std::string> argv, const std::string& out,
        std::vector<std::pair<std::string, std::string>> envs = {}) {
    pid_ = fork();
    if (pid_ == 0) {
      for (auto& [k, v] : envs) setenv(k.c_str(), v.c_str(), 1);
      int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(fd, 1);
      dup2(fd, 2);
      std::vector<char*> args;
      for (auto& a : argv) args.push_back(a.data());
      args.push_back(nullptr);
      execv(args[0], args.data());
      _exit(127);
    }
  }
  ~Child() {
    if (pid_ > 0 && !done_) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  int wait() {
    int status = 0;
    waitpid(pid_, &status, 0);
    done_ = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

 private:
  pid_t pid_ = -1;
  bool done_ = false;
};

std::string run(const std::vector<std::string>& argv) {
  std::string cmd;
  for (auto& a : argv) cmd += "'" + a + "' ";
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return out;
  char buf[512];
  while (fgets(buf, sizeof buf, p)) out += buf;
  pclose(p);
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

class TalkEndToEnd : public ::testing::TestWithParam<int> {};

TEST_P(TalkEndToEnd, CameraReceivesTalkFramesInItsTransportsSize) {
  int transport = GetParam();
  std::string sim = env("ZO_SIM_BIN"), cli = env("ZO_CLI_BIN");
  if (sim.empty() || access(sim.c_str(), X_OK) != 0 || access(cli.c_str(), X_OK) != 0)
    GTEST_SKIP() << "zo-sim / zo-cli not built";
  std::string home = env("ZO_HOME") + "/talk" + std::to_string(transport);
  std::system(("rm -rf '" + home + "' && mkdir -p '" + home + "'").c_str());
  // Three seconds of a 300 Hz tone, raw 8000 Hz mono 16-bit.
  std::string pcm = home + "/mic.pcm";
  {
    std::ofstream f(pcm, std::ios::binary);
    for (int i = 0; i < 8000 * 3; ++i) {
      int16_t v = int16_t(6000 * std::sin(i * 2 * M_PI * 300 / 8000));
      f.write(reinterpret_cast<const char*>(&v), 2);
    }
  }
  std::string init = transport == 1
                         ? run({cli, "initstr", "127.0.0.1"})
                         : run({cli, "lkcs-initstr", "127.0.0.1", "127.0.0.1", "127.0.0.1", "--key", "k3y"});
  std::vector<std::pair<std::string, std::string>> envs = {{"ZO_HOME", home}, {"ZO_CAPTURE_FILE", pcm}};
  std::vector<std::string> serverArgs = {sim, transport == 1 ? "server" : "lkcs-server", "--seconds", "60"};
  if (transport == 0) serverArgs.insert(serverArgs.end(), {"--key", "k3y"});
  Child server(serverArgs, home + "/server.log");
  std::this_thread::sleep_for(300ms);
  Child camera({sim, "camera", "--transport", std::to_string(transport), "--uid", "TEST-000001-ABCDE",
                "--pass", "123", "--init", init, "--seconds", "60"},
               home + "/camera.log", envs);
  Child({cli, "prefix", "add", "TEST", init, std::to_string(transport), "1"}, home + "/prefix.log", envs)
      .wait();
  std::this_thread::sleep_for(transport == 0 ? 1000ms : 500ms);
  Child talk({cli, "talk", "TEST-000001-ABCDE", "admin", "123", "--seconds", "2", "--timeout", "25"},
             home + "/talk.log", envs);
  EXPECT_EQ(talk.wait(), 0);
  std::string out = slurp(home + "/talk.log");
  SCOPED_TRACE(out);
  unsigned long long captured = 0, writes = 0, bytes = 0;
  size_t at = out.find("talk blocks captured");
  ASSERT_NE(at, std::string::npos);
  ASSERT_EQ(std::sscanf(out.c_str() + at, "talk blocks captured %llu frames written %llu bytes %llu", &captured,
                        &writes, &bytes),
            3);
  int unit = transport == 1 ? 816 : 176;
  EXPECT_GE(writes, transport == 1 ? 5u : 25u) << "2 s of talk: 100 blocks";
  EXPECT_EQ(bytes, writes * unit);

  // The camera prints what it read when the session ends.
  std::string camLog;
  for (int i = 0; i < 100; ++i) {
    camLog = slurp(home + "/camera.log");
    if (camLog.find(" talk: frames") != std::string::npos) break;
    std::this_thread::sleep_for(50ms);
  }
  SCOPED_TRACE(camLog);
  int frames = 0, last = 0;
  long long camBytes = 0;
  at = camLog.find(" talk: frames");
  ASSERT_NE(at, std::string::npos);
  ASSERT_EQ(std::sscanf(camLog.c_str() + at, " talk: frames %d, bytes %lld, last frame %d bytes", &frames,
                        &camBytes, &last),
            3);
  EXPECT_EQ(last, unit);
  EXPECT_EQ(camBytes, (long long)frames * unit);
  EXPECT_GE(frames, int(writes) - 2) << "every write but the last few in flight reached the camera";
}

INSTANTIATE_TEST_SUITE_P(Stacks, TalkEndToEnd, ::testing::Values(1, 0),
                         [](const auto& info) { return info.param == 1 ? "native" : "lkcs"; });

}  // namespace
