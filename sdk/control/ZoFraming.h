// What the SDK puts on a camera session's channels: the IO-control header in front of every
// request and reply, the two media frame headers, the download header, and the channel numbers.
// Everything on the channels is little-endian; the load/store helpers below never depend on the
// host's byte order or alignment. The types carry the SDK's Zo prefix and live in the global
// namespace like the rest of the SDK's public names.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

// Channels of a camera session.
enum ZoChannel : int {
  kZoChannelIOCtrl = 0,    // IO-control requests and replies
  kZoChannelTalk = 1,      // talk and recorded audio to the device; alarm-log replies from it
  kZoChannelLive = 2,      // live video and audio frames
  kZoChannelPlayback = 3,  // remote-playback frames
  kZoChannelEvent = 4,     // device events (IO-control messages pushed by the device)
  kZoChannelDownload = 5,  // SD-card download data
};

// --- little-endian helpers ---
inline uint16_t zoLoad16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
inline uint32_t zoLoad32(const uint8_t* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
inline void zoStore16(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}
inline void zoStore32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
  p[2] = uint8_t(v >> 16);
  p[3] = uint8_t(v >> 24);
}

// --- IO-control header (24 bytes) ---
constexpr uint32_t kZoIOCtrlMagic = 0x99999999u;
constexpr size_t kZoIOCtrlHeaderSize = 24;
// Largest payload of one IO-control message, and of the whole message.
constexpr uint32_t kZoIOCtrlMaxPayload = 10240;
constexpr size_t kZoIOCtrlMaxMessage = kZoIOCtrlHeaderSize + kZoIOCtrlMaxPayload;
// Form flag of an extended request or reply (enciphered login in use).
constexpr uint8_t kZoIOCtrlFlagExtended = 10;

struct ZoIOCtrlHeader {
  uint32_t magic = kZoIOCtrlMagic;
  uint32_t length = 0;   // payload bytes, header excluded
  uint32_t command = 0;  // IO-control command id
  int32_t status = 0;    // 0 in requests; negative in failed replies (-2: not supported)
  uint8_t flag = 0;      // 0 plain, 10 extended
  uint16_t check = 0;    // u16 byte sum of the plain payload; meaningful when flag is 10
  uint32_t extra = 0;    // the newer extended login's timestamp; else 0

  void encode(uint8_t out[kZoIOCtrlHeaderSize]) const {
    std::memset(out, 0, kZoIOCtrlHeaderSize);
    zoStore32(out + 0, magic);
    zoStore32(out + 4, length);
    zoStore32(out + 8, command);
    zoStore32(out + 12, uint32_t(status));
    out[16] = flag;
    zoStore16(out + 17, check);
    zoStore32(out + 20, extra);
  }
  static ZoIOCtrlHeader decode(const uint8_t in[kZoIOCtrlHeaderSize]) {
    ZoIOCtrlHeader h;
    h.magic = zoLoad32(in + 0);
    h.length = zoLoad32(in + 4);
    h.command = zoLoad32(in + 8);
    h.status = int32_t(zoLoad32(in + 12));
    h.flag = in[16];
    h.check = zoLoad16(in + 17);
    h.extra = zoLoad32(in + 20);
    return h;
  }
};

// --- media frame headers (16 and 36 bytes) ---
constexpr uint32_t kZoFrameMagicVideo = 0x46565848u;   // "HXVF"
constexpr uint32_t kZoFrameMagicAudio = 0x46415848u;   // "HXAF"
constexpr uint32_t kZoFrameMagicAudio2 = 0x43215678u;  // second audio magic
constexpr uint32_t kZoFrameMagicInfo = 0x46000003u;    // stream information (width, height, ...)
constexpr uint32_t kZoFrameMarkerEnd = 0x46000000u;    // header-only marker frames
constexpr uint32_t kZoFrameMarker1 = 0x46000001u;
constexpr uint32_t kZoFrameMarker2 = 0x46000002u;
constexpr size_t kZoFrameHeaderSize = 16;
constexpr size_t kZoFrameHeaderNewSize = 36;

inline bool zoIsFrameMarker(uint32_t magic) {
  return magic == kZoFrameMarkerEnd || magic == kZoFrameMarker1 || magic == kZoFrameMarker2;
}
// A magic that is followed by a payload.
inline bool zoIsFramePayloadMagic(uint32_t magic) {
  return magic == kZoFrameMagicVideo || magic == kZoFrameMagicAudio || magic == kZoFrameMagicAudio2 ||
         magic == kZoFrameMagicInfo;
}

struct ZoFrameHeader {
  uint32_t magic = kZoFrameMagicVideo;
  uint32_t length = 0;     // payload bytes, header excluded
  uint32_t timestamp = 0;  // milliseconds; reported as the play time
  uint32_t keyFrame = 0;   // 1 for a key frame

  void encode(uint8_t out[kZoFrameHeaderSize]) const {
    zoStore32(out + 0, magic);
    zoStore32(out + 4, length);
    zoStore32(out + 8, timestamp);
    zoStore32(out + 12, keyFrame);
  }
  static ZoFrameHeader decode(const uint8_t in[kZoFrameHeaderSize]) {
    ZoFrameHeader h;
    h.magic = zoLoad32(in + 0);
    h.length = zoLoad32(in + 4);
    h.timestamp = zoLoad32(in + 8);
    h.keyFrame = zoLoad32(in + 12);
    return h;
  }
};

// The playback channel's newer form: the first 16 bytes as above, then a start flag and four
// values the device adds that we only carry along.
struct ZoFrameHeaderNew {
  ZoFrameHeader base;
  uint32_t startFlag = 0;  // 1: decoding may begin at this frame
  uint32_t extra[4] = {0, 0, 0, 0};

  void encode(uint8_t out[kZoFrameHeaderNewSize]) const {
    base.encode(out);
    zoStore32(out + 16, startFlag);
    for (int i = 0; i < 4; ++i) zoStore32(out + 20 + 4 * i, extra[i]);
  }
  static ZoFrameHeaderNew decode(const uint8_t in[kZoFrameHeaderNewSize]) {
    ZoFrameHeaderNew h;
    h.base = ZoFrameHeader::decode(in);
    h.startFlag = zoLoad32(in + 16);
    for (int i = 0; i < 4; ++i) h.extra[i] = zoLoad32(in + 20 + 4 * i);
    return h;
  }
};

// --- SD-card download header (12 bytes) ---
constexpr uint32_t kZoDownloadMagic = 0x88888888u;
constexpr size_t kZoDownloadHeaderSize = 12;
enum ZoDownloadPart : uint8_t {
  kZoDownloadPartData = 1,
  kZoDownloadPartLast = 2,
  kZoDownloadPartDescription = 115,
};

struct ZoDownloadHeader {
  uint32_t magic = kZoDownloadMagic;
  uint32_t length = 0;  // payload bytes, header excluded
  uint8_t partType = kZoDownloadPartData;
  uint8_t reserved[3] = {0, 0, 0};  // carried, not read

  void encode(uint8_t out[kZoDownloadHeaderSize]) const {
    zoStore32(out + 0, magic);
    zoStore32(out + 4, length);
    out[8] = partType;
    std::memcpy(out + 9, reserved, 3);
  }
  static ZoDownloadHeader decode(const uint8_t in[kZoDownloadHeaderSize]) {
    ZoDownloadHeader h;
    h.magic = zoLoad32(in + 0);
    h.length = zoLoad32(in + 4);
    h.partType = in[8];
    std::memcpy(h.reserved, in + 9, 3);
    return h;
  }
};

// --- result codes of the framing functions ---
enum ZoFramingCode : int {
  kZoErrRequest = -1,          // request too long or not on channel 0; frame write window full
  kZoErrReply = -1000,         // reply with a negative status (other than -2)
  kZoErrBadMagic = -1001,      // reply header with a wrong magic
  kZoErrBadFrame = -1002,      // frame or download: unknown magic or payload too long
  kZoErrNothing = -1003,       // nothing ready on the channel
  kZoErrBadChannel = -1004,    // reply read on a channel other than 0, 1 and 4
  kZoErrUnsupported = -1005,   // reply with status -2
  kZoErrReplyTooLong = -1006,  // reply announcing more than the reader allows: a framing error,
                               // never taken for a refusal (the caller closes the session)
  kZoErrAborted = -11111,      // frame or download read ended by ZO_P2P_AbortRead
};
