// zo-cli snapshot UID USER PASS --out FILE.jpg|FILE.png [--quality Q] [--timeout S]: connects like
// `connect`, shows live video until a picture has been decoded, then writes the camera's snapshot
// (getSnapshot: packed RGB24) to FILE: JPEG through the media SDK's writer, PNG through FFmpeg's
// PNG encoder. Prints "snapshot WxH FILE" and exits 0 when the file was written.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "sdk/data/DecodeJPG.h"
#include "tools/common/camera_session.h"
#include "tools/common/registry.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace {

// PNG bytes of a packed RGB24 picture; empty on failure.
std::vector<uint8_t> encodePng(const ZoRgbImage& image) {
  std::vector<uint8_t> out;
  const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_PNG);
  AVCodecContext* ctx = codec ? avcodec_alloc_context3(codec) : nullptr;
  AVFrame* frame = av_frame_alloc();
  AVPacket* packet = av_packet_alloc();
  // If an allocation failed, control drops to the frees below, which accept null pointers, and the
  // result stays empty.
  if (ctx && frame && packet) {
    ctx->width = image.width;
    ctx->height = image.height;
    ctx->pix_fmt = AV_PIX_FMT_RGB24;
    // FFmpeg wants a time base before it opens a video encoder; with a single still picture the
    // rate does not affect the pixels.
    ctx->time_base = AVRational{1, 25};
    frame->format = AV_PIX_FMT_RGB24;
    frame->width = image.width;
    frame->height = image.height;
    if (avcodec_open2(ctx, codec, nullptr) == 0 && av_frame_get_buffer(frame, 0) == 0) {
      // Rows are copied one by one because FFmpeg may pad them: at width 642 a row has 642 * 3 =
      // 1926 bytes of pixels, while linesize can be larger.
      for (int y = 0; y < image.height; ++y)
        std::copy_n(image.rgb.data() + size_t(y) * size_t(image.width) * 3, size_t(image.width) * 3,
                    frame->data[0] + size_t(y) * size_t(frame->linesize[0]));
      // The null frame marks the end of input, so the encoder hands out the packet even if it
      // would otherwise wait for more frames.
      if (avcodec_send_frame(ctx, frame) == 0 && avcodec_send_frame(ctx, nullptr) == 0 &&
          avcodec_receive_packet(ctx, packet) == 0)
        out.assign(packet->data, packet->data + packet->size);
    }
  }
  av_packet_free(&packet);
  av_frame_free(&frame);
  avcodec_free_context(&ctx);
  return out;
}

bool writePng(const std::string& path, const ZoRgbImage& image) {
  std::vector<uint8_t> png = encodePng(image);
  if (png.empty()) return false;
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(png.data(), 1, png.size(), f) == png.size();
  // fclose comes first in the test so the file is closed even after a short write; its result
  // counts because buffered bytes may only reach the disk then. A partial file is removed.
  if (std::fclose(f) != 0 || !ok) {
    std::remove(path.c_str());
    return false;
  }
  return true;
}

int run(int argc, char** argv) {
  zo::tools::CameraArgs args;
  std::string out;
  // When parsing fails, the path stays empty, so the extension check below rejects it and both
  // errors share one usage message.
  if (zo::tools::parseCameraArgs(argc, argv, {"--out", "--quality"}, {}, &args)) out = args.value("--out");
  using zo::tools::hasExtension;
  bool png = hasExtension(out, ".png");
  int quality = 0;
  if ((!png && !hasExtension(out, ".jpg") && !hasExtension(out, ".jpeg")) ||
      !zo::tools::parseWhole(args.value("--quality", "0").c_str(), 0, 2, &quality)) {
    std::fprintf(
        stderr, "usage: zo-cli snapshot UID USER PASS --out FILE.jpg|FILE.png [--quality Q] [--timeout S]\n");
    return 2;
  }
  zo::tools::CameraSession session;
  if (!session.open(args)) return 1;
  ZoCamera& camera = session.camera();
  camera.startLiveShow(quality);
  bool decoded = session.waitFor([&] { return camera.liveStatistics().decoded > 0; }, args.timeout);
  // The picture is fetched before live view stops, and the shared pointer keeps it alive for the
  // writing below.
  std::shared_ptr<ZoRgbImage> image = decoded ? camera.getSnapshot() : nullptr;
  camera.stopLiveShow();
  // Both writers get a bare pixel buffer and trust the dimensions, so the size must match exactly:
  // 640x480 needs 921600 bytes.
  if (!image || image->width <= 0 || image->height <= 0 ||
      image->rgb.size() != size_t(image->width) * size_t(image->height) * 3) {
    std::fprintf(stderr, "no picture was decoded\n");
    return 1;
  }
  bool written =
      png ? writePng(out, *image) : ZoWriteJPEG(out, image->rgb.data(), image->width, image->height);
  if (!written) {
    std::fprintf(stderr, "cannot write %s\n", out.c_str());
    return 1;
  }
  std::printf("snapshot %dx%d %s\n", image->width, image->height, out.c_str());
  return 0;
}

}  // namespace

ZO_TOOL_ENTRY("snapshot", "snapshot UID USER PASS --out FILE.jpg|.png: a picture of the live video", run);
