#include "sdk/data/DecodeSdk.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "sdk/data/zo_media_log.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
}

struct DecoderHandle {
  std::mutex lock;  // held through each whole call
  const AVCodec* codec = nullptr;
  AVCodecContext* ctx = nullptr;
  AVFrame* frame = nullptr;
  AVFrame* kept = nullptr;  // DecodeKeep's last picture (by reference), empty when none
  AVPacket* packet = nullptr;
  int width = 0;  // declared size the decoder is open at (0 before the first Decode)
  int height = 0;
  bool open = false;
  int lastWidth = 0;  // size of the last decoded picture
  int lastHeight = 0;
};

namespace {

// Copies `rows` rows of `cols` bytes of a plane, then fills the rest of a dst plane of
// dstCols x dstRows with `fill`.
void copyPlane(uint8_t* dst, int dstCols, int dstRows, const uint8_t* src, int srcStride, int cols, int rows,
               uint8_t fill) {
  for (int r = 0; r < dstRows; ++r) {
    uint8_t* d = dst + static_cast<size_t>(r) * dstCols;
    if (r < rows) {
      std::memcpy(d, src + static_cast<size_t>(r) * srcStride, cols);
      if (cols < dstCols) std::memset(d + cols, fill, dstCols - cols);
    } else {
      std::memset(d, fill, dstCols);
    }
  }
}

// Whether a decoded picture fits the declared size and has a format we read: 0, or the error.
int usable(const AVFrame* f, int W, int H) {
  if (f->width > W || f->height > H) {
    ZM_LOGE2("decoded picture larger than declared", f->width, f->height);
    return ZO_DECODE_TOO_LARGE;
  }
  if (f->format != AV_PIX_FMT_YUV420P && f->format != AV_PIX_FMT_YUVJ420P) {
    ZM_LOGE1("unsupported picture format", f->format);
    return ZO_DECODE_ERR;
  }
  return 0;
}

// Copies the frame into the decoded-picture layout (luma, Cr, Cb) at the declared size.
int copyOut(const AVFrame* f, int W, int H, uint8_t* out) {
  if (int rc = usable(f, W, H)) return rc;
  copyPlane(out, W, H, f->data[0], f->linesize[0], f->width, f->height, 16);
  if (H >= 2) {
    const int cw = W / 2, ch = H / 2;
    const int fcw = std::min(cw, (f->width + 1) / 2), fch = std::min(ch, (f->height + 1) / 2);
    uint8_t* cr = out + static_cast<size_t>(W) * H;
    uint8_t* cb = cr + static_cast<size_t>(cw) * ch;
    copyPlane(cr, cw, ch, f->data[2], f->linesize[2], fcw, fch, 128);
    copyPlane(cb, cw, ch, f->data[1], f->linesize[1], fcw, fch, 128);
  }
  return 0;
}

bool capacityOk(int W, int H, int cap) {
  return W > 0 && H > 0 && static_cast<int64_t>(cap) >= static_cast<int64_t>(W) * H * 3 / 2;
}

}  // namespace

int InitDecoder(DecoderHandle** handle, int type) {
  if (!handle) return -1;
  auto* h = new (std::nothrow) DecoderHandle;
  if (!h) return -1;
  h->lock.lock();
  h->packet = av_packet_alloc();
  h->codec = avcodec_find_decoder(type == ZO_STREAM_H264 ? AV_CODEC_ID_H264 : AV_CODEC_ID_HEVC);
  if (h->codec) h->ctx = avcodec_alloc_context3(h->codec);
  h->frame = av_frame_alloc();
  if (!h->packet || !h->codec || !h->ctx || !h->frame) {
    ZM_LOGE1("InitDecoder failed, type", type);
    av_frame_free(&h->frame);
    avcodec_free_context(&h->ctx);
    av_packet_free(&h->packet);
    h->lock.unlock();
    delete h;
    return -1;
  }
  h->lock.unlock();
  *handle = h;
  ZM_LOGI1("InitDecoder", type);
  return 0;
}

namespace {

// Hands one access unit to the decoder (reopened at W x H when that changed) and takes the next
// picture into h->frame; with h->lock held. 0 with a picture, else Decode's result.
int receive(DecoderHandle* h, const uint8_t* data, int size, int W, int H) {
  if (W != h->width || H != h->height) {
    if (W > ZO_DECODE_MAX_SIDE || H > ZO_DECODE_MAX_SIDE) {
      ZM_LOGE2("Decode: size refused", W, H);
      return ZO_DECODE_BAD_SIZE;
    }
    // Reopen at the new size: a fresh context, so no state of the old stream survives.
    const AVCodec* codec = h->codec;
    avcodec_free_context(&h->ctx);
    h->open = false;
    h->width = W;
    h->height = H;
    h->ctx = avcodec_alloc_context3(codec);
    if (!h->ctx) return ZO_DECODE_ERR;
    h->ctx->width = W;
    h->ctx->height = H;
    h->ctx->pix_fmt = AV_PIX_FMT_YUV420P;
    int rc = avcodec_open2(h->ctx, codec, nullptr);
    if (rc < 0) {
      ZM_LOGE1("Decode: open failed", rc);
      return rc;
    }
    h->open = true;
  }
  if (!h->open) return ZO_DECODE_ERR;
  h->packet->data = const_cast<uint8_t*>(data);
  h->packet->size = size;
  int rc = avcodec_send_packet(h->ctx, h->packet);
  bool resend = false;
  if (rc == AVERROR(EAGAIN)) {
    resend = true;  // a picture is waiting: take it first, then hand the packet in again
  } else if (rc < 0) {
    h->packet->data = nullptr;
    h->packet->size = 0;
    ZM_LOGE1("Decode: decode error", rc);
    return ZO_DECODE_ERR;
  }
  rc = avcodec_receive_frame(h->ctx, h->frame);
  if (resend) avcodec_send_packet(h->ctx, h->packet);
  h->packet->data = nullptr;
  h->packet->size = 0;
  if (rc == AVERROR(EAGAIN)) return ZO_DECODE_NO_PICTURE;  // the decoder holds pictures back
  if (rc < 0) return ZO_DECODE_ERR;
  h->lastWidth = h->frame->width;
  h->lastHeight = h->frame->height;
  return 0;
}

}  // namespace

int Decode(DecoderHandle* h, const uint8_t* data, int size, int W, int H, uint8_t* out, int cap) {
  if (!h || !data || !out || size <= 0) return ZO_DECODE_ERR;
  std::lock_guard<std::mutex> g(h->lock);
  if (!capacityOk(W, H, cap)) {
    ZM_LOGE2("Decode: output too small", W, H);
    return ZO_DECODE_ERR;
  }
  int rc = receive(h, data, size, W, H);
  if (rc != 0) return rc;
  rc = copyOut(h->frame, W, H, out);
  av_frame_unref(h->frame);
  return rc;
}

int DecodeKeep(DecoderHandle* h, const uint8_t* data, int size, int W, int H, ZoDecodedPlanes* planes) {
  if (!h || !data || !planes || size <= 0 || W <= 0 || H <= 0) return ZO_DECODE_ERR;
  std::lock_guard<std::mutex> g(h->lock);
  int rc = receive(h, data, size, W, H);
  if (rc != 0) return rc;
  rc = usable(h->frame, W, H);
  if (rc != 0 || (!h->kept && !(h->kept = av_frame_alloc()))) {
    av_frame_unref(h->frame);
    return rc != 0 ? rc : ZO_DECODE_ERR;
  }
  av_frame_unref(h->kept);
  av_frame_move_ref(h->kept, h->frame);
  const AVFrame* f = h->kept;
  *planes = ZoDecodedPlanes{};
  for (int i = 0; i < 3; ++i) {
    planes->plane[i] = f->data[i];
    planes->stride[i] = f->linesize[i];
  }
  planes->width = f->width;
  planes->height = f->height;
  return 0;
}

int DecodeCopyKept(DecoderHandle* h, int W, int H, uint8_t* out, int cap) {
  if (!h || !out) return ZO_DECODE_ERR;
  std::lock_guard<std::mutex> g(h->lock);
  if (!capacityOk(W, H, cap) || !h->kept || !h->kept->data[0]) return ZO_DECODE_ERR;
  return copyOut(h->kept, W, H, out);
}

int DecodeDrain(DecoderHandle* h, int W, int H, uint8_t* out, int cap) {
  if (!h || !out) return ZO_DECODE_ERR;
  std::lock_guard<std::mutex> g(h->lock);
  if (!h->open || W != h->width || H != h->height || !capacityOk(W, H, cap)) return ZO_DECODE_ERR;
  avcodec_send_packet(h->ctx, nullptr);  // enters draining; repeated calls return AVERROR_EOF
  if (avcodec_receive_frame(h->ctx, h->frame) < 0) return ZO_DECODE_ERR;
  h->lastWidth = h->frame->width;
  h->lastHeight = h->frame->height;
  int rc = copyOut(h->frame, W, H, out);
  av_frame_unref(h->frame);
  return rc;
}

int DecodeLastPictureSize(DecoderHandle* h, int* width, int* height) {
  if (!h || !width || !height) return -1;
  std::lock_guard<std::mutex> g(h->lock);
  if (h->lastWidth <= 0) return -1;
  *width = h->lastWidth;
  *height = h->lastHeight;
  return 0;
}

void UninitDecoder(DecoderHandle* h) {
  if (!h) return;
  {
    std::lock_guard<std::mutex> g(h->lock);
    av_frame_free(&h->frame);
    av_frame_free(&h->kept);
    avcodec_free_context(&h->ctx);
    av_packet_free(&h->packet);
  }
  delete h;
}
