// AVI files at the frame rates cameras record: our reader's picture times, length and seek
// targets, and the player's reported times, agree with what ffprobe reads from the same file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "sdk/video/zo_rec_avi.h"
#include "tests/sdk/data/media_test_util.h"

namespace {

using zo::test::run;
using zo::test::scratch;

struct Packet {
  int64_t us;
  bool key;
};

// The video packets of a file as ffprobe reads them, in file order (AVI packets carry decoding
// times only; without reordering they are the presentation times).
std::vector<Packet> ffprobePackets(const std::string& path) {
  std::string out;
  EXPECT_EQ(run("ffprobe -v error -select_streams v:0 -show_entries packet=dts_time,flags -of csv=p=0 '" +
                    path + "'",
                &out),
            0);
  std::vector<Packet> packets;
  std::istringstream is(out);
  std::string line;
  while (std::getline(is, line)) {
    const size_t comma = line.find(',');
    if (comma == std::string::npos) continue;
    packets.push_back(Packet{std::llround(std::atof(line.substr(0, comma).c_str()) * 1e6),
                             line.find('K', comma) != std::string::npos});
  }
  return packets;
}

double ffprobeDurationSeconds(const std::string& path) {
  std::string out;
  EXPECT_EQ(
      run("ffprobe -v error -select_streams v:0 -show_entries stream=duration -of csv=p=0 '" + path + "'",
          &out),
      0);
  return std::atof(out.c_str());
}

class AviRate : public ::testing::TestWithParam<int> {
 protected:
  // Two seconds and a bit of test pattern at the rate, a key picture every second, in an AVI
  // written by our writer.
  std::string makeAvi() {
    const int fps = GetParam();
    const std::string es =
        zo::test::makeVideo("rate" + std::to_string(fps) + ".h264", 4, 160, 120, 2 * fps + fps / 2, fps);
    EXPECT_FALSE(es.empty());
    const std::string out = scratch("rate" + std::to_string(fps) + ".avi");
    EXPECT_EQ(run(zo::test::cliBin() + " mux --video '" + es + "' --fps " + std::to_string(fps) + " --out '" +
                  out + "'"),
              0);
    return out;
  }
};

TEST_P(AviRate, ReaderAgreesWithFfprobe) {
  const std::string path = makeAvi();
  const std::vector<Packet> packets = ffprobePackets(path);
  ASSERT_EQ(packets.size(), size_t(2 * GetParam() + GetParam() / 2));
  AviReader* r = nullptr;
  ASSERT_EQ(AVI_CreateReader_Ext(&r, path.c_str(), 0), 0);
  // A picture's time is the end of its interval: the next one's start.
  const int64_t intervalUs = packets[1].us - packets[0].us;
  AviFrame f;
  size_t n = 0;
  while (AVI_ReadFrame(r, &f, 0) == 0) {
    if (f.kind != 1) continue;
    ASSERT_LT(n, packets.size());
    EXPECT_NEAR(double(f.time / 10 - intervalUs), double(packets[n].us), 1000.0) << "picture " << n;
    ++n;
  }
  EXPECT_EQ(n, packets.size());
  AviStreamRecord rec;
  ASSERT_EQ(AVI_GetStreamRecord(r, &rec), 0);
  EXPECT_NEAR(double(rec.durationMs), ffprobeDurationSeconds(path) * 1000, 1.0);

  // Every seek lands on a picture ffprobe marks as key, at ffprobe's time for it.
  std::set<int64_t> keyMs;
  for (const Packet& p : packets)
    if (p.key) keyMs.insert(p.us / 1000);
  ASSERT_GE(keyMs.size(), 3u);
  for (int64_t t : {int64_t(0), int64_t(900), int64_t(1000), int64_t(1500), int64_t(2100), rec.durationMs}) {
    ASSERT_EQ(AVI_SeekFrame(r, t), 0) << t;
    ASSERT_EQ(AVI_ReadFrame(r, &f, 0), 0);
    const int64_t startMs = (f.time / 10 - intervalUs) / 1000;
    EXPECT_TRUE(keyMs.count(startMs) || keyMs.count(startMs + 1) || keyMs.count(startMs - 1))
        << "seek to " << t << " gave " << startMs;
  }
  EXPECT_EQ(AVI_SeekFrame(r, rec.durationMs + 1), AVI_ERR_RANGE);
  AVI_DestroyReader(r, 0);
}

// The player reports each picture at the file's pace: its times step as ffprobe's do.
TEST_P(AviRate, PlayerStepsAsFfprobe) {
  const std::string path = makeAvi();
  const std::vector<Packet> packets = ffprobePackets(path);
  ASSERT_GE(packets.size(), 2u);
  std::string out;
  ASSERT_EQ(run(zo::test::cliBin() + " play '" + path + "' 2>/dev/null", &out), 0);
  std::vector<int64_t> shown;
  std::istringstream is(out);
  int state;
  int64_t ms;
  std::string line;
  while (std::getline(is, line))
    if (std::sscanf(line.c_str(), "state %d %lld", &state, reinterpret_cast<long long*>(&ms)) == 2 &&
        state == 2 && ms > 0)
      shown.push_back(ms);
  ASSERT_EQ(shown.size(), packets.size());
  for (size_t i = 1; i < shown.size(); ++i)
    EXPECT_NEAR(double(shown[i] - shown[0]), double(packets[i].us - packets[0].us) / 1000, 1.0)
        << "picture " << i;
}

INSTANTIATE_TEST_SUITE_P(Rates, AviRate, ::testing::Values(10, 15, 25, 30),
                         [](const auto& info) { return std::to_string(info.param) + "fps"; });

}  // namespace
