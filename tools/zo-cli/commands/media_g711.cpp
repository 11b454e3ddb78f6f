// zo-cli g711 enc|dec --alaw|--ulaw IN OUT : 16-bit little-endian PCM <-> G.711 codes.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "sdk/audio/g711.h"
#include "tools/common/registry.h"

namespace {

// Reads the whole input into memory, converts it in one call and writes the result in one go.
// Encoding turns two bytes into one code and decoding turns one code into two bytes; the bytes are
// put together and taken apart by hand, so the PCM files are little-endian on any host.
int usage() {
  std::fprintf(stderr, "usage: zo-cli g711 enc|dec --alaw|--ulaw IN OUT\n");
  return 2;
}

int run(int argc, char** argv) {
  if (argc != 5) return usage();
  const std::string dir = argv[1], law = argv[2];
  if ((dir != "enc" && dir != "dec") || (law != "--alaw" && law != "--ulaw")) return usage();
  const int flag = law == "--ulaw" ? G711_ULAW : G711_ALAW;
  std::ifstream in(argv[3], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "g711: cannot read %s\n", argv[3]);
    return 1;
  }
  // The extra parentheses around the first iterator keep this from being parsed as a function
  // declaration.
  std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<uint8_t> out;
  if (dir == "enc") {
    // An odd last byte is half a sample and is dropped: 5 bytes give 2 samples.
    const size_t n = data.size() / 2;
    std::vector<int16_t> pcm(n);
    // The low byte comes first: 0x34 0x12 becomes 0x1234.
    for (size_t i = 0; i < n; ++i) pcm[i] = static_cast<int16_t>(data[2 * i] | (data[2 * i + 1] << 8));
    out.resize(n);
    g711_encode(pcm.data(), out.data(), static_cast<int>(n), flag);
  } else {
    std::vector<int16_t> pcm(data.size());
    g711_decode(pcm.data(), data.data(), static_cast<int>(data.size()), flag);
    out.resize(2 * pcm.size());
    for (size_t i = 0; i < pcm.size(); ++i) {
      out[2 * i] = static_cast<uint8_t>(pcm[i] & 0xFF);
      out[2 * i + 1] = static_cast<uint8_t>((pcm[i] >> 8) & 0xFF);
    }
  }
  std::ofstream os(argv[4], std::ios::binary);
  os.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
  // The stream keeps its failed state, so this one test also catches an output that could not be
  // opened.
  if (!os) {
    std::fprintf(stderr, "g711: cannot write %s\n", argv[4]);
    return 1;
  }
  return 0;
}

}  // namespace

ZO_TOOL_ENTRY("g711", "enc|dec --alaw|--ulaw IN OUT: 16-bit LE PCM at 8000 Hz <-> G.711", run);
