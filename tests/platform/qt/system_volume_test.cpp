#include "platform/qt/system_volume.h"

#include <gtest/gtest.h>

namespace {

// A mixer that records what the client wrote.
class FakeMixer : public zo::qt::Mixer {
 public:
  std::optional<double> level = 0.5;
  bool muted = false;
  bool mute = true;
  int volumeWrites = 0;
  int muteWrites = 0;
  std::optional<double> volume() override { return level; }
  bool setVolume(double v) override {
    level = v;
    ++volumeWrites;
    return true;
  }
  bool hasMute() override { return mute; }
  bool setMute(bool m) override {
    muted = m;
    ++muteWrites;
    return true;
  }
};

struct SetCase {
  float value;
  bool wrote;
  double levelAfter;
  bool mutedAfter;
};

TEST(SystemVolume, SetFollowsTheMuteAndRangeRules) {
  const SetCase cases[] = {
      {0.0f, true, 0.5, true},       // zero mutes and leaves the level
      {0.0005f, true, 0.5, true},    // below 0.001 also mutes
      {0.001f, true, 0.001, false},  // from 0.001 the level is set and the device unmuted
      {0.8f, true, 0.8, false},     {1.5f, false, 0.5, true},  // out of range: nothing happens
      {-0.1f, false, 0.5, true},
  };
  for (const SetCase& c : cases) {
    auto mixer = std::make_unique<FakeMixer>();
    FakeMixer* m = mixer.get();
    m->muted = true;
    zo::qt::SystemVolume volume(std::move(mixer));
    EXPECT_EQ(volume.set(c.value), c.wrote) << c.value;
    EXPECT_NEAR(*m->level, c.levelAfter, 1e-6) << c.value;
    EXPECT_EQ(m->muted, c.mutedAfter) << c.value;
  }
}

TEST(SystemVolume, ReadingOutsideTheRangeOrNothingGivesZero) {
  for (auto [raw, expected] : {std::pair<std::optional<double>, float>{1.2, 0.0f},
                               {-0.5, 0.0f},
                               {std::nullopt, 0.0f},
                               {0.25, 0.25f}}) {
    auto mixer = std::make_unique<FakeMixer>();
    mixer->level = raw;
    zo::qt::SystemVolume volume(std::move(mixer));
    EXPECT_FLOAT_EQ(volume.get(), expected);
  }
}

TEST(SystemVolume, ExitRestoresOnlyWhatTheClientChanged) {
  auto mixer = std::make_unique<FakeMixer>();
  FakeMixer* m = mixer.get();
  zo::qt::SystemVolume volume(std::move(mixer));
  float saved = volume.get();
  m->level = 0.9;  // the operator turned it up meanwhile
  EXPECT_FALSE(volume.restoreIfChanged(saved));
  EXPECT_DOUBLE_EQ(*m->level, 0.9);
  EXPECT_EQ(m->volumeWrites, 0);

  volume.set(0.2f);  // the client changed it itself
  EXPECT_TRUE(volume.restoreIfChanged(saved));
  EXPECT_NEAR(*m->level, 0.5, 1e-6);
}

TEST(SystemVolume, NullMixerChangesNothing) {
  zo::qt::SystemVolume volume;
  EXPECT_FLOAT_EQ(volume.get(), 0.0f);
  EXPECT_FALSE(volume.set(0.5f));
  EXPECT_FALSE(volume.changedByUs());
}

}  // namespace
