// The remote-playback conversation with a camera, as bytes: the recording-list reply packets, the
// playback control request and its reply, and the seek request. Every reply is untrusted: a
// reader looks only at the bytes the reply holds and refuses one shorter than its header instead
// of reading the missing bytes as zeros.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "sdk/control/ZoDeviceInfo.h"

namespace zo::remote {

// Command ids, in the order a camera's offer is tried.
constexpr int kListCommands[] = {0x4159, 0x413D, 0x412D};
constexpr int kListCommandFallback = 0x2001;
constexpr int kControlCommands[] = {0x4180, 0x415D};
constexpr int kControlCommandFallback = 0x2003;
constexpr int kSeekCommand = 0x4181;
constexpr int kSeekCommandFallback = 0x4125;
constexpr int kLiveStartCommand = 0x1001;

bool isListReply(int command);
bool isControlReply(int command);

// One recording of a list packet.
struct RecordListEntry {
  ZoTimeDay start;
  ZoTimeDay end;
  uint32_t size = 0;
  int8_t type = 0;  // 0 all, 1 manual, 2 alarm, 3 plan
};

// One list packet: a 12-byte head (u32 0 when the packet starts a list, a word not read, u8 end
// flag, u8 entry count, two bytes not read), then 24-byte entries.
struct RecordListReply {
  static constexpr int kHeadSize = 12;
  static constexpr int kEntrySize = 24;
  bool startsList = false;
  bool isLast = false;
  uint8_t claimedCount = 0;
  std::vector<RecordListEntry> entries;  // min(count, whole entries inside the reply)
};

enum class ListReplyRead { Ok, Failed, Short };
// Failed: the device marked the reply as failed (status < 0 or a negative size); Short: fewer
// than 12 bytes, nothing read.
ListReplyRead readRecordListReply(const uint8_t* data, int size, int status, RecordListReply* out);

// The 16-byte playback control request: u32 channel 0, u16 action, the recording's start, u16 0.
enum class PlaybackAction : uint16_t { Start = 1, Stop = 2, PauseOrResume = 3 };
constexpr int kControlRequestSize = 16;
std::vector<uint8_t> playbackControlRequest(PlaybackAction action, const ZoTimeDay& start);

// What a reply to a control command means to the page: Taken (at least 16 bytes, result word 1
// at offset 12), Failed (status < 0: the page lets go of its blocking flags and stops), anything
// else changes nothing (a short reply, a result other than 1).
enum class ControlReply { Taken, Failed, Ignored };
ControlReply readControlReply(const uint8_t* data, int size, int status);

// The 20-byte seek request: u32 channel 0, u32 whole percent, the recording's start, u32 0.
constexpr int kSeekRequestSize = 20;
std::vector<uint8_t> playbackSeekRequest(uint32_t percent, const ZoTimeDay& start);

// What a rested progress slider (0 to 100) asks for: a seek to its whole percent, or, below 1
// (dragged to the start), a restart of the recording from its beginning.
struct SeekChoice {
  bool restart = false;
  uint32_t percent = 0;
};
SeekChoice seekForSliderValue(double value);

}  // namespace zo::remote
