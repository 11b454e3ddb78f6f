// Fuzzes the download writer: the input is a download reply form and a series of channel-5
// packets, fed as the download thread would. Checks that no packet makes the writer read or write
// out of bounds, and that the announced frame bounds hold.
//   byte 0: bit 0 raw, bit 1 AVI, bit 2 H.265, bit 3 G.726 sound
//   then packets: u8 part type, u16 payload length (little-endian), that many payload bytes
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "sdk/control/ZoCameraDownload.h"
#include "sdk/control/ZoFraming.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  uint8_t r[16] = {};
  zoStore32(r, 1);
  r[8] = (data[0] >> 3) & 1;
  r[12] = (data[0] >> 1) & 1;
  r[13] = (data[0] & 4) ? 5 : 4;
  ZoDownloadResp resp = ZoDownloadResp::decode(r);
  bool raw = data[0] & 1;
  // One scratch folder for the run, removed at exit (each input's file is gone by then).
  static const struct Scratch {
    Scratch() {
      char tmpl[] = "/tmp/zo-fuzz-download-XXXXXX";
      const char* d = mkdtemp(tmpl);
      path = d ? d : "";
    }
    ~Scratch() {
      if (!path.empty()) ::rmdir(path.c_str());
    }
    std::string path;
  } scratch;
  if (scratch.path.empty()) return 0;
  const std::string& dir = scratch.path;
  std::string path = ZoDownloadWriter::outputPath(dir, "f", resp, raw);
  ::unlink(path.c_str());
  {
    ZoDownloadWriter w(resp, raw, 1);
    if (!w.open(path)) std::abort();
    std::vector<uint8_t> packet;
    size_t at = 1;
    while (at + 3 <= size) {
      uint8_t part = data[at];
      size_t n = std::min<size_t>(data[at + 1] | (data[at + 2] << 8), size - at - 3);
      packet.assign(kZoDownloadHeaderSize, 0);
      ZoDownloadHeader h;
      h.length = uint32_t(n);
      h.partType = part;
      h.encode(packet.data());
      packet.insert(packet.end(), data + at + 3, data + at + 3 + n);
      at += 3 + n;
      int64_t before = w.bytesSoFar();
      ZoDownloadStep s = w.packet(packet.data(), int(packet.size()));
      if (w.bytesSoFar() < before || w.bytesSoFar() - before > int64_t(n)) std::abort();
      if (s == ZoDownloadStep::Done || s == ZoDownloadStep::DataFailed || s == ZoDownloadStep::SetupFailed)
        break;
    }
    w.finish();
  }
  ::unlink(path.c_str());
  return 0;
}
