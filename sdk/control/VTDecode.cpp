/*
 * Decodes H.264 and H.265 units one at a time with libavcodec and returns pictures as planar 4:2:0
 * buffers of their own. decodeData is the entry: it stores parameter sets, opens the decoder at a
 * key picture and passes picture units to decodeWithLength, which rebuilds them with start codes.
 * Parameter sets therefore have to arrive before the first key picture; until a decoder is open,
 * other units give no picture. The session and stored sets live in VTDecodeState, and decodeData
 * holds lock_ while it uses them.
 */
#include "sdk/control/VTDecode.h"

#include <algorithm>
#include <cstring>

#include "sdk/tools/Zo_Log.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace {
// Status values reported in the log, as the hardware decoder names them.
constexpr int kBadDataErr = -12909;
constexpr int kInvalidSessionErr = -12903;
const uint8_t kStartCode[4] = {0, 0, 0, 1};
}  // namespace

struct VTDecodeState {
  std::vector<uint8_t> vps, sps, pps;
  AVCodecContext* session = nullptr;  // the open decoder, absent until the first key picture
  AVFrame* frame = nullptr;
  AVPacket* packet = nullptr;
  bool sendParameterSets = false;  // the next unit goes in behind the stored parameter sets
  std::vector<uint8_t> scratch;    // Annex-B form of the unit being decoded

  // The libavcodec free functions set each pointer to null, so this can be called repeatedly and
  // hasSession turns false.
  void closeSession() {
    avcodec_free_context(&session);
    av_frame_free(&frame);
    av_packet_free(&packet);
  }
};

// Writes the luma plane, then plane 2, then plane 1, each without row padding. out must hold W * H
// + 2 * (W / 2) * (H / 2) bytes. A larger picture is cropped at the right and bottom; with a
// smaller one the uncovered part of out is left as it was.
int VTCopyToDecodedPicture(const VTPixelBuffer& pb, uint8_t* out, int W, int H) {
  if (!out || W <= 0 || H <= 0 || pb.width <= 0 || pb.height <= 0) return -1;
  const int rows = std::min(H, pb.height), cols = std::min(W, pb.width);
  for (int r = 0; r < rows; ++r)
    std::memcpy(out + static_cast<size_t>(r) * W, pb.plane[0].data() + static_cast<size_t>(r) * pb.stride[0],
                cols);
  const int cw = W / 2, ch = H / 2;
  const int crow = std::min(ch, (pb.height + 1) / 2), ccol = std::min(cw, (pb.width + 1) / 2);
  uint8_t* cr = out + static_cast<size_t>(W) * H;
  uint8_t* cb = cr + static_cast<size_t>(cw) * ch;
  for (int r = 0; r < crow; ++r) {
    std::memcpy(cr + static_cast<size_t>(r) * cw, pb.plane[2].data() + static_cast<size_t>(r) * pb.stride[2],
                ccol);
    std::memcpy(cb + static_cast<size_t>(r) * cw, pb.plane[1].data() + static_cast<size_t>(r) * pb.stride[1],
                ccol);
  }
  return 0;
}

VTDecode::VTDecode() : st_(std::make_unique<VTDecodeState>()) {}

VTDecode::~VTDecode() { clearVTDeocder(); }

void VTDecode::initWith() { clearVTDeocder(); }

const std::vector<uint8_t>& VTDecode::vps() const { return st_->vps; }
const std::vector<uint8_t>& VTDecode::sps() const { return st_->sps; }
const std::vector<uint8_t>& VTDecode::pps() const { return st_->pps; }
bool VTDecode::hasSession() const {
  std::lock_guard<std::mutex> g(lock_);
  return st_->session != nullptr;
}

// Returns the index of the 1 that ends a 00 00 00 01 start code, so the unit begins one byte
// later, or end when there is none. The search may look at up to three bytes before start, which
// also finds a code that straddles it.
int VTDecode::FindHead(const uint8_t* data, int start, int end) {
  if (!data || start >= end) return end;
  for (int i = std::max(start, 3); i < end; ++i) {
    if (data[i] == 1 && data[i - 1] == 0 && data[i - 2] == 0 && data[i - 3] == 0) return i;
  }
  return end;
}

void VTDecode::clearVTDeocder() {
  std::lock_guard<std::mutex> g(lock_);
  st_->closeSession();
  st_->vps.clear();
  st_->sps.clear();
  st_->pps.clear();
}

// Returns true on every path; whether a decoder is open shows in session, which decodeWithLength
// tests. An open session is kept, and changed parameter sets reach it in the stream through
// sendParameterSets.
bool VTDecode::initVTDecoder(const char* codec) {
  // Called with lock_ held (from decodeData) or alone by an owner.
  VTDecodeState& s = *st_;
  if (s.session) return true;
  const bool hevc = codec && std::strcmp(codec, "265") == 0;
  if (s.sps.empty() || s.pps.empty() || (hevc && s.vps.empty())) {
    ZoNSLog::Zo_NSLogE1(__FILE__, __func__, __LINE__,
                        "initVTDecoder IOS8VT: reset decoder session failed status=", -1, 0, 1, 1);
    return true;
  }
  const AVCodec* dec = avcodec_find_decoder(hevc ? AV_CODEC_ID_HEVC : AV_CODEC_ID_H264);
  s.session = dec ? avcodec_alloc_context3(dec) : nullptr;
  s.frame = av_frame_alloc();
  s.packet = av_packet_alloc();
  if (!s.session || !s.frame || !s.packet || avcodec_open2(s.session, dec, nullptr) < 0) {
    ZoNSLog::Zo_NSLogE1(__FILE__, __func__, __LINE__,
                        "initVTDecoder IOS8VT: reset decoder session failed status=", -2, 0, 1, 1);
    s.closeSession();
    return true;
  }
  s.sendParameterSets = true;
  return true;
}

// The caller must hold lock_. The first four bytes of data are skipped, whatever they contain, and
// replaced by a start code. The picture returned may belong to an earlier unit, since the decoder
// can delay its output.
VTPixelBufferRef VTDecode::decodeWithLength(long length, const uint8_t* data) {
  VTDecodeState& s = *st_;
  if (!s.session) {
    ZoNSLog::Zo_NSLogE1(__FILE__, __func__, __LINE__,
                        "decodeWithLength IOS8VT: Invalid session, reset decoder session", kInvalidSessionErr,
                        0, 1, 1);
    return nullptr;
  }
  if (!data || length <= 4) return nullptr;
  s.scratch.clear();
  if (s.sendParameterSets) {
    // The order matters: an SPS refers to its VPS and a PPS to its SPS. H.264 leaves the VPS slot
    // empty, so it is skipped.
    for (const auto* ps : {&s.vps, &s.sps, &s.pps}) {
      if (ps->empty()) continue;
      s.scratch.insert(s.scratch.end(), kStartCode, kStartCode + 4);
      s.scratch.insert(s.scratch.end(), ps->begin(), ps->end());
    }
    s.sendParameterSets = false;
  }
  s.scratch.insert(s.scratch.end(), kStartCode, kStartCode + 4);
  s.scratch.insert(s.scratch.end(), data + 4, data + length);
  s.packet->data = s.scratch.data();
  s.packet->size = static_cast<int>(s.scratch.size());
  int rc = avcodec_send_packet(s.session, s.packet);
  // The packet only borrows the bytes of scratch, so it lets go of them before scratch is rebuilt
  // for the next unit.
  s.packet->data = nullptr;
  s.packet->size = 0;
  if (rc >= 0 || rc == AVERROR(EAGAIN)) rc = avcodec_receive_frame(s.session, s.frame);
  if (rc < 0) {
    // EAGAIN here means that the decoder needs more units before it can output a picture. That is
    // normal and not logged, though the result is null as for an error.
    if (rc != AVERROR(EAGAIN))
      ZoNSLog::Zo_NSLogE1(
          __FILE__, __func__, __LINE__,
          "decodeWithLength OS8VT:kVTVideoDecoderBadDataErr  decode failed status=", kBadDataErr, 0, 1, 1);
    return nullptr;
  }
  AVFrame* f = s.frame;
  if (f->format != AV_PIX_FMT_YUV420P && f->format != AV_PIX_FMT_YUVJ420P) {
    av_frame_unref(f);
    return nullptr;
  }
  auto pb = std::make_shared<VTPixelBuffer>();
  pb->width = f->width;
  pb->height = f->height;
  for (int p = 0; p < 3; ++p) {
    // Chroma dimensions round up so that odd sizes keep their last column and row: a width of 5
    // gives 3 chroma columns.
    const int cols = p == 0 ? f->width : (f->width + 1) / 2;
    const int rows = p == 0 ? f->height : (f->height + 1) / 2;
    pb->stride[p] = cols;
    pb->plane[p].resize(static_cast<size_t>(cols) * rows);
    // Copied row by row because linesize may include padding, while the result is packed. The copy
    // stays valid after the decoder reuses its frame.
    for (int r = 0; r < rows; ++r)
      std::memcpy(pb->plane[p].data() + static_cast<size_t>(r) * cols,
                  f->data[p] + static_cast<size_t>(r) * f->linesize[p], cols);
  }
  av_frame_unref(f);
  return pb;
}

VTPixelBufferRef VTDecode::decodeData(uint8_t* data, long size, int type) {
  // lock_ is not recursive, so nothing called from here may take it again; clearVTDeocder and
  // hasSession do.
  std::lock_guard<std::mutex> g(lock_);
  if (!data || size <= 4) return nullptr;
  const uint32_t len = static_cast<uint32_t>(size - 4);
  // Overwrites the first four bytes of the caller's buffer with the unit length, big-endian: size
  // 1000 gives 996, stored as 00 00 03 E4. The buffer must therefore be writable and begin with
  // four bytes before the unit header.
  data[0] = static_cast<uint8_t>(len >> 24);
  data[1] = static_cast<uint8_t>(len >> 16);
  data[2] = static_cast<uint8_t>(len >> 8);
  data[3] = static_cast<uint8_t>(len);
  VTDecodeState& s = *st_;
  const uint8_t h = data[4];
  // Keeps the unit without its four-byte prefix and marks the sets for sending, so a decoder that
  // is already open receives the change ahead of the next unit.
  auto store = [&](std::vector<uint8_t>& slot) {
    slot.assign(data + 4, data + size);
    s.sendParameterSets = true;
    ZoNSLog::Zo_NSLogE1(__FILE__, __func__, __LINE__, "parameter set length", static_cast<int>(len), 0, 1, 0);
  };
  if (type == 5) {
    // The H.265 unit type occupies bits 1 to 6 of the first header byte, so the labels are twice
    // the type: 64, 66 and 68 are types 32, 33 and 34 (VPS, SPS, PPS).
    switch (h & 0x7E) {
      case 38:  // IDR picture (type 19)
      case 40:  // IDR without leading pictures (type 20)
        initVTDecoder("265");
        return decodeWithLength(size, data);
      case 64:
        store(s.vps);
        return nullptr;
      case 66:
        store(s.sps);
        return nullptr;
      case 68:
        store(s.pps);
        return nullptr;
      default:
        return decodeWithLength(size, data);
    }
  }
  // In H.264 the type is the low five bits: 5 is an IDR slice, 7 an SPS and 8 a PPS, so a first
  // byte of 0x67 selects the SPS case. Only an IDR slice opens the decoder, because decoding
  // cannot start from a picture that depends on earlier ones.
  switch (h & 0x1F) {
    case 5:
      initVTDecoder("264");
      return decodeWithLength(size, data);
    case 7:
      store(s.sps);
      return nullptr;
    case 8:
      store(s.pps);
      return nullptr;
    default:
      return decodeWithLength(size, data);
  }
}
