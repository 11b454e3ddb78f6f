// The start-live reply (0x1001) as the live view reads it: byte 0 the codec (5 H.265, anything
// else H.264), little-endian width at 4 and height at 8. A reply is a success only when its status
// and size are not negative, it holds all 12 bytes and both sides are 1..4999; a shorter reply is
// a failure and nothing past its end is read. The SDK and the application camera use the same rule.
#pragma once

#include <cstdint>
#include <string>

namespace zo::liveview {

struct StartLiveReply {
  bool ok = false;
  std::string codec;  // "5" H.265, "4" H.264 (success only)
  uint32_t width = 0, height = 0;
};

inline constexpr int kStartLiveReplySize = 12;
inline constexpr uint32_t kMaxVideoSide = 4999;

StartLiveReply parseStartLiveReply(const uint8_t* data, int size, int status);

}  // namespace zo::liveview
