// What the remote playback page needs of a camera and of the application's camera sets: an
// adapter over the application camera in the client and the tools, a scripted camera in tests.
// Calls come from the main thread; none of them waits for the device (whatever stops or starts
// something in the session runs on the camera's own queue, in the order asked for).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "sdk/control/ZoDeviceInfo.h"

namespace zo::remote {

class RemoteCamera {
 public:
  virtual ~RemoteCamera() = default;
  virtual std::string uid() const = 0;
  // The ZoConnectState (4 logged in).
  virtual int connectState() const = 0;
  // Whether the device's capability bitmap offers `command`.
  virtual bool offers(int command) const = 0;
  // Queues one IO-control command (the payload is copied).
  virtual void send(int command, const std::vector<uint8_t>& payload) = 0;

  // The live view's use of the camera.
  virtual bool isLiveShow() const = 0;
  virtual bool isRecording() const = 0;
  // Ends the camera's live recording and files it as the live view does.
  virtual void finishRecording() = 0;
  virtual void stopLiveShow() = 0;
  // The camera's own flag: a list request is outstanding.
  virtual void setSearching(bool on) = 0;

  // Playback of an SD-card recording: start (decoding on, playing-back flag set, the start
  // request sent), stop, decoding on or off, and the camera's sound on or off and its gain.
  virtual void startPlayback(const ZoTimeDay& start) = 0;
  virtual void stopPlayback() = 0;
  virtual void setDecoding(bool on) = 0;
  virtual void setSoundOn(bool on) = 0;
  virtual void setSoundGain(float gain) = 0;

  // Download of a recording as the raw stream into `folder` (ending in "/") as `name` + "." +
  // the stream's extension; the reports arrive as download states.
  virtual void startDownload(const ZoTimeDay& start, const std::string& folder, const std::string& name) = 0;
  // Stops the download; `then` runs once the camera's download has stopped (on any thread).
  virtual void stopDownload(std::function<void()> then = {}) = 0;
  virtual void connect() = 0;
};

// The application's camera sets, as far as the page uses them.
class RemoteCameraSets {
 public:
  virtual ~RemoteCameraSets() = default;
  // The camera of the connect list with this UID, or null.
  virtual std::shared_ptr<RemoteCamera> camera(const std::string& uid) = 0;
  // Whether a camera with this UID shows live video in the live view.
  virtual bool isInLiveView(const std::string& uid) = 0;
  // Puts the live view's camera with this UID (or, while the live view has not shown its first
  // picture yet, the connect list's) into the set the live view restarts when it is next shown
  // (once).
  virtual void handBack(const std::string& uid) = 0;
  // Clears the playing-back flag of every camera.
  virtual void clearPlayingBack() = 0;
};

}  // namespace zo::remote
