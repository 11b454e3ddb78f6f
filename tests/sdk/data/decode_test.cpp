/*
 * Decodes H.264 and H.265 streams that FFmpeg makes at run time and checks the pictures against a
 * reference. The parameterised test sends whole files through the command-line decoder and
 * compares one MD5 per picture with FFmpeg's. The fixture instead splits a short stream into
 * access units and hands them to the decoder calls directly, in stream order, because later
 * pictures build on earlier ones. Its buffers hold luma, then Cr, then Cb, with marker bytes
 * behind them to reveal writes past the end. Both FFmpeg and the command-line tool must be
 * runnable.
 */
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "sdk/control/VTDecode.h"
#include "sdk/data/DecodeSdk.h"
#include "sdk/data/ZoAnnexB.h"
#include "tests/sdk/data/media_test_util.h"

namespace {

using zo::test::run;
using zo::test::scratch;

// Empty lines are dropped, so a blank line in the output does not count as a picture.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream is(text);
  std::string l;
  while (std::getline(is, l))
    if (!l.empty()) out.push_back(l);
  return out;
}

struct StreamCase {
  const char* name;
  int codec;
  // Placed after makeVideo's own options, so "-bf 2" overrides its "-bf 0".
  const char* extra;
};

class DecodeMatchesFfmpeg : public ::testing::TestWithParam<StreamCase> {};

TEST_P(DecodeMatchesFfmpeg, FrameMd5) {
  const StreamCase& c = GetParam();
  // The case name becomes the file name, so cases need different names to keep their streams
  // apart.
  const std::string path = zo::test::makeVideo(std::string(c.name) + (c.codec == 4 ? ".h264" : ".h265"),
                                               c.codec, 320, 240, 30, 25, c.extra);
  ASSERT_FALSE(path.empty());
  std::string out;
  ASSERT_EQ(run(zo::test::cliBin() + " decode --codec " + (c.codec == 4 ? "h264" : "h265") + " '" + path +
                    "' --framemd5",
                &out),
            0);
  const auto ours = lines(out);
  const auto ref = zo::test::ffmpegFrameMd5(path);
  // Equality alone would pass if both sides lost the same pictures, so the count is pinned too.
  ASSERT_EQ(ref.size(), 30u);
  EXPECT_EQ(ours, ref);
}

INSTANTIATE_TEST_SUITE_P(
    Streams, DecodeMatchesFfmpeg,
    ::testing::Values(StreamCase{"plain264", 4, ""}, StreamCase{"slices264", 4, "-x264-params slices=4"},
                      StreamCase{"bframes264", 4, "-bf 2"},  // reordering: drained at the end
                      StreamCase{"plain265", 5, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// Gives each test five access units of a 640x360 H.264 stream. A new decoder has to get unit 0
// first, as the key picture is there.
class DecoderUnit : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = zo::test::makeVideo("unit.h264", 4, 640, 360, 5, 25);
    ASSERT_FALSE(path_.empty());
    ASSERT_TRUE(ZoReadAccessUnits(path_.c_str(), 4, &aus_));
    ASSERT_EQ(aus_.size(), 5u);
  }
  // Decodes unit i into a buffer with 16 bytes more than a 4:2:0 picture needs, filled with 0xEE.
  // A negative cap passes the real buffer size; another value lets a test claim less room than
  // there is.
  int decode(DecoderHandle* d, size_t i, int w, int h, std::vector<uint8_t>* out, int cap = -1) {
    out->assign(size_t(w) * h * 3 / 2 + 16, 0xEE);
    return Decode(d, aus_[i].data(), int(aus_[i].size()), w, h, out->data(),
                  cap < 0 ? int(out->size()) : cap);
  }
  std::string path_;
  std::vector<std::vector<uint8_t>> aus_;
};

TEST_F(DecoderUnit, TypeSelectsCodec) {
  // Of the types tried here only 4 opens an H.264 decoder; 0 and 7 behave like 5.
  for (int type : {5, 0, 7}) {
    DecoderHandle* d = nullptr;
    ASSERT_EQ(InitDecoder(&d, type), 0);
    std::vector<uint8_t> pic;
    EXPECT_NE(decode(d, 0, 640, 360, &pic), 0) << "an HEVC decoder does not take H.264, type " << type;
    UninitDecoder(d);
  }
  DecoderHandle* d = nullptr;
  ASSERT_EQ(InitDecoder(&d, 4), 0);
  std::vector<uint8_t> pic;
  EXPECT_EQ(decode(d, 0, 640, 360, &pic), 0);
  UninitDecoder(d);
  UninitDecoder(nullptr);
}

TEST_F(DecoderUnit, SizeLimitsAndCapacity) {
  DecoderHandle* d = nullptr;
  ASSERT_EQ(InitDecoder(&d, 4), 0);
  std::vector<uint8_t> pic;
  EXPECT_EQ(decode(d, 0, 640, 360, &pic), 0);
  EXPECT_EQ(decode(d, 1, 5001, 5000, &pic), ZO_DECODE_BAD_SIZE);
  EXPECT_EQ(decode(d, 1, 5000, 5001, &pic), ZO_DECODE_BAD_SIZE);
  EXPECT_EQ(decode(d, 1, 640, 360, &pic), 0) << "the decoder stays open at the old size";
  const int exact = 640 * 360 * 3 / 2;
  // 640 * 360 * 3 / 2 is 345600 bytes. One byte less is refused, and the same unit then decodes
  // with exactly that much room.
  EXPECT_EQ(decode(d, 2, 640, 360, &pic, exact - 1), ZO_DECODE_ERR);
  EXPECT_EQ(decode(d, 2, 640, 360, &pic, exact), 0);
  EXPECT_EQ(pic[exact], 0xEE) << "wrote past the picture";
  EXPECT_EQ(Decode(nullptr, aus_[0].data(), 10, 640, 360, pic.data(), exact), ZO_DECODE_ERR);
  EXPECT_EQ(Decode(d, nullptr, 10, 640, 360, pic.data(), exact), ZO_DECODE_ERR);
  UninitDecoder(d);
}

TEST_F(DecoderUnit, DeclaredSizeDiffersFromStream) {
  DecoderHandle* d = nullptr;
  ASSERT_EQ(InitDecoder(&d, 4), 0);
  std::vector<uint8_t> pic;
  // A picture 360 lines high is refused for a declared 352, not cropped. Its true size can still
  // be read afterwards.
  EXPECT_EQ(decode(d, 0, 640, 352, &pic), ZO_DECODE_TOO_LARGE);
  int w = 0, h = 0;
  ASSERT_EQ(DecodeLastPictureSize(d, &w, &h), 0);
  EXPECT_EQ(w, 640);
  EXPECT_EQ(h, 360);
  UninitDecoder(d);

  // Declared larger than the stream: the picture sits top-left, the rest is black, and nothing
  // outside the declared picture is written.
  ASSERT_EQ(InitDecoder(&d, 4), 0);
  std::vector<uint8_t> big, exact;
  ASSERT_EQ(decode(d, 0, 648, 368, &big), 0);
  UninitDecoder(d);
  ASSERT_EQ(InitDecoder(&d, 4), 0);
  ASSERT_EQ(decode(d, 0, 640, 360, &exact), 0);
  UninitDecoder(d);
  // Compared row by row because the rows are 648 bytes apart in one buffer and 640 in the other.
  for (int r = 0; r < 360; ++r)
    ASSERT_EQ(std::memcmp(&big[size_t(r) * 648], &exact[size_t(r) * 640], 640), 0) << r;
  // The last sample of row 0 and the first of the last row both lie outside the 640x360 picture;
  // 16 is black in video-range luma.
  EXPECT_EQ(big[647], 16);
  EXPECT_EQ(big[size_t(367) * 648], 16);
  const size_t cr = size_t(648) * 368;
  EXPECT_EQ(std::memcmp(&big[cr], &exact[size_t(640) * 360], 320), 0) << "Cr plane follows the luma";
  // The luma takes 648 * 368 = 238464 bytes and the chroma planes 59616 each, so this is index
  // 357696, the first spare byte.
  EXPECT_EQ(big[cr + size_t(648 / 2) * (368 / 2) * 2], 0xEE);
}

// A picture kept in the decoder is the picture Decode writes: its planes hold the same samples,
// the copy out is the same bytes, and a unit that gives no picture leaves the kept one as it was.
TEST_F(DecoderUnit, KeptPicturesAreThePicturesDecodeWrites) {
  // Both decoders get the same units in the same order, so their pictures must agree at every
  // step.
  DecoderHandle* copying = nullptr;
  DecoderHandle* keeping = nullptr;
  ASSERT_EQ(InitDecoder(&copying, 4), 0);
  ASSERT_EQ(InitDecoder(&keeping, 4), 0);
  const int W = 640, H = 360;
  const size_t exact = size_t(W) * H * 3 / 2;
  std::vector<uint8_t> kept(exact + 16, 0xEE);
  EXPECT_EQ(DecodeCopyKept(keeping, W, H, kept.data(), int(kept.size())), ZO_DECODE_ERR) << "none yet";
  std::vector<uint8_t> last;
  for (size_t i = 0; i < aus_.size(); ++i) {
    SCOPED_TRACE(i);
    std::vector<uint8_t> written;
    ASSERT_EQ(decode(copying, i, W, H, &written), 0);
    ZoDecodedPlanes planes;
    ASSERT_EQ(DecodeKeep(keeping, aus_[i].data(), int(aus_[i].size()), W, H, &planes), 0);
    ASSERT_EQ(planes.width, W);
    ASSERT_EQ(planes.height, H);
    // Rows are stepped by the plane's stride, which may be wider than the picture, so one compare
    // over the whole plane would not do.
    for (int r = 0; r < H; ++r)
      ASSERT_EQ(
          std::memcmp(planes.plane[0] + size_t(r) * size_t(planes.stride[0]), &written[size_t(r) * W], W), 0);
    // The decoded-picture layout has Cr before Cb.
    const uint8_t* cr = &written[size_t(W) * H];
    // Each chroma plane is 320x180, so Cb starts 57600 bytes after Cr. In the kept planes the
    // order is the other way round: plane 1 is Cb and plane 2 is Cr.
    const uint8_t* cb = cr + size_t(W / 2) * (H / 2);
    for (int r = 0; r < H / 2; ++r) {
      ASSERT_EQ(std::memcmp(planes.plane[1] + size_t(r) * size_t(planes.stride[1]), cb + size_t(r) * (W / 2),
                            W / 2),
                0);
      ASSERT_EQ(std::memcmp(planes.plane[2] + size_t(r) * size_t(planes.stride[2]), cr + size_t(r) * (W / 2),
                            W / 2),
                0);
    }
    ASSERT_EQ(DecodeCopyKept(keeping, W, H, kept.data(), int(kept.size())), 0);
    EXPECT_EQ(std::memcmp(kept.data(), written.data(), exact), 0);
    EXPECT_EQ(kept[exact], 0xEE) << "wrote past the picture";
    last = written;
  }
  // A unit the decoder refuses: the kept picture stays, and is still copied out whole.
  const std::vector<uint8_t> junk(64, 0x55);
  ZoDecodedPlanes planes;
  EXPECT_NE(DecodeKeep(keeping, junk.data(), int(junk.size()), W, H, &planes), 0);
  ASSERT_EQ(DecodeCopyKept(keeping, W, H, kept.data(), int(kept.size())), 0);
  EXPECT_EQ(std::memcmp(kept.data(), last.data(), exact), 0);
  // Copied out at a smaller declared size it does not fit; into too little room it is not copied.
  EXPECT_EQ(DecodeCopyKept(keeping, W, H - 8, kept.data(), int(kept.size())), ZO_DECODE_TOO_LARGE);
  EXPECT_EQ(DecodeCopyKept(keeping, W, H, kept.data(), int(exact) - 1), ZO_DECODE_ERR);
  EXPECT_EQ(DecodeKeep(keeping, aus_[0].data(), int(aus_[0].size()), W, H, nullptr), ZO_DECODE_ERR);
  UninitDecoder(copying);
  UninitDecoder(keeping);
}

// The unit decoder takes one NAL unit at a time and gives the same picture as the frame decoder.
TEST_F(DecoderUnit, UnitDecoderMatchesFrameDecoder) {
  DecoderHandle* d = nullptr;
  ASSERT_EQ(InitDecoder(&d, 4), 0);
  std::vector<uint8_t> ref;
  ASSERT_EQ(decode(d, 0, 640, 360, &ref), 0);
  UninitDecoder(d);

  VTDecode vt;
  vt.initWith();
  std::vector<uint8_t> au = aus_[0];
  VTPixelBufferRef picture;
  int idr = 0;
  for (const ZoNalUnit& u : ZoSplitNalUnits(au.data(), au.size())) {
    // The splitter's units come without a start code, so 00 00 00 01 is put back in front of each.
    std::vector<uint8_t> unit(u.size + 4, 0);
    unit[3] = 1;
    std::memcpy(unit.data() + 4, au.data() + u.start, u.size);
    // The low five bits of the first byte are the H.264 unit type: 7 and 8 are the parameter sets,
    // 5 a slice of an IDR picture.
    const int type = unit[4] & 0x1F;
    auto pb = vt.decodeData(unit.data(), long(unit.size()), 4);
    // decodeData changes the caller's buffer: the four start-code bytes now hold the unit's
    // length, high byte first.
    const uint32_t len = (uint32_t(unit[0]) << 24) | (unit[1] << 16) | (unit[2] << 8) | unit[3];
    EXPECT_EQ(len, unit.size() - 4) << "start code replaced by the length";
    if (type == 7 || type == 8) {
      EXPECT_EQ(pb, nullptr);
      EXPECT_EQ(type == 7 ? vt.sps().size() : vt.pps().size(), unit.size() - 4);
    }
    if (type == 5) {
      ++idr;
      picture = pb;
    }
  }
  // Exactly one IDR slice means that the picture kept above is the whole first picture.
  ASSERT_EQ(idr, 1);
  ASSERT_NE(picture, nullptr);
  EXPECT_TRUE(vt.hasSession());
  std::vector<uint8_t> ours(ref.size(), 0xEE);
  ASSERT_EQ(VTCopyToDecodedPicture(*picture, ours.data(), 640, 360), 0);
  EXPECT_EQ(std::memcmp(ours.data(), ref.data(), 640 * 360 * 3 / 2), 0);
  vt.clearVTDeocder();
  EXPECT_FALSE(vt.hasSession());
  EXPECT_TRUE(vt.sps().empty());
}

// The splitter's parser reads some bytes past the end of what it is given; given the stream's
// last bytes right before an unreadable page, it must not reach that page.
TEST_F(DecoderUnit, SplitterReadsNothingPastItsInput) {
  const long page = sysconf(_SC_PAGESIZE);
  std::vector<uint8_t> stream;
  for (const auto& au : aus_) stream.insert(stream.end(), au.begin(), au.end());
  // Leaves at least one readable page beyond the whole pages of the stream, plus the guard page.
  // With 4096-byte pages, 10000 bytes take four pages, three of them readable, and the copy starts
  // at offset 2288 to end right at the guard.
  const size_t span = (stream.size() / size_t(page) + 2) * size_t(page);
  void* mem = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(mem, MAP_FAILED);
  auto* base = static_cast<uint8_t*>(mem);
  ASSERT_EQ(mprotect(base + span - size_t(page), size_t(page), PROT_NONE), 0);
  uint8_t* at = base + span - size_t(page) - stream.size();
  std::memcpy(at, stream.data(), stream.size());
  ZoAccessUnitSplitter splitter(4);
  std::vector<std::vector<uint8_t>> units;
  EXPECT_TRUE(splitter.feed(at, stream.size(), &units));
  // The empty feed ends the stream, so that a last unit still held back comes out.
  EXPECT_TRUE(splitter.feed(nullptr, 0, &units));
  EXPECT_EQ(units, aus_);
  munmap(mem, span);
}

TEST(VTDecodeFindHead, Table) {
  const uint8_t buf[] = {9, 0, 0, 0, 1, 7, 0, 0, 1, 0, 0, 0, 1, 5};
  struct Case {
    // The result is the index of the 1 in a four-byte start code, or end if there is none. From 5
    // the three-byte code at 6 is passed over and 12 is found; with end 12 that 1 is out of range,
    // so 12 is merely the end. A start beyond the end also gives the end.
    int start, end, want;
  } cases[] = {{0, 14, 4}, {5, 14, 12}, {5, 12, 12}, {13, 14, 14}, {6, 3, 3}};
  for (const Case& c : cases)
    EXPECT_EQ(VTDecode::FindHead(buf, c.start, c.end), c.want) << c.start << "," << c.end;
}

}  // namespace
