// zo-cli decode --codec h264|h265 IN --framemd5 : decodes an Annex-B elementary stream with the
// SDK's decoder and prints one MD5 per decoded picture (planar 4:2:0, Y then Cb then Cr, as
// FFmpeg's framemd5 hashes yuv420p), in decoding output order.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "sdk/data/DecodeSdk.h"
#include "sdk/data/ZoAnnexB.h"
#include "tools/common/media_tool.h"
#include "tools/common/registry.h"

extern "C" {
#include <libavutil/md5.h>
#include <libavutil/mem.h>
}

namespace {

// Splits the input into access units, finds the picture size from them, then feeds them one by one
// to the decoder and hashes each picture it hands back. One picture buffer, sized from the probed
// width and height, is reused for the whole stream, so a picture has to be hashed before the next
// decode call overwrites it.
int usage() {
  std::fprintf(stderr, "usage: zo-cli decode --codec h264|h265 IN --framemd5\n");
  return 2;
}

void printMd5(const std::vector<uint8_t>& yv12, int w, int h) {
  // The buffer holds Y, then Cr, then Cb. For 640x480, ysz is 307200 and csz 76800, so Cr starts
  // at 307200 and Cb at 384000. Cb is hashed first to give the yuv420p order.
  const size_t ysz = size_t(w) * h, csz = size_t(w / 2) * (h / 2);
  AVMD5* md5 = av_md5_alloc();
  av_md5_init(md5);
  av_md5_update(md5, yv12.data(), ysz);
  av_md5_update(md5, yv12.data() + ysz + csz, csz);  // Cb
  av_md5_update(md5, yv12.data() + ysz, csz);        // Cr
  uint8_t sum[16];
  av_md5_final(md5, sum);
  av_free(md5);
  for (uint8_t b : sum) std::printf("%02x", b);
  std::printf("\n");
}

int run(int argc, char** argv) {
  std::string codecName, in;
  bool md5 = false;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--codec") && i + 1 < argc)
      codecName = argv[++i];
    else if (!std::strcmp(argv[i], "--framemd5"))
      md5 = true;
    else if (argv[i][0] != '-' && in.empty())
      in = argv[i];
    else
      return usage();
  }
  if (in.empty() || !md5 || (codecName != "h264" && codecName != "h265")) return usage();
  const int codec = codecName == "h264" ? ZO_STREAM_H264 : ZO_STREAM_H265;
  std::vector<std::vector<uint8_t>> aus;
  if (!ZoReadAccessUnits(in.c_str(), codec, &aus)) {
    std::fprintf(stderr, "decode: cannot read %s\n", in.c_str());
    return 1;
  }
  int w = 0, h = 0;
  // The size must be known before decoding, since both the buffer and the decode calls need it.
  if (!zo::tools::probeSize(aus, codec, &w, &h)) {
    std::fprintf(stderr, "decode: no picture in %s\n", in.c_str());
    return 1;
  }
  DecoderHandle* d = nullptr;
  if (InitDecoder(&d, codec) != 0) return 1;
  // 4:2:0 takes one and a half bytes per pixel: 640x480 needs 460800 bytes.
  std::vector<uint8_t> pic(size_t(w) * h * 3 / 2);
  const int cap = static_cast<int>(pic.size());
  // A unit that yields no picture prints nothing and is no error here, as a decoder may hold
  // pictures back for reordering. The drain loop after this one fetches those still held, so it
  // must run before the decoder is released.
  for (const auto& au : aus) {
    if (Decode(d, au.data(), static_cast<int>(au.size()), w, h, pic.data(), cap) == 0) printMd5(pic, w, h);
  }
  while (DecodeDrain(d, w, h, pic.data(), cap) == 0) printMd5(pic, w, h);
  UninitDecoder(d);
  return 0;
}

}  // namespace

ZO_TOOL_ENTRY("decode", "--codec h264|h265 IN --framemd5: one MD5 per decoded picture (yuv420p)", run);
