// Fuzz target: the MP4 writer on arbitrary camera frames (parameter sets and SEI of any length,
// missing start codes, garbage types), then the reader on what it wrote.
#include <cstdint>
#include <cstdio>
#include <vector>

#include "fuzz/media_fuzz_file.h"
#include "sdk/data/zo_rec_mp4old.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = zo::fuzz::writeTemp(nullptr, 0, ".w.mp4");
  Mp4Writer* w = nullptr;
  if (MP4_CreateWriter(&w, path.c_str(), 1) != 0) return 0;
  MP4_SetVideoStream(w, Mp4VideoStream{0, 25, 320, 240});
  MP4_BeginWriting(w);
  // Input: frames of [type byte][u16 length][bytes].
  size_t pos = 0;
  uint32_t ts = 0;
  while (pos + 3 <= size) {
    const int type = data[pos] % 3;
    size_t len = (size_t(data[pos + 1]) << 8) | data[pos + 2];
    pos += 3;
    if (len > size - pos) len = size - pos;
    std::vector<uint8_t> frame(data + pos, data + pos + len);
    if (type == 2) frame.resize(320);
    MP4_WriteFrame(w, frame.data(), static_cast<int>(frame.size()), type, ts);
    ts += 40;
    pos += len;
  }
  MP4_EndWriting(w);
  MP4_DestroyWriter(w);
  Mp4Reader* r = nullptr;
  if (MP4_CreateReader(&r, path.c_str()) == 0) {
    Mp4Frame f;
    while (MP4_ReadFrame(r, &f) == 0) {
    }
    MP4_DestroyReader(r);
  }
  std::remove(path.c_str());
  return 0;
}
