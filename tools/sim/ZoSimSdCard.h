// The simulated camera's SD card: a folder of recordings, one per file, named after the local
// time the recording starts. "YYYYMMDDhhmmss.h264" and ".h265" are Annex-B streams at 25 frames a
// second (the duration is frames / 25); ".avi" is an AVI written by the media SDK's AVI writer (the
// duration comes from its header). A suffix before the extension gives the recording type:
// "_M" manual (1), "_A" alarm (2), "_P" plan (3); without one the type is 0. Other files are ignored.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sdk/control/ZoDeviceInfo.h"

struct ZoSimRecording {
  ZoTimeDay start, end;
  uint32_t size = 0;  // bytes of the file
  int8_t type = 0;    // recording type in the list (0..3)
  int codec = 4;      // 4 H.264, 5 H.265
  bool avi = false;   // false: a frame stream (Annex-B file)
  std::string path;
  int width = 0, height = 0;  // picture size from the stream's parameter set or the AVI header (0: unknown)
};

class ZoSimSdCard {
 public:
  // Frames a second of the Annex-B recordings.
  static constexpr int kFrameRate = 25;

  bool load(const std::string& dir);  // false when DIR cannot be read
  // Recordings whose start lies in [from, to] (the weekday bytes are not compared), by start.
  std::vector<ZoSimRecording> between(const ZoTimeDay& from, const ZoTimeDay& to) const;
  const ZoSimRecording* find(const ZoTimeDay& start) const;  // exact start time, or nullptr

  const std::vector<ZoSimRecording>& all() const { return recordings_; }

 private:
  std::vector<ZoSimRecording> recordings_;  // by start
};

// One frame of a recording as the camera sends it: video access units (Annex-B, with their start
// codes) and, for AVI recordings, sound frames as stored.
struct ZoSimFrame {
  std::vector<uint8_t> data;
  uint32_t timeMs = 0;  // from the start of the recording
  bool key = false;     // the access unit holds a key picture (or parameter sets before one)
  bool audio = false;
};

// Every frame of `recording`, in order; false when the file cannot be read. An Annex-B file is cut
// into access units at each picture's first slice, timed at 1000 / kFrameRate ms apart.
bool ZoSimReadFrames(const ZoSimRecording& recording, std::vector<ZoSimFrame>* out);

// Picture size from an H.264 (codec 4) or H.265 (5) sequence parameter set in an Annex-B access
// unit; false when the unit holds none or it cannot be read.
bool ZoSimPictureSize(const uint8_t* data, size_t length, int codec, int* width, int* height);

// The local time named by the leading digits of `text`, YYYYMMDDhhmmss (YYYYMMDD, at midnight,
// when `withTime` is false), in seconds since 1970; -1 when they are not digits or name no real
// date-time (a 31 February or an hour 25 is refused, not carried over).
int64_t ZoSimParseLocalTime(const std::string& text, bool withTime = true);

// Ordering of two date-times, weekday ignored: <0, 0, >0.
int ZoSimCompareTime(const ZoTimeDay& a, const ZoTimeDay& b);
