// zo-cli g726 enc|dec --bits 2..5 IN OUT : 16-bit little-endian PCM <-> G.726 in 4-byte groups.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "sdk/audio/g726/codec_g726.h"
#include "tools/common/camera_args.h"
#include "tools/common/registry.h"

namespace {

// Converts a whole file through one codec state, which carries the coder's adaptation from the
// first sample to the last. The output buffer is sized for the worst case beforehand, because the
// codec only reports the byte count afterwards, and is then cut to that count. Empty input skips
// the codec and writes an empty file.
int usage() {
  std::fprintf(stderr, "usage: zo-cli g726 enc|dec --bits 2..5 IN OUT\n");
  return 2;
}

int run(int argc, char** argv) {
  if (argc != 6) return usage();
  const std::string dir = argv[1];
  if ((dir != "enc" && dir != "dec") || std::string(argv[2]) != "--bits") return usage();
  int bits = 0;
  if (!zo::tools::parseWhole(argv[3], 2, 5, &bits)) return usage();
  std::ifstream in(argv[4], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "g726: cannot read %s\n", argv[4]);
    return 1;
  }
  std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  g726_state* st = nullptr;
  // The codec numbers its rates from 0, so 2 to 5 bits become 0 to 3.
  if (!g726_state_create(static_cast<uint8_t>(bits - 2), AUDIO_ENCODING_LINEAR, &st)) return 1;
  std::vector<uint8_t> out;
  uint64_t n = 0;
  if (dir == "enc") {
    // Clearing the lowest bit drops half a sample at the end: 7 bytes become 6.
    data.resize(data.size() & ~size_t(1));
    // For 960 bytes, 480 samples make 80 groups or 320 bytes, plus 64 spare.
    out.resize(data.size() / 2 / 6 * 4 +
               64);  // at most 4 bytes per 6 samples (40 kbit/s), plus a padded group
    if (!data.empty()) g726_encode(st, data.data(), static_cast<int>(data.size()), out.data(), &n);
  } else {
    // At 2 bits a code, one byte holds 4 samples, which is 8 bytes of PCM: the largest growth of
    // the four rates. At 5 bits the same input gives less.
    out.resize(data.size() * 8 + 16);
    if (!data.empty()) g726_decode(st, data.data(), static_cast<int>(data.size()), out.data(), &n);
  }
  g726_state_destroy(&st);
  out.resize(n);  // PCM comes out in native order, which is little-endian here
  std::ofstream os(argv[5], std::ios::binary);
  os.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
  if (!os) {
    std::fprintf(stderr, "g726: cannot write %s\n", argv[5]);
    return 1;
  }
  return 0;
}

}  // namespace

ZO_TOOL_ENTRY("g726", "enc|dec --bits 2..5 IN OUT: 16-bit LE PCM at 8000 Hz <-> G.726 (4-byte groups)", run);
