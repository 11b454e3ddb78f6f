/*
 * Turns picture files into planar 4:2:0 pictures, scales those or converts them to packed RGB, and
 * encodes packed RGB as JPEG, with FFmpeg for most of it and libyuv for one RGB path. The planar
 * pictures passed between these functions have no row padding and hold luma, then Cr, then Cb,
 * while the libraries take their plane pointers as Y, Cb, Cr; each call therefore swaps the last
 * two. Pictures returned as raw pointers come from malloc or calloc and pass to the caller, who
 * releases them with free. The two handle types are set up once, used for many pictures and then
 * released; a JPEG decoder handle serves one call at a time, since JPGDecode replaces what it
 * holds.
 */
#include "sdk/data/DecodeJPG.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "sdk/data/zo_media_log.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <libyuv.h>

namespace {

// Decoded pictures above this many pixels per side are not converted (a bad size from a file).
constexpr int kMaxSide = 16384;

// The upper limit also keeps byte counts within an int: 16384 x 16384 takes 402653184 bytes as
// 4:2:0 and 805306368 as RGB. Callers with a single size pass it twice.
bool sizesOk(int w, int h, int ow, int oh) {
  return w > 0 && h > 0 && ow > 0 && oh > 0 && w <= kMaxSide && h <= kMaxSide && ow <= kMaxSide &&
         oh <= kMaxSide;
}

// A decoded picture has chroma planes of (w/2) x (h/2); the converters read ((w+1)/2) x ((h+1)/2),
// so only even sizes can be read without going past the picture.
bool sourceOk(int w, int h) { return (w & 1) == 0 && (h & 1) == 0; }

// For 640 x 480 this is 307200 luma bytes plus twice 320 x 240, 460800 in all. The chroma sides
// are rounded down.
size_t pictureBytes(int w, int h) { return size_t(w) * h + 2 * size_t(w / 2) * (h / 2); }

// Planes of a decoded picture (luma, Cr, Cb).
struct Planes {
  const uint8_t* y;
  const uint8_t* u;  // Cb
  const uint8_t* v;  // Cr
};
// For 640 x 480, Cr starts at byte 307200 and Cb at 384000. The result only points into `yuv`,
// which must outlive it.
Planes planesOf(const uint8_t* yuv, int w, int h) {
  const size_t ysz = size_t(w) * h, csz = size_t(w / 2) * (h / 2);
  return Planes{yuv, yuv + ysz + csz, yuv + ysz};
}

// Scales a decoded picture with swscale into `dstFormat` at ow x oh, packed rows.
bool swsConvert(const uint8_t* yuv, int w, int h, int ow, int oh, AVPixelFormat dstFormat, uint8_t* out) {
  // The scaler is built and freed within the call, which suits single pictures; YuvScalerHandle
  // keeps one for a series of equal sizes.
  SwsContext* sws =
      sws_getContext(w, h, AV_PIX_FMT_YUV420P, ow, oh, dstFormat, SWS_BICUBIC, nullptr, nullptr, nullptr);
  if (!sws) return false;
  const Planes p = planesOf(yuv, w, h);
  const uint8_t* src[4] = {p.y, p.u, p.v, nullptr};
  const int srcStride[4] = {w, w / 2, w / 2, 0};
  uint8_t* dst[4] = {nullptr, nullptr, nullptr, nullptr};
  int dstStride[4] = {0, 0, 0, 0};
  if (dstFormat == AV_PIX_FMT_RGB24) {
    dst[0] = out;
    dstStride[0] = ow * 3;
  } else {  // planar 4:2:0 into the decoded-picture order
    const size_t ysz = size_t(ow) * oh, csz = size_t(ow / 2) * (oh / 2);
    dst[0] = out;
    dst[1] = out + ysz + csz;  // Cb
    dst[2] = out + ysz;        // Cr
    dstStride[0] = ow;
    dstStride[1] = dstStride[2] = ow / 2;
  }
  sws_scale(sws, src, srcStride, 0, h, dst, dstStride);
  sws_freeContext(sws);
  return true;
}

}  // namespace

// Only the source must have even sides; the RGB output has no chroma planes, so odd output sizes
// are accepted.
uint8_t* sws_scaleYUVToRGB24(const uint8_t* yuv, int w, int h, int ow, int oh) {
  if (!yuv || !sizesOk(w, h, ow, oh) || !sourceOk(w, h)) return nullptr;
  auto* out = static_cast<uint8_t*>(std::calloc(size_t(ow) * oh * 3, 1));
  if (!out) return nullptr;
  if (!swsConvert(yuv, w, h, ow, oh, AV_PIX_FMT_RGB24, out)) ZM_LOGE("sws_scaleYUVToRGB24: no scaler");
  return out;  // black when the scaler could not be made
}

uint8_t* sws_scaleYUV(const uint8_t* yuv, int w, int h, int ow, int oh) {
  // The output is planar too and has its chroma sides halved, so its sides must be even like those
  // of the source.
  if (!yuv || !sizesOk(w, h, ow, oh) || !sourceOk(w, h) || (ow & 1) || (oh & 1)) return nullptr;
  auto* out = static_cast<uint8_t*>(std::calloc(pictureBytes(ow, oh), 1));
  if (!out) return nullptr;
  swsConvert(yuv, w, h, ow, oh, AV_PIX_FMT_YUV420P, out);
  return out;
}

// Keeps the sizes beside the scaler because the scaler's tables fit only them; DoSws_scaleYUV
// compares each call with these fields.
struct YuvScalerHandle {
  int w, h, ow, oh;
  SwsContext* sws;
};

// Success is 1 here, whereas InitJPGDecoder returns 0. On failure *handle is not written, so the
// caller should set it to null beforehand if it passes it to UninitSws_ScaleYUV regardless.
int InitSws_ScaleYUV(YuvScalerHandle** handle, int w, int h, int ow, int oh) {
  if (!handle || !sizesOk(w, h, ow, oh) || !sourceOk(w, h)) return -1;
  auto* s = new (std::nothrow) YuvScalerHandle{w, h, ow, oh, nullptr};
  if (!s) return -1;
  s->sws = sws_getContext(w, h, AV_PIX_FMT_YUV420P, ow, oh, AV_PIX_FMT_YUV420P, SWS_BICUBIC, nullptr, nullptr,
                          nullptr);
  if (!s->sws) {
    delete s;
    return -1;
  }
  *handle = s;
  return 1;
}

uint8_t* DoSws_scaleYUV(YuvScalerHandle* s, const uint8_t* yuv, int w, int h, int ow, int oh) {
  // The scaler is made for its sizes; a picture of another size is refused.
  if (!s || !yuv || w != s->w || h != s->h || ow != s->ow || oh != s->oh) return nullptr;
  // A new picture is allocated on each call, so an earlier result stays valid after the next call
  // and after the handle is released.
  auto* out = static_cast<uint8_t*>(std::calloc(pictureBytes(ow, oh), 1));
  if (!out) return nullptr;
  const Planes p = planesOf(yuv, w, h);
  const uint8_t* src[4] = {p.y, p.u, p.v, nullptr};
  const int srcStride[4] = {w, w / 2, w / 2, 0};
  const size_t ysz = size_t(ow) * oh, csz = size_t(ow / 2) * (oh / 2);
  uint8_t* dst[4] = {out, out + ysz + csz, out + ysz, nullptr};
  const int dstStride[4] = {ow, ow / 2, ow / 2, 0};
  sws_scale(s->sws, src, srcStride, 0, h, dst, dstStride);
  return out;
}

void UninitSws_ScaleYUV(YuvScalerHandle* s) {
  if (!s) return;
  sws_freeContext(s->sws);
  delete s;
}

uint8_t* libyuv_YUVToRGB24(const uint8_t* yuv, int w, int h, int ow, int oh) {
  if (!yuv || !sizesOk(w, h, ow, oh) || !sourceOk(w, h)) return nullptr;
  // The intermediate picture rounds its chroma sides up, as libyuv expects for odd sizes: 5 x 3
  // needs 15 luma bytes and two planes of 3 x 2, 27 bytes in all.
  const int ocw = (ow + 1) / 2, och = (oh + 1) / 2;
  uint8_t* scaled = static_cast<uint8_t*>(std::malloc(size_t(ow) * oh + 2 * size_t(ocw) * och));
  auto* out = static_cast<uint8_t*>(std::calloc(size_t(ow) * oh * 3, 1));
  // Either allocation may have failed alone; free accepts null, so both are released without
  // telling the cases apart.
  if (!scaled || !out) {
    std::free(scaled);
    std::free(out);
    return nullptr;
  }
  const Planes p = planesOf(yuv, w, h);
  // This temporary picture is in Y, Cb, Cr order, unlike the decoded pictures, because only libyuv
  // sees it.
  uint8_t* sy = scaled;
  uint8_t* su = scaled + size_t(ow) * oh;
  uint8_t* sv = su + size_t(ocw) * och;
  libyuv::I420Scale(p.y, w, p.u, w / 2, p.v, w / 2, w, h, sy, ow, su, ocw, sv, ocw, ow, oh,
                    libyuv::kFilterNone);
  // libyuv's "RGB24" is B, G, R in memory; RAW is R, G, B, the order of our RGB24 pictures.
  libyuv::I420ToRAW(sy, ow, su, ocw, sv, ocw, out, ow * 3, ow, oh);
  std::free(scaled);
  return out;
}

// `frame` and `packet` live as long as the handle and are reused; `input` and `codec` belong to
// one file and are null between calls of JPGDecode.
struct JPGDecoderHandle {
  AVFormatContext* input = nullptr;
  AVCodecContext* codec = nullptr;
  AVFrame* frame = nullptr;
  AVPacket* packet = nullptr;
  int width = 0;
  int height = 0;
};

namespace {
// Both FFmpeg calls accept a null object and set the pointer to null, so this may run at any stage
// of a half-finished open and more than once.
void closeInput(JPGDecoderHandle* j) {
  avcodec_free_context(&j->codec);
  avformat_close_input(&j->input);
}
}  // namespace

int InitJPGDecoder(JPGDecoderHandle** handle) {
  if (!handle) return -1;
  auto* j = new (std::nothrow) JPGDecoderHandle;
  if (!j) return -1;
  j->frame = av_frame_alloc();
  j->packet = av_packet_alloc();
  if (!j->frame || !j->packet) {
    av_frame_free(&j->frame);
    av_packet_free(&j->packet);
    delete j;
    return -1;
  }
  ZM_LOGI("-------------InitDecoder:");
  *handle = j;
  return 0;
}

uint8_t* JPGDecode(JPGDecoderHandle* j, const char* path, int* width, int* height, int* size) {
  if (!j || !path || !width || !height || !size) return nullptr;
  // Makes sure nothing of an earlier file is left, since avformat_open_input would take a non-null
  // `input` as a context supplied by the caller.
  closeInput(j);
  int rc = avformat_open_input(&j->input, path, nullptr, nullptr);
  if (rc < 0) {
    Zo_LogEstr(__FILE__, __func__, __LINE__, "JPGDecode: cannot open", path, 1, 1);
    return nullptr;
  }
  if (avformat_find_stream_info(j->input, nullptr) < 0) {
    ZM_LOGE("JPGDecode: no stream information");
    closeInput(j);
    return nullptr;
  }
  const int stream = av_find_best_stream(j->input, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  if (stream < 0) {
    ZM_LOGE("----找不到视频流");
    closeInput(j);
    return nullptr;
  }
  const AVCodecParameters* par = j->input->streams[stream]->codecpar;
  const AVCodec* dec = avcodec_find_decoder(par->codec_id);
  if (!dec) {
    ZM_LOGE("找不到解码器\n");
    closeInput(j);
    return nullptr;
  }
  j->codec = avcodec_alloc_context3(dec);
  if (!j->codec || avcodec_parameters_to_context(j->codec, par) < 0 ||
      avcodec_open2(j->codec, dec, nullptr) < 0) {
    ZM_LOGE("解码器无法打开\n");
    closeInput(j);
    return nullptr;
  }
  // The size comes from the stream's parameters and fixes the output before anything is decoded;
  // frames that turn out to have another size are skipped below.
  const int w = par->width, h = par->height;
  if (!sizesOk(w, h, w, h)) {
    closeInput(j);
    return nullptr;
  }
  j->width = w;
  j->height = h;
  const size_t bytes = pictureBytes(w, h);
  auto* out = static_cast<uint8_t*>(std::calloc(bytes, 1));
  if (!out) {
    closeInput(j);
    return nullptr;
  }
  bool got = false, failed = false;
  // Reads to the end of the file rather than stopping at the first picture: each matching frame
  // overwrites `out`, so the last one is returned. A packet the decoder refuses ends the loop and
  // discards even a picture already converted.
  while (!failed && av_read_frame(j->input, j->packet) >= 0) {
    if (j->packet->stream_index == stream) {
      if (avcodec_send_packet(j->codec, j->packet) < 0) failed = true;
      while (!failed && avcodec_receive_frame(j->codec, j->frame) == 0) {
        AVFrame* f = j->frame;
        if (f->width == w && f->height == h) {
          // The pixel format is known for certain only from the decoded frame, so the scaler is
          // made here. Input and output sizes are equal: it only converts the format.
          SwsContext* sws = sws_getContext(w, h, static_cast<AVPixelFormat>(f->format), w, h,
                                           AV_PIX_FMT_YUV420P, SWS_BICUBIC, nullptr, nullptr, nullptr);
          if (sws) {
            const size_t ysz = size_t(w) * h, csz = size_t(w / 2) * (h / 2);
            uint8_t* dst[4] = {out, out + ysz + csz, out + ysz, nullptr};
            const int dstStride[4] = {w, w / 2, w / 2, 0};
            sws_scale(sws, f->data, f->linesize, 0, h, dst, dstStride);
            sws_freeContext(sws);
            got = true;
          }
        }
        av_frame_unref(f);
      }
    }
    av_packet_unref(j->packet);
  }
  closeInput(j);
  // *width, *height and *size are written only on success; after a null result they hold what the
  // caller put there.
  if (failed || !got) {
    ZM_LOGE("解码错误");
    std::free(out);
    return nullptr;
  }
  *width = w;
  *height = h;
  *size = static_cast<int>(bytes);
  return out;
}

void UninitJPGDecoder(JPGDecoderHandle* j) {
  if (!j) return;
  closeInput(j);
  av_frame_free(&j->frame);
  av_packet_free(&j->packet);
  delete j;
}

// An empty vector is the only sign of failure. Each exit after the allocations goes through
// `done`, where the free functions accept null for whatever was not made yet; this is why `sws`
// starts as null.
std::vector<uint8_t> ZoEncodeJPEG(const uint8_t* rgb, int width, int height, int quality) {
  std::vector<uint8_t> out;
  if (!rgb || !sizesOk(width, height, width, height)) return out;
  const AVCodec* enc = avcodec_find_encoder(AV_CODEC_ID_MJPEG);
  AVCodecContext* ctx = enc ? avcodec_alloc_context3(enc) : nullptr;
  AVFrame* frame = av_frame_alloc();
  AVPacket* pkt = av_packet_alloc();
  SwsContext* sws = nullptr;
  if (!ctx || !frame || !pkt) goto done;
  ctx->width = width;
  ctx->height = height;
  ctx->pix_fmt = AV_PIX_FMT_YUVJ420P;
  ctx->time_base = AVRational{1, 25};
  ctx->flags |= AV_CODEC_FLAG_QSCALE;
  // `quality` is the encoder's quantizer, so lower means a better and larger picture. It is held
  // to 2..31 (0 becomes 2, 90 becomes 31) and scaled to FFmpeg's lambda units, which the QSCALE
  // flag makes the encoder use.
  ctx->global_quality = FF_QP2LAMBDA * (quality < 2 ? 2 : (quality > 31 ? 31 : quality));
  if (avcodec_open2(ctx, enc, nullptr) < 0) goto done;
  frame->format = ctx->pix_fmt;
  frame->width = width;
  frame->height = height;
  // The buffer is laid out from the format and sizes, which must therefore be set first. FFmpeg
  // may pad the rows, so the conversion below uses the frame's own linesize.
  if (av_frame_get_buffer(frame, 0) < 0) goto done;
  frame->quality = ctx->global_quality;
  sws = sws_getContext(width, height, AV_PIX_FMT_RGB24, width, height, AV_PIX_FMT_YUVJ420P, SWS_BICUBIC,
                       nullptr, nullptr, nullptr);
  if (!sws) goto done;
  {
    const uint8_t* src[4] = {rgb, nullptr, nullptr, nullptr};
    const int srcStride[4] = {width * 3, 0, 0, 0};
    sws_scale(sws, src, srcStride, 0, height, frame->data, frame->linesize);
  }
  // The null frame tells the encoder that no more input follows, so it gives out the packet even
  // if it would otherwise hold it back.
  if (avcodec_send_frame(ctx, frame) < 0 || avcodec_send_frame(ctx, nullptr) < 0) goto done;
  if (avcodec_receive_packet(ctx, pkt) == 0) out.assign(pkt->data, pkt->data + pkt->size);
done:
  sws_freeContext(sws);
  av_packet_free(&pkt);
  av_frame_free(&frame);
  avcodec_free_context(&ctx);
  return out;
}

// Opening with "wb" empties an existing file at `path`, so a failure after that point leaves no
// file there, neither the old nor a partial one.
bool ZoWriteJPEG(const std::string& path, const uint8_t* rgb24, int width, int height, int quality) {
  const std::vector<uint8_t> jpeg = ZoEncodeJPEG(rgb24, width, height, quality);
  if (jpeg.empty()) return false;
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(jpeg.data(), 1, jpeg.size(), f) == jpeg.size();
  // fclose comes first in the condition so that the file is closed even after a short write. Its
  // result counts too, because buffered bytes may reach the disk only then and fail there.
  if (std::fclose(f) != 0 || !ok) {
    std::remove(path.c_str());
    return false;
  }
  return true;
}
