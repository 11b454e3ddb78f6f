/*
 * Turns the camera's list and control replies into plain structs and enums, and builds the control
 * and seek requests. Readers check status and length before they touch a byte, and the functions
 * keep no state between calls.
 */
#include "app/playback/core/remote/RemoteWire.h"

#include <algorithm>
#include <cmath>

#include "app/model/PayloadBytes.h"

namespace zo::remote {

bool isListReply(int command) {
  return command == kListCommandFallback ||
         std::find(std::begin(kListCommands), std::end(kListCommands), command) != std::end(kListCommands);
}

bool isControlReply(int command) {
  return command == kControlCommandFallback ||
         std::find(std::begin(kControlCommands), std::end(kControlCommands), command) !=
             std::end(kControlCommands);
}

ListReplyRead readRecordListReply(const uint8_t* data, int size, int status, RecordListReply* out) {
  *out = {};
  if (status < 0 || size < 0) return ListReplyRead::Failed;
  if (!data || size < RecordListReply::kHeadSize) return ListReplyRead::Short;
  zo::model::PayloadReader in(data, size);
  out->startsList = in.u32(0) == 0;
  out->isLast = in.u8(8) == 1;
  out->claimedCount = in.u8(9);
  // A count larger than the packet holds is a lie: only whole entries inside the reply are read.
  const int held = (size - RecordListReply::kHeadSize) / RecordListReply::kEntrySize;
  // For example, a 70-byte reply claiming 5 entries holds (70 - 12) / 24 = 2 whole ones, so 2 are
  // read and the 10 bytes left over are ignored.
  const int count = std::min<int>(out->claimedCount, held);
  out->entries.reserve(count);
  for (int i = 0; i < count; ++i) {
    const uint8_t* e = data + RecordListReply::kHeadSize + i * RecordListReply::kEntrySize;
    RecordListEntry entry;
    entry.start = ZoTimeDay::decode(e);
    entry.end = ZoTimeDay::decode(e + 8);
    zo::model::PayloadReader fields(e, RecordListReply::kEntrySize);
    entry.size = fields.u32(16);
    entry.type = fields.s8(20);
    out->entries.push_back(entry);
  }
  return ListReplyRead::Ok;
}

namespace {
void putTimeDay(std::vector<uint8_t>& out, size_t at, const ZoTimeDay& t) { t.encode(out.data() + at); }
}  // namespace

std::vector<uint8_t> playbackControlRequest(PlaybackAction action, const ZoTimeDay& start) {
  zo::model::PayloadWriter out(kControlRequestSize);
  out.u16(4, static_cast<uint16_t>(action));
  // The time is encoded straight into the finished bytes, so they are taken out of the writer
  // first; it starts at offset 6, right after the action.
  auto bytes = out.take();
  putTimeDay(bytes, 6, start);
  return bytes;
}

ControlReply readControlReply(const uint8_t* data, int size, int status) {
  if (status < 0) return ControlReply::Failed;
  if (!data || size < 16) return ControlReply::Ignored;
  zo::model::PayloadReader in(data, size);
  return in.u32(12) == 1 ? ControlReply::Taken : ControlReply::Ignored;
}

std::vector<uint8_t> playbackSeekRequest(uint32_t percent, const ZoTimeDay& start) {
  zo::model::PayloadWriter out(kSeekRequestSize);
  out.u32(4, percent);
  auto bytes = out.take();
  putTimeDay(bytes, 8, start);
  return bytes;
}

SeekChoice seekForSliderValue(double value) {
  // The finite test is needed because NaN is not below 1.0 and would otherwise reach the integer
  // cast.
  if (!std::isfinite(value) || value < 1.0) return {true, 0};
  // The cast drops the fraction: 42.9 asks for 42, and 250 is first capped to 100.
  return {false, static_cast<uint32_t>(std::min(value, 100.0))};
}

}  // namespace zo::remote
