// Fuzzes what the simulated camera reads from the recordings it is given: the picture size from
// an Annex-B unit's H.264 or H.265 sequence parameter set (byte 0 picks the codec), and the cut of
// an Annex-B file into pictures. A size, when one comes out, lies within what a decoder takes.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tools/sim/ZoSimSdCard.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const int codec = (data[0] & 1) ? 5 : 4;
  int w = 0, h = 0;
  if (ZoSimPictureSize(data + 1, size - 1, codec, &w, &h) && (w < 16 || h < 16 || w > 8192 || h > 8192))
    std::abort();

  static const std::string path = "/tmp/zo-fuzz-sdcard-" + std::to_string(getpid()) + ".h264";
  if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(data + 1, 1, size - 1, f);
    std::fclose(f);
    ZoSimRecording r;
    r.codec = codec;
    r.path = path;
    std::vector<ZoSimFrame> frames;
    ZoSimReadFrames(r, &frames);
    uint32_t last = 0;
    for (const ZoSimFrame& fr : frames) {
      if (fr.data.size() < 5 || fr.timeMs < last)
        std::abort();  // each starts with a start code, in time order
      last = fr.timeMs;
    }
    std::remove(path.c_str());
  }
  return 0;
}
