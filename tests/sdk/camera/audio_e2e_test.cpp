// Talk end to end against `zo-sim camera` over each stack: `zo-cli talk` sends a PCM file as
// the microphone; the camera reads the talk frames in the size of its transport (G.711: 176 bytes
// a block on the LKCS stack, 816 bytes per five blocks on the native one).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>

#include "tests/sdk/camera/e2e_util.h"

namespace {

using namespace e2e;

class TalkEndToEnd : public ::testing::TestWithParam<int> {};

TEST_P(TalkEndToEnd, CameraReceivesTalkFramesInItsTransportsSize) {
  int transport = GetParam();
  CameraRig rig;
  if (!rig.prepare(transport, "talk" + stackName(transport))) GTEST_SKIP() << "zo-sim / zo-cli not built";
  // Three seconds of a 300 Hz tone, raw 8000 Hz mono 16-bit.
  std::string pcm = rig.home() + "/mic.pcm";
  {
    std::ofstream f(pcm, std::ios::binary);
    for (int i = 0; i < 8000 * 3; ++i) {
      int16_t v = int16_t(6000 * std::sin(i * 2 * M_PI * 300 / 8000));
      f.write(reinterpret_cast<const char*>(&v), 2);
    }
  }
  ASSERT_EQ(rig.start(), "");
  std::string out;
  EXPECT_EQ(rig.cli("talk", {"--seconds", "2", "--timeout", "25"}, out, {{"ZO_CAPTURE_FILE", pcm}}), 0);
  SCOPED_TRACE(out);
  unsigned long long captured = 0, writes = 0, bytes = 0;
  size_t at = out.find("talk blocks captured");
  ASSERT_NE(at, std::string::npos);
  ASSERT_EQ(std::sscanf(out.c_str() + at, "talk blocks captured %llu frames written %llu bytes %llu",
                        &captured, &writes, &bytes),
            3);
  int unit = transport == 1 ? 816 : 176;
  EXPECT_GE(writes, transport == 1 ? 5u : 25u) << "2 s of talk: 100 blocks";
  EXPECT_EQ(bytes, writes * unit);

  // The camera prints what it read when the session ends.
  std::string camLog = rig.cameraLog(" talk: frames");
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
                         [](const auto& info) { return stackName(info.param); });

}  // namespace
