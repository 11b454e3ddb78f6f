// Pieces of the end-to-end camera tests: child processes with their output in a file, and a rig
// that starts the simulated P2P server and camera (zo-sim) in the test's network namespace and
// points the UID prefix at them, so that zo-cli can drive a ZoCamera through the real stacks.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/sdk/camera/file_util.h"
#include "tests/wait_until.h"

namespace e2e {

using Env = std::vector<std::pair<std::string, std::string>>;

inline std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

inline std::string slurp(const std::string& path) {
  std::ifstream f(path);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// A child process with its own environment additions and its output (stdout and stderr) in a
// file; ended at destruction when still running.
class Child {
 public:
  Child(std::vector<std::string> argv, const std::string& out, const Env& envs = {}) {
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
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  // The exit code, or 128 + the signal that ended it.
  int wait() {
    int status = 0;
    waitpid(pid_, &status, 0);
    done_ = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  bool done_ = false;
};

// Waits (at most `limit`) until the file at `path` contains `needle`.
inline bool waitForText(const std::string& path, const std::string& needle, std::chrono::milliseconds limit) {
  return zo::test::waitUntil([&] { return slurp(path).find(needle) != std::string::npos; }, limit,
                             std::chrono::milliseconds(20));
}

using testfiles::shell;
using testfiles::shellWord;

// Runs a program with these arguments (quoted for the shell); its standard output.
inline std::string run(const std::vector<std::string>& argv) {
  std::string cmd;
  for (auto& a : argv) cmd += shellWord(a) + " ";
  return shell(cmd);
}

// `word` as one word of a zo-drive script line: in double quotes, which keep a path with blanks in
// it one word (a script has no way to write a double quote inside a word).
inline std::string driveWord(const std::string& word) { return "\"" + word + "\""; }

// The states a zo-cli output lists ("state N" lines), in order.
inline std::vector<int> statesOf(const std::string& output) {
  std::vector<int> states;
  std::istringstream in(output);
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("state ", 0) == 0) states.push_back(std::atoi(line.c_str() + 6));
  return states;
}

// Makes `seconds` of H.264 at 25 fps as an Annex-B file (see testfiles::makeH264Clip).
inline bool makeClip(const std::string& path, int seconds, const std::string& size = "640x360") {
  return testfiles::makeH264Clip(path, seconds, size);
}

// A simulated server (native or LKCS by `transport`) and camera, with the UID prefix "TEST" of
// the client's profile (ZO_HOME = home()) pointing at them.
class CameraRig {
 public:
  static constexpr const char* kUid = "TEST-000001-ABCDE";

  // False when zo-sim or zo-cli is missing (the caller skips). `name` names the test's folder.
  bool prepare(int transport, const std::string& name) {
    transport_ = transport;
    sim_ = env("ZO_SIM_BIN");
    cli_ = env("ZO_CLI_BIN");
    if (sim_.empty() || access(sim_.c_str(), X_OK) != 0 || access(cli_.c_str(), X_OK) != 0) return false;
    home_ = env("ZO_HOME") + "/" + name;
    std::system(("rm -rf '" + home_ + "' && mkdir -p '" + home_ + "'").c_str());
    return true;
  }

  // The init string for the server list of this transport.
  std::string initString() const {
    return transport_ == 1
               ? run({cli_, "initstr", "127.0.0.1"})
               : run({cli_, "lkcs-initstr", "127.0.0.1", "127.0.0.1", "127.0.0.1", "--key", "k3y"});
  }

  // Starts the server and the camera (with `cameraArgs` added to its command line and `cameraEnv`
  // to its environment), adds the prefix row, and waits until the camera has logged in to the
  // server. An empty result means ready; otherwise it says what went wrong.
  std::string start(const std::vector<std::string>& cameraArgs = {}, const Env& cameraEnv = {}) {
    init_ = initString();
    if (init_.empty()) return "no init string from zo-cli";
    std::vector<std::string> serverArgs = {sim_,        transport_ == 1 ? "server" : "lkcs-server",
                                           "--seconds", "120",
                                           "--logins",  home_ + "/logins.txt"};
    if (transport_ == 0) serverArgs.insert(serverArgs.end(), {"--key", "k3y"});
    server_ = std::make_unique<Child>(serverArgs, home_ + "/server.log");
    if (!waitForText(home_ + "/server.log", "listening on", std::chrono::seconds(15)))
      return "the server did not start\n" + slurp(home_ + "/server.log");
    std::vector<std::string> camArgs = {sim_,        "camera", "--transport", std::to_string(transport_),
                                        "--uid",     kUid,     "--user",      "admin",
                                        "--pass",    "123",    "--init",      init_,
                                        "--seconds", "120"};
    camArgs.insert(camArgs.end(), cameraArgs.begin(), cameraArgs.end());
    Env envs = clientEnv();
    envs.insert(envs.end(), cameraEnv.begin(), cameraEnv.end());
    camera_ = std::make_unique<Child>(camArgs, home_ + "/camera.log", envs);
    if (Child({cli_, "prefix", "add", "TEST", init_, std::to_string(transport_), "1"}, home_ + "/prefix.log",
              clientEnv())
            .wait() != 0)
      return "zo-cli prefix add failed\n" + slurp(home_ + "/prefix.log");
    if (!waitForText(home_ + "/logins.txt", kUid, std::chrono::seconds(30)))
      return "the camera never logged in to the server\n" + slurp(home_ + "/camera.log");
    return "";
  }

  // Runs zo-cli with `args` (the UID and credentials are put in front of them) as the client;
  // returns its exit code and leaves its output in `output`.
  int cli(const std::string& command, const std::vector<std::string>& args, std::string& output,
          const Env& extraEnv = {}) {
    std::vector<std::string> argv = {cli_, command, kUid, "admin", "123"};
    argv.insert(argv.end(), args.begin(), args.end());
    Env envs = clientEnv();
    envs.insert(envs.end(), extraEnv.begin(), extraEnv.end());
    std::string log = home_ + "/" + command + ".log";
    int code = Child(argv, log, envs).wait();
    output = slurp(log);
    return code;
  }

  // The camera's output so far; waits (at most `limit`) for `needle` when it is given.
  std::string cameraLog(const std::string& needle = "",
                        std::chrono::milliseconds limit = std::chrono::seconds(30)) const {
    if (!needle.empty()) waitForText(home_ + "/camera.log", needle, limit);
    return slurp(home_ + "/camera.log");
  }

  Env clientEnv() const { return {{"ZO_HOME", home_}}; }
  const std::string& home() const { return home_; }
  const std::string& sim() const { return sim_; }
  const std::string& cliPath() const { return cli_; }
  int transport() const { return transport_; }

 private:
  int transport_ = 1;
  std::string sim_, cli_, home_, init_;
  std::unique_ptr<Child> server_, camera_;
};

// Parameter names for tests run over both stacks.
inline std::string stackName(int transport) { return transport == 1 ? "native" : "lkcs"; }

}  // namespace e2e
