/*
 * Decodes the start-live reply, leaving `ok` false and the other fields at their defaults when a
 * check fails.
 */
#include "app/liveview/core/StartLiveReply.h"

namespace zo::liveview {

namespace {
uint32_t le32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
}  // namespace

StartLiveReply parseStartLiveReply(const uint8_t* data, int size, int status) {
  StartLiveReply reply;
  if (status < 0 || !data || size < kStartLiveReplySize) return reply;
  const uint32_t width = le32(data + 4), height = le32(data + 8);
  // The sides are unsigned, so bytes FF FF FF FF read as 4294967295 and fail the upper limit.
  if (width < 1 || width > kMaxVideoSide || height < 1 || height > kMaxVideoSide) return reply;
  reply.ok = true;
  reply.codec.assign(1, data[0] == 5 ? '5' : '4');
  reply.width = width;
  reply.height = height;
  return reply;
}

}  // namespace zo::liveview
