// End to end in the test's own network namespace: `zo-cli record` against `zo-sim camera` with
// live H.264 and A-law sound, over each stack; the file is checked with ffprobe and ffmpeg.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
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

// A child process with its output in a file; ended at destruction when still running.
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

std::string run(const std::string& cmd) {
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return out;
  char buf[512];
  while (fgets(buf, sizeof buf, p)) out += buf;
  pclose(p);
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

class StoreEndToEnd : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    transport_ = GetParam();
    sim_ = env("ZO_SIM_BIN");
    cli_ = env("ZO_CLI_BIN");
    if (sim_.empty() || access(sim_.c_str(), X_OK) != 0 || access(cli_.c_str(), X_OK) != 0)
      GTEST_SKIP() << "zo-sim / zo-cli not built";
    home_ = env("ZO_HOME") + "/store" + std::to_string(transport_);
    std::system(("rm -rf '" + home_ + "' && mkdir -p '" + home_ + "'").c_str());
  }
  // Starts the server and a camera with `extra` arguments; the prefix points at the server.
  void startCamera(const std::vector<std::string>& extra) {
    init_ = transport_ == 1 ? run("'" + cli_ + "' initstr 127.0.0.1")
                            : run("'" + cli_ + "' lkcs-initstr 127.0.0.1 127.0.0.1 127.0.0.1 --key k3y");
    ASSERT_FALSE(init_.empty());
    std::vector<std::string> serverArgs = {sim_, transport_ == 1 ? "server" : "lkcs-server", "--seconds", "60"};
    if (transport_ == 0) serverArgs.insert(serverArgs.end(), {"--key", "k3y"});
    server_ = std::make_unique<Child>(serverArgs, home_ + "/server.log");
    std::this_thread::sleep_for(300ms);
    std::vector<std::string> camArgs = {sim_,   "camera", "--transport", std::to_string(transport_),
                                        "--uid", kUid,    "--pass",      "123",
                                        "--init", init_,  "--seconds",   "60"};
    camArgs.insert(camArgs.end(), extra.begin(), extra.end());
    camera_ = std::make_unique<Child>(camArgs, home_ + "/camera.log", envs());
    Child({cli_, "prefix", "add", "TEST", init_, std::to_string(transport_), "1"}, home_ + "/prefix.log", envs())
        .wait();
    std::this_thread::sleep_for(transport_ == 0 ? 1000ms : 500ms);
  }
  std::vector<std::pair<std::string, std::string>> envs() { return {{"ZO_HOME", home_}}; }

  static constexpr const char* kUid = "TEST-000001-ABCDE";
  int transport_ = 1;
  std::string sim_, cli_, home_, init_;
  std::unique_ptr<Child> server_, camera_;
};

TEST_P(StoreEndToEnd, RecordsLiveVideoAndSoundToMp4) {
  std::string clip = home_ + "/clip.h264", sound = home_ + "/sound.alaw", out = home_ + "/rec.mp4";
  if (std::system(("ffmpeg -v error -y -f lavfi -i testsrc2=size=640x360:rate=25 -t 2 -c:v libx264 -g 25 -bf 0 "
                   "-bsf:v h264_mp4toannexb -f h264 " + clip).c_str()) != 0)
    GTEST_SKIP() << "ffmpeg with an H.264 encoder is needed";
  ASSERT_EQ(std::system(("ffmpeg -v error -y -f lavfi -i sine=frequency=440:sample_rate=8000 -t 2 -ac 1 -f alaw " +
                         sound).c_str()),
            0);
  startCamera({"--live", clip, "--audio", sound});
  Child rec({cli_, "record", kUid, "admin", "123", "--seconds", "3", "--timeout", "25", "--out", out},
            home_ + "/record.log", envs());
  EXPECT_EQ(rec.wait(), 0);
  std::string log = slurp(home_ + "/record.log");
  SCOPED_TRACE(log);
  EXPECT_NE(log.find("play_state 3 640x360"), std::string::npos);
  EXPECT_NE(log.find("play_state 4 640x360"), std::string::npos);
  EXPECT_EQ(run("ffprobe -v error -show_entries stream=codec_name -of csv=p=0 " + out), "h264\naac");
  double seconds = std::atof(run("ffprobe -v error -show_entries format=duration -of csv=p=0 " + out).c_str());
  EXPECT_GE(seconds, 2.0);
  EXPECT_LE(seconds, 4.0);
  EXPECT_EQ(run("ffmpeg -v error -i " + out + " -f null - 2>&1"), "");
}

INSTANTIATE_TEST_SUITE_P(Stacks, StoreEndToEnd, ::testing::Values(1, 0),
                         [](const auto& info) { return info.param == 1 ? "native" : "lkcs"; });

}  // namespace
