/*
 * Gathers 16-bit PCM blocks into encoder-sized frames, encodes them with libavcodec and puts an
 * ADTS header before each packet. Init must succeed first; then PCMToAcc is called per block,
 * PCMToAcc_Flush repeatedly until it returns -1, and DeInit last. Both encoding calls go through
 * encodeBuffer, which converts and sends the samples, and receive, which fetches at most one
 * packet. The context owns the PCM and output buffers, and each new packet overwrites the last
 * frame.
 */
#include "sdk/audio/zo_pcmtoaac.h"

#include <cstdlib>
#include <cstring>

#include "sdk/data/zo_media_log.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
}

namespace {
constexpr int kSampleRate = 8000;
// One frame lasts 1024 / 8000 s = 128 ms, so this rate averages 6144 bits or 768 bytes per frame,
// the same figure kMaxAacFrame starts from.
constexpr int kBitRate = 48000;  // bit/s, one channel
constexpr int kAdtsHeader = 7;
constexpr int kSampleRateIndex8000 = 11;
constexpr int kMaxAacFrame = 6144 / 8 * 1 + 64;  // largest AAC-LC frame of one channel, plus slack
}  // namespace

struct PcmToAacEncoder {
  AVCodecContext* ctx = nullptr;
  AVFrame* frame = nullptr;
  AVPacket* packet = nullptr;
  bool flushing = false;
  int64_t pts = 0;  // in samples
};

namespace {

// frameLength counts the header too and is split over three bytes as 2, 8 and 3 bits. For 407 they
// are 0, 50 and 7, giving h[3] = 0x40, h[4] = 0x32 and h[5] = 0xFF.
void writeAdtsHeader(uint8_t* h, int frameLength) {
  // MPEG-4, no CRC, AAC LC, 8000 Hz, one channel, buffer fullness 0x7FF, one raw data block.
  const int profile = 1;  // object type 2 (LC) - 1
  const int channels = 1;
  h[0] = 0xFF;
  h[1] = 0xF1;
  h[2] = static_cast<uint8_t>((profile << 6) | (kSampleRateIndex8000 << 2) | (channels >> 2));
  h[3] = static_cast<uint8_t>(((channels & 3) << 6) | ((frameLength >> 11) & 0x03));
  h[4] = static_cast<uint8_t>((frameLength >> 3) & 0xFF);
  h[5] = static_cast<uint8_t>(((frameLength & 7) << 5) | 0x1F);
  h[6] = 0xFC;
}

// Takes one packet from the encoder into ctx->output as an ADTS frame; 0 bytes when none is ready.
int receive(PcmToAacContext* ctx) {
  PcmToAacEncoder* e = ctx->encoder;
  ctx->outputLength = 0;
  int rc = avcodec_receive_packet(e->ctx, e->packet);
  if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return rc;
  if (rc < 0) return rc;
  const int total = e->packet->size + kAdtsHeader;
  // The length field of the header has 13 bits, so a frame must stay below 8192 bytes as well as
  // fit the output buffer.
  if (total <= static_cast<int>(ctx->maxOutputBytes) && total < (1 << 13)) {
    writeAdtsHeader(ctx->output, total);
    std::memcpy(ctx->output + kAdtsHeader, e->packet->data, e->packet->size);
    ctx->outputLength = total;
  } else {
    ZM_LOGE1("PCMToAcc: AAC frame too large", total);
  }
  av_packet_unref(e->packet);
  return 0;
}

int encodeBuffer(PcmToAacContext* ctx) {
  PcmToAacEncoder* e = ctx->encoder;
  // The encoder may still hold a reference to the samples of the previous frame; this gives the
  // frame its own buffer before they are overwritten.
  if (av_frame_make_writable(e->frame) < 0) return -1;
  float* dst = reinterpret_cast<float*>(e->frame->data[0]);
  const int16_t* src = reinterpret_cast<const int16_t*>(ctx->pcm);
  // Scales to the -1 to 1 range of the float format: -32768 becomes -1.0 and 16384 becomes 0.5.
  for (uint64_t i = 0; i < ctx->inputSamples; ++i) dst[i] = src[i] * (1.0f / 32768.0f);
  e->frame->nb_samples = static_cast<int>(ctx->inputSamples);
  e->frame->pts = e->pts;
  e->pts += e->frame->nb_samples;
  if (avcodec_send_frame(e->ctx, e->frame) < 0) return -1;
  receive(ctx);
  return 0;
}

}  // namespace

// Expects a context that owns nothing yet, because the fields are overwritten without being
// released. Failures after the encoder object exists go through PCMToAAC_DeInit, which copes with
// a half-built context.
int PCMToAAC_Init(PcmToAacContext* ctx) {
  if (!ctx) return -1;
  *ctx = PcmToAacContext{};
  // The encoder reports its statistics at the information level on every close; keep FFmpeg's
  // console to errors unless someone chose a level already.
  if (av_log_get_level() == AV_LOG_INFO) av_log_set_level(AV_LOG_ERROR);
  auto* e = new (std::nothrow) PcmToAacEncoder;
  if (!e) return -1;
  ctx->encoder = e;
  const AVCodec* codec = avcodec_find_encoder_by_name("aac");
  e->ctx = codec ? avcodec_alloc_context3(codec) : nullptr;
  e->frame = av_frame_alloc();
  e->packet = av_packet_alloc();
  if (!e->ctx || !e->frame || !e->packet) {
    ZM_LOGE("PCMToAAC_Init: no AAC encoder");
    PCMToAAC_DeInit(ctx);
    return -1;
  }
  e->ctx->sample_rate = kSampleRate;
  av_channel_layout_default(&e->ctx->ch_layout, 1);
  e->ctx->sample_fmt = AV_SAMPLE_FMT_FLTP;
  e->ctx->bit_rate = kBitRate;
  e->ctx->profile = FF_PROFILE_AAC_LOW;
  e->ctx->time_base = AVRational{1, kSampleRate};
  if (avcodec_open2(e->ctx, codec, nullptr) < 0) {
    ZM_LOGE("PCMToAAC_Init: encoder did not open");
    PCMToAAC_DeInit(ctx);
    return -1;
  }
  // frame_size is known only once the encoder is open, so the buffers are sized after
  // avcodec_open2.
  ctx->inputSamples = e->ctx->frame_size > 0 ? static_cast<uint64_t>(e->ctx->frame_size) : 1024;
  ctx->maxOutputBytes = kMaxAacFrame + kAdtsHeader;
  e->frame->format = AV_SAMPLE_FMT_FLTP;
  e->frame->sample_rate = kSampleRate;
  // av_frame_get_buffer derives the allocation from format, sample count and channel layout, so
  // these must be set before it.
  e->frame->nb_samples = static_cast<int>(ctx->inputSamples);
  av_channel_layout_default(&e->frame->ch_layout, 1);
  ctx->pcm = static_cast<uint8_t*>(std::calloc(ctx->inputSamples, 2));
  ctx->output = static_cast<uint8_t*>(std::calloc(ctx->maxOutputBytes, 1));
  if (!ctx->pcm || !ctx->output || av_frame_get_buffer(e->frame, 0) < 0) {
    ZM_LOGE("PCMToAAC_Init: no memory");
    PCMToAAC_DeInit(ctx);
    return -1;
  }
  return 0;
}

int PCMToAcc(PcmToAacContext* ctx, const uint8_t* pcm, int length) {
  if (!ctx || !ctx->encoder || !ctx->pcm || !ctx->output || !pcm || length != ZO_PCM_BLOCK_BYTES) {
    ZM_LOGE1("PCMToAcc: bad block", length);
    return -1;
  }
  const int capacity = static_cast<int>(ctx->inputSamples * 2);
  // With 2048 bytes of capacity six blocks (1920 bytes) fit. The seventh fills the last 128 bytes,
  // triggers the encoder and leaves 192 for the next frame. A block that fits exactly is only
  // stored, and encoding waits for the next call. While gathering, output and outputLength keep
  // their previous contents.
  if (capacity - ctx->filled >= length) {
    std::memcpy(ctx->pcm + ctx->filled, pcm, length);
    ctx->filled += length;
    return -1;
  }
  const int part = capacity - ctx->filled;
  std::memcpy(ctx->pcm + ctx->filled, pcm, part);
  std::memset(ctx->output, 0, ctx->maxOutputBytes);
  if (encodeBuffer(ctx) < 0) {
    ctx->outputLength = 0;
    ZM_LOGE("PCMToAcc: encoder error");
  }
  // Runs after an encoder error too: that frame's samples are dropped and gathering goes on with
  // the rest of the block.
  std::memset(ctx->pcm, 0, capacity);
  std::memcpy(ctx->pcm, pcm + part, length - part);
  ctx->filled = length - part;
  return 0;
}

int PCMToAcc_Flush(PcmToAacContext* ctx) {
  if (!ctx || !ctx->encoder || !ctx->pcm) return -1;
  PcmToAacEncoder* e = ctx->encoder;
  // The padded remainder goes in first. If it yields no packet, control falls through to draining,
  // so the caller does not see a false end.
  if (ctx->filled > 0) {
    std::memset(ctx->pcm + ctx->filled, 0, ctx->inputSamples * 2 - ctx->filled);
    ctx->filled = 0;
    if (encodeBuffer(ctx) == 0 && ctx->outputLength > 0) return 0;
  }
  // A null frame switches the encoder to draining and may be sent only once; later calls just
  // fetch the remaining packets.
  if (!e->flushing) {
    avcodec_send_frame(e->ctx, nullptr);
    e->flushing = true;
  }
  return receive(ctx) == 0 && ctx->outputLength > 0 ? 0 : -1;
}

int PCMToAAC_DeInit(PcmToAacContext* ctx) {
  if (!ctx) return -1;
  // The FFmpeg free functions and free accept null pointers, so any stage of initialisation can be
  // undone, and the reset makes a second call harmless.
  if (ctx->encoder) {
    avcodec_free_context(&ctx->encoder->ctx);
    av_frame_free(&ctx->encoder->frame);
    av_packet_free(&ctx->encoder->packet);
    delete ctx->encoder;
  }
  std::free(ctx->pcm);
  std::free(ctx->output);
  *ctx = PcmToAacContext{};
  return 0;
}
