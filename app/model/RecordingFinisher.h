// How a camera's local recording ends. Every end of a recording (an operator's stop, a segment
// cut, a lost connection, a stop-live reply on or off screen, a quality switch, the single-pane
// view, a remote search, a deleted device, quitting) goes through one save routine, which the live
// view's recording implements. The model declares it here so that the camera and the other pages
// can end a recording without depending on the live view.
#pragma once

#include <functional>
#include <memory>

class MyDefCamera;

namespace zo::model {

// Why a recording ends. Logged with the save; the save itself is the same for every reason.
enum class RecordingEnd {
  Operator,        // a menu, the control bar or the pane menu
  SegmentCut,      // the five-minute or midnight cut; the next segment starts after the save
  StopLive,        // the camera's stop-live reply
  ConnectionLost,  // the session dropped
  QualitySwitch,   // the stream quality changes
  SinglePane,      // the single-pane view stopped the camera
  RemoteSearch,    // a remote search takes the camera
  DeviceDeleted,   // the device was deleted
  Quit,            // the client quits
  RecorderFailed,  // the recorder reported a failed start, write or file end
};

class RecordingFinisher {
 public:
  virtual ~RecordingFinisher() = default;

  // Ends `camera`'s running recording, if it has one, through the one save routine: the recorder
  // is stopped on the camera's serial queue (never on the caller's thread, never on the main
  // thread), and only once it has returned is the segment measured, moved into place and
  // indexed, or discarded. With `resume` the camera is marked to record again at the first
  // picture of its next live video. Any thread; returns at once.
  virtual void finishRecording(const std::shared_ptr<MyDefCamera>& camera, RecordingEnd why, bool resume) = 0;

  // Calls `done` on the main queue once every save asked for so far has finished (at once when
  // none is running). The quit path waits for it.
  virtual void whenSaved(std::function<void()> done) = 0;
};

}  // namespace zo::model
