// The computer's own sound going away while in use and coming back: a private PulseAudio daemon
// (a null sink for the output, a sine source for the microphone) that the test ends and starts
// again, with OpenAL Soft on its PulseAudio backend. A process of its own: OpenAL reads its
// configuration once, at its first use.
#include <AL/al.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "sdk/audio/AudioRecorder.h"
#include "sdk/audio/OpenALPlayer.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Generous bounds for a loaded machine; every wait ends as soon as its event comes.
constexpr auto kServerStart = 20s;
constexpr auto kNoticed = 10s;

bool waitFor(const std::function<bool()>& done, Clock::duration limit) {
  const auto end = Clock::now() + limit;
  while (!done()) {
    if (Clock::now() > end) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

std::vector<uint8_t> tone(int samples = 160) {
  std::vector<uint8_t> b(size_t(samples) * 2);
  for (int i = 0; i < samples; ++i) {
    const int16_t v = int16_t(i % 16 < 8 ? 4000 : -4000);
    b[2 * i] = uint8_t(v & 0xFF);
    b[2 * i + 1] = uint8_t((v >> 8) & 0xFF);
  }
  return b;
}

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
    ASSERT_TRUE(waitFor([] { return std::system("pactl info >/dev/null 2>&1") == 0; }, kServerStart))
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

// Plays blocks until `until` holds or the limit passes; the longest single call, for the window's
// sake: a player's call must never wait for a server that is gone.
bool playUntil(OpenALPlayer& player, const std::function<bool()>& until, Clock::duration limit,
               Clock::duration* slowest) {
  const auto block = tone();
  return waitFor(
      [&] {
        const auto t0 = Clock::now();
        player.openAudioFromQueue(block);
        *slowest = std::max(*slowest, Clock::now() - t0);
        return until();
      },
      limit);
}

TEST_F(PulseDaemon, OutputLostIsToldAndALaterPlayerPlaysAgain) {
  Clock::duration slowest{};
  {
    OpenALPlayer player;
    player.initOpenAL(OpenALPlayer::kFormatMono16, 8000);
    ASSERT_TRUE(player.isOpen());
    EXPECT_FALSE(player.deviceLost());
    // The server takes the sound: buffers finish and are recycled.
    ASSERT_TRUE(playUntil(
        player, [&] { return player.droppedBlocks() > 0 || player.buffersInUse() > 3; }, kNoticed, &slowest));
    stop();
    ASSERT_TRUE(playUntil(
        player, [&] { return player.deviceLost(); }, kNoticed, &slowest))
        << "the player never learns that its output went away";
    // Nothing else may be opened on the lost device, and listening must not be offered on it.
    EXPECT_FALSE(zo::openal::outputAvailable());
    OpenALPlayer late;
    late.initOpenAL(OpenALPlayer::kFormatMono16, 8000);
    EXPECT_FALSE(late.isOpen());
    player.cleanUpOpenAL();
  }
  EXPECT_EQ(zo::openal::users(), 0);
  EXPECT_LT(slowest, 1s);

  // The server comes back: a new player finds it and its sound is taken again.
  start();
  EXPECT_TRUE(zo::openal::outputAvailable());
  OpenALPlayer again;
  again.initOpenAL(OpenALPlayer::kFormatMono16, 8000);
  ASSERT_TRUE(again.isOpen());
  EXPECT_FALSE(again.deviceLost());
  // Playing on the new server: the source plays and the server takes what is queued.
  const auto block = tone();
  for (int i = 0; i < 10; ++i) again.openAudioFromQueue(block);
  ALint state = 0;
  alGetSourcei(again.sourceId(), AL_SOURCE_STATE, &state);
  EXPECT_EQ(state, AL_PLAYING);
  const int queued = again.queuedMs();
  EXPECT_TRUE(waitFor([&] { return again.queuedMs() < queued; }, kNoticed));
  EXPECT_FALSE(again.deviceLost());
}

class Mic : public AudioRecordDelegate {
 public:
  void recvRecording(const uint8_t*, int64_t) override { ++blocks; }
  void recordingLost() override { ++lost; }
  std::atomic<int> blocks{0}, lost{0};
};

TEST_F(PulseDaemon, MicrophoneLostEndsCaptureOnceAndStartsAgainLater) {
  Mic mic;
  AudioRecorder rec(&mic, ZoMakeMicrophoneSource());
  rec.start(320);
  ASSERT_TRUE(rec.isRunning());
  ASSERT_TRUE(waitFor([&] { return mic.blocks > 0; }, kNoticed)) << "no sound from the sine source";
  stop();
  ASSERT_TRUE(waitFor([&] { return !rec.isRunning(); }, kNoticed)) << "capture goes on without a microphone";
  EXPECT_TRUE(rec.lost());
  EXPECT_EQ(mic.lost, 1);

  start();
  const int before = mic.blocks;
  rec.start(320);
  EXPECT_TRUE(rec.isRunning());
  EXPECT_FALSE(rec.lost());
  EXPECT_TRUE(waitFor([&] { return mic.blocks > before; }, kNoticed)) << "no sound once the server is back";
  rec.stop();
  EXPECT_EQ(mic.lost, 1);
}

}  // namespace
