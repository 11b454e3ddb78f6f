// The volume of local playback as the sound card hears it: OpenAL Soft's wave backend writes the
// mixed output to a file, and a file played with the volume at 0.5 has half the amplitude of the
// same file at 1.0. The desktop's mixer is never touched (the gain is the player's own).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/dispatch.h"
#include "platform/main_queue_scheduler.h"
#include "tests/app/playback/core/real_panes.h"
#include "tests/sdk/camera/file_util.h"

namespace zo::playback {
namespace {

namespace fs = std::filesystem;

// The largest sample of a 16-bit WAV file's data chunk; -1 when it has none.
int peakOf(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string text(bytes.begin(), bytes.end());
  const size_t data = text.find("data");
  if (data == std::string::npos || data + 8 > bytes.size()) return -1;
  int peak = 0;
  for (size_t i = data + 8; i + 1 < bytes.size(); i += 2) {
    const int16_t v =
        static_cast<int16_t>(uint16_t(uint8_t(bytes[i])) | uint16_t(uint8_t(bytes[i + 1])) << 8);
    peak = std::max(peak, std::abs(int(v)));
  }
  return peak;
}

class Sound : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::path(::testing::TempDir()) / "local-sound";
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    wave_ = (dir_ / "out.wav").string();
    std::ofstream(dir_ / "alsoft.conf") << "[general]\nsample-type = int16\nchannels = stereo\n"
                                        << "[wave]\nfile = " << wave_ << "\n";
    setenv("ALSOFT_DRIVERS", "wave", 1);
    setenv("ALSOFT_CONF", (dir_ / "alsoft.conf").c_str(), 1);
    zo::dispatch::setMainThread();
    clip_ = (dir_ / "tone.mp4").string();
    if (!makeToneClip(clip_, 2)) clip_.clear();
  }

  // Plays the tone to its end with the saved volume at `volume`; the peak the wave file heard.
  int playAt(double volume) {
    fs::remove(wave_);
    zo::UserDefaults prefs((dir_ / "defaults.json").string());
    prefs.set(kVoiceKey, volume);
    zo::MainQueueScheduler scheduler;
    ControlBarModel bar(scheduler, ControlBarKind::local());
    LocalPlaybackView view;
    std::vector<int> states;
    RealPanes rig(scheduler, prefs, bar, view, [&](int k, const PlayerReport& r) {
      if (k == 0) states.push_back(r.state);
    });
    auto item = std::make_shared<LocalVideoItem>("SIMR-000001-ABCDE", "20240315", "100000", "100002", 0,
                                                 "mp4", false);
    rig.controller().doubleClickFile(item, clip_, true);
    const bool ended = zo::dispatch::runMainUntil(
        [&] { return std::find(states.begin(), states.end(), 3) != states.end(); }, std::chrono::seconds(30));
    EXPECT_TRUE(ended) << "the tone never reached its end";
    // The players end (and the shared output closes, finishing the wave file) before it is read.
    rig.end();
    return peakOf(wave_);
  }

  fs::path dir_;
  std::string wave_, clip_;
};

TEST_F(Sound, HalfTheVolumeGivesHalfTheAmplitude) {
  if (clip_.empty()) GTEST_SKIP() << "ffmpeg with libx264 is needed";
  const int full = playAt(1.0);
  const int half = playAt(0.5);
  ASSERT_GT(full, 1000) << "the wave file heard no tone";
  EXPECT_NEAR(double(half) / double(full), 0.5, 0.05) << full << " / " << half;
}

}  // namespace
}  // namespace zo::playback
