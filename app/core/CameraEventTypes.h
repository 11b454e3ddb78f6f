// The values the camera event hub carries: each delegate event of a camera, copied on the thread
// that reported it, so a page reads it on the main thread long after the SDK's buffers are gone.
#pragma once

#include <any>
#include <cstdint>
#include <string>
#include <vector>

#include "sdk/control/ZoCamera.h"

namespace zo::app {

struct ConnectStateEvent {
  std::string uid;
  ZoConnectState state = ZO_CONNECT_DISCONNECTED;
};

struct PlayStateEvent {
  std::string uid;
  ZoPlayState state = ZO_PLAY_FIRST_PICTURE;
  int width = 0;
  int height = 0;
};

// An IO-control reply, device event or transparent data. `size` is what the SDK reported (-1000
// for a reply the device marked as failed); `payload` holds the bytes, never more than it sent.
struct ReplyEvent {
  std::string uid;
  int command = 0;
  int size = 0;
  int status = 0;
  std::vector<uint8_t> payload;
  // The model's parsed record of this reply where it has one (a std::shared_ptr to the record
  // type, e.g. std::shared_ptr<TimeNTPInfo>), empty otherwise.
  std::any record;
};

// The newest play time of a camera: times that come faster than the main queue runs are merged.
struct PlayTimeEvent {
  std::string uid;
  int timeMs = 0;
};

struct DownloadStateEvent {
  std::string uid;
  int total = 0;
  int current = 0;
  ZoDownloadState state = ZO_DOWNLOAD_STARTED;
  std::string path;
};

struct AudioSendStateEvent {
  std::string uid;
  int total = 0;
  int current = 0;
  int state = 0;
  std::string path;
};

// The computer's own microphone (talk) or sound output (listening) went away while in use.
struct SoundDeviceLostEvent {
  std::string uid;
  bool talk = false;
  // Which talk or listening of the camera it was raised in (CameraReaction::soundGeneration).
  uint64_t generation = 0;
};

struct VideoInfoEvent {
  std::string uid;
  int frameCount = 0;
  int frameBits = 0;
};

}  // namespace zo::app
