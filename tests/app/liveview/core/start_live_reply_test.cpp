// The start-live reply: success only with all twelve bytes and both sides in 1..4999.
#include <gtest/gtest.h>

#include <vector>

#include "app/liveview/core/StartLiveReply.h"

namespace {

using namespace zo::liveview;

// Lays out the twelve bytes the parser is given: codec in byte 0, width in bytes 4 to 7, height in
// bytes 8 to 11, both lowest byte first. A width of 1920 (0x780) becomes 80 07 00 00.
std::vector<uint8_t> reply(uint8_t codec, uint32_t w, uint32_t h) {
  std::vector<uint8_t> b(12, 0);
  b[0] = codec;
  for (int i = 0; i < 4; ++i) b[4 + i] = uint8_t(w >> (8 * i)), b[8 + i] = uint8_t(h >> (8 * i));
  return b;
}

TEST(StartLiveReply, OutcomesOfTheEdgeCases) {
  struct Case {
    uint8_t codec;
    uint32_t w, h;
    int size, status;
    bool ok;
    const char* codecText;
  };
  // Codec 5 is reported as "5"; 4, 0 and 255 all come out as "4". The width 0xFFFFFFFF would be -1
  // if read as signed and slip under an upper limit.
  const Case cases[] = {
      {5, 1920, 1080, 12, 0, true, "5"},       {4, 1920, 1080, 12, 0, true, "4"},
      {0, 1920, 1080, 12, 0, true, "4"},       {255, 640, 360, 16, 0, true, "4"},
      {5, 4999, 1, 12, 0, true, "5"},          {5, 5000, 1080, 12, 0, false, ""},
      {5, 0, 1080, 12, 0, false, ""},          {5, 1920, 0, 12, 0, false, ""},
      {5, 0xFFFFFFFF, 1080, 12, 0, false, ""}, {5, 1920, 1080, -1, 0, false, ""},
      {5, 1920, 1080, 12, -1, false, ""},      {5, 1920, 1080, 11, 0, false, ""},
      {5, 1920, 1080, 0, 0, false, ""},
  };
  for (const Case& c : cases) {
    auto bytes = reply(c.codec, c.w, c.h);
    // The buffer keeps at least twelve bytes, so for sizes 11, 0 and -1 only the size passed in
    // can cause the refusal. It also keeps -1 from becoming a huge unsigned length.
    bytes.resize(std::max(c.size, 12));
    StartLiveReply r = parseStartLiveReply(bytes.data(), c.size, c.status);
    EXPECT_EQ(r.ok, c.ok) << c.w << "x" << c.h << " size " << c.size << " status " << c.status;
    EXPECT_EQ(r.codec, c.codecText);
    if (c.ok) {
      EXPECT_EQ(r.width, c.w);
      EXPECT_EQ(r.height, c.h);
    }
  }
}

TEST(StartLiveReply, ShortRepliesAreNeverReadPastTheirEnd) {
  // Exactly `size` bytes on the heap: ASan catches any read beyond them.
  for (int size = 0; size < 12; ++size) {
    std::vector<uint8_t> bytes(size, 0x01);
    EXPECT_FALSE(parseStartLiveReply(bytes.empty() ? nullptr : bytes.data(), size, 0).ok) << size;
  }
  // A null buffer is refused even when the size claims a full reply.
  EXPECT_FALSE(parseStartLiveReply(nullptr, 12, 0).ok);
}

}  // namespace
