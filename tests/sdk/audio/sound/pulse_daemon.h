// A private PulseAudio daemon for tests of the computer's own sound going away and coming back:
// a null sink for the output and a sine source for the microphone, on a socket of its own, with
// OpenAL Soft on its PulseAudio backend. The test ends it (as a crash or a restart of the
// desktop's sound would) and starts it again. OpenAL reads its configuration once, at its first
// use: a test using this runs in a process of its own.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/wait_until.h"

namespace zo::testpulse {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using zo::test::waitUntil;

// Generous bounds for a loaded machine; every wait ends as soon as its event comes.
constexpr auto kServerStart = 20s;
constexpr auto kNoticed = 10s;

// A sound server's socket path has at most 107 bytes: it goes in a folder of its own in /tmp.
class PulseDaemon : public testing::Test {
 protected:
  void SetUp() override {
    if (std::system("command -v pulseaudio >/dev/null && command -v pactl >/dev/null") != 0)
      GTEST_SKIP() << "pulseaudio and pactl are needed";
    char dir[] = "/tmp/zo-pulse-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    dir_ = dir;
    setenv("PULSE_SERVER", ("unix:" + dir_ + "/native").c_str(), 1);
    setenv("ALSOFT_DRIVERS", "pulse", 1);
    start();
  }
  void TearDown() override {
    stop();
    if (!dir_.empty()) std::filesystem::remove_all(dir_);
    unsetenv("PULSE_SERVER");
  }
  void start() {
    pid_ = fork();
    if (pid_ == 0) {
      setenv("HOME", dir_.c_str(), 1);
      setenv("PULSE_RUNTIME_PATH", dir_.c_str(), 1);
      setenv("XDG_RUNTIME_DIR", dir_.c_str(), 1);
      const std::string socket = "module-native-protocol-unix auth-anonymous=1 socket=" + dir_ + "/native";
      execlp("pulseaudio", "pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--disable-shm=yes",
             "--use-pid-file=no", "--log-level=error", "-L", "module-null-sink sink_name=zo_out", "-L",
             "module-sine-source source_name=zo_mic", "-L", socket.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    ASSERT_GT(pid_, 0);
    ASSERT_TRUE(waitUntil([] { return std::system("pactl info >/dev/null 2>&1") == 0; }, kServerStart))
        << "pulseaudio does not answer";
  }
  // Ends the server at once, as a crash or a restart of the desktop's sound would.
  void stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

  std::string dir_;
  pid_t pid_ = -1;
};

}  // namespace zo::testpulse
