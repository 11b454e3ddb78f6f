// End to end in the test's own network namespace: `zo-cli snapshot` against `zo-sim camera` over
// each stack, as JPEG and as PNG. The camera shows still colour bars, so every picture of the
// stream is the same: the file must be that picture (PSNR against FFmpeg's decoding of the clip),
// which also catches swapped colour planes or a wrong row layout.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tests/sdk/camera/e2e_util.h"

namespace {

using namespace e2e;

class SnapshotEndToEnd : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    if (!rig_.prepare(GetParam(), "snapshot" + stackName(GetParam())))
      GTEST_SKIP() << "zo-sim / zo-cli not built";
  }
  CameraRig rig_;
};

TEST_P(SnapshotEndToEnd, WritesTheLivePictureAsJpegAndPng) {
  const std::string& home = rig_.home();
  std::string clip = home + "/bars.h264";
  if (std::system(("ffmpeg -v error -y -f lavfi -i smptebars=size=640x360:rate=25 -t 2 -pix_fmt yuv420p "
                   "-c:v libx264 -g 25 -bf 0 -bsf:v h264_mp4toannexb -f h264 '" +
                   clip + "'")
                      .c_str()) != 0)
    GTEST_SKIP() << "ffmpeg with an H.264 encoder is needed";
  ASSERT_EQ(rig_.start({"--live", clip}), "");
  struct Case {
    const char* file;
    const char* codec;
    double minPsnr;
  };
  for (Case c : {Case{"snap.jpg", "mjpeg", 40}, Case{"snap.png", "png", 40}}) {
    SCOPED_TRACE(c.file);
    std::string out = home + "/" + c.file, log;
    EXPECT_EQ(rig_.cli("snapshot", {"--out", out, "--timeout", "25"}, log), 0) << log;
    EXPECT_NE(log.find("snapshot 640x360 " + out), std::string::npos) << log;
    EXPECT_EQ(
        shell("ffprobe -v error -show_entries stream=codec_name,width,height -of csv=p=0 " + shellWord(out)),
        std::string(c.codec) + ",640,360");
    // "average:NN.NN" of the psnr filter, picture against the clip's first frame.
    std::string psnr = shell("ffmpeg -v info -i " + shellWord(out) + " -i " + shellWord(clip) +
                             " -frames:v 1 -lavfi '[0:v]format=yuv420p[a];[1:v]format=yuv420p[b];[a][b]psnr' "
                             "-f null - 2>&1 | grep -o 'average:[0-9.inf]*' | head -1");
    ASSERT_EQ(psnr.rfind("average:", 0), 0u) << psnr;
    std::string value = psnr.substr(8);
    double db = value == "inf" ? 100 : std::atof(value.c_str());
    EXPECT_GE(db, c.minPsnr) << psnr;
  }
  std::string log;
  EXPECT_EQ(rig_.cli("snapshot", {"--out", home + "/snap.gif"}, log), 2)
      << "an unknown image type is refused";
}

INSTANTIATE_TEST_SUITE_P(Stacks, SnapshotEndToEnd, ::testing::Values(1, 0),
                         [](const auto& info) { return stackName(info.param); });

}  // namespace
