// What the live page asks of the recording: manual recording of a camera's live stream in
// segments, the device-list menu's guarded starts and stops, the pane menu's and the control bar's
// toggle, the stops that keep a mark to resume, and snapshots. Cameras are named by UID; the
// recording finds the camera itself. Main thread only. Every end of a recording goes through the
// one save routine (app/model/RecordingFinisher.h), which the same object implements.
#pragma once

#include <string>
#include <vector>

#include "app/model/RecordingFinisher.h"

namespace zo::liveview {

using zo::model::RecordingEnd;

// What the recording needs of the live page, which owns the panes and the assignment rows.
class RecordingHost {
 public:
  virtual ~RecordingHost() = default;
  // Whether `uid` has a pane-assignment row (tab_DevicesInLiveShowView, as the page holds it).
  virtual bool hasPaneAssignment(const std::string& uid) = 0;
  // A camera's recording state changed (started, saved, failed): the page redraws the record
  // icon of the camera's pane, the control bar and the device tree.
  virtual void recordingChanged(const std::string& /*uid*/) {}
};

class RecordingControl {
 public:
  virtual ~RecordingControl() = default;

  // --- device-list menu ---
  // Starts recording `uid` when it has a pane assignment, its connect-list camera is live and
  // logged in and it does not record yet ("开始设备手动录像"); any other device is left as it is,
  // without a message. The first start ever shows where recordings go.
  virtual void startRecordVideoWithTheDeviceItemUID(const std::string& uid) = 0;
  // Stops and saves `uid`'s recording when it is live, logged in and recording
  // ("停止设备手动录像"); the stop forgets a resume mark.
  virtual void stopRecordVideoWithTheDeviceItemUID(const std::string& uid) = 0;
  // The same for every device of a region, in the order given ("开始区域手动录像" and
  // "停止区域手动录像").
  virtual void startAllRecordTheVideo(const std::vector<std::string>& uids) = 0;
  virtual void stopAllRecordTheVideo(const std::vector<std::string>& uids) = 0;

  // --- pane menu "录像" and the control bar's record button (tag 103) ---
  // Toggles recording of the selected pane's camera: a live camera that records is stopped and
  // saved, one that does not starts (with the first-use notice). No assignment or login test; a
  // camera without live video is ignored. An empty `uid` (no camera in the pane) does nothing.
  virtual void recordVideoForLiveShowView(const std::string& uid) = 0;

  // --- the live page's stops and resumes ---
  // Stops and saves `uid`'s recording, if it has one, and marks the camera to record again at
  // its next first picture (a lost connection, a quality switch, the single-pane view). A camera
  // already marked keeps its mark.
  virtual void stopWithResumeMark(const std::string& uid, RecordingEnd why) = 0;
  // Stops and saves `uid`'s recording, if it has one, and forgets a resume mark (the stop-live
  // reply, "停止显示", leaving a pane).
  virtual void stopRecording(const std::string& uid, RecordingEnd why) = 0;
  // The first picture of `uid`'s live video: a camera marked to resume starts a new recording,
  // once (further first pictures start nothing).
  virtual void resumeAtFirstPicture(const std::string& uid) = 0;

  // --- state the page shows ---
  // A recording of `uid` runs (its segment may be between a cut and the next start). The pane's
  // record icon, the record button and the tree row show this.
  virtual bool isRecording(const std::string& uid) const = 0;
  // `uid` carries a resume mark.
  virtual bool willResume(const std::string& uid) const = 0;

  // --- snapshots: the control bar's button (tag 104) and the pane menu's "抓拍" ---
  // Saves the last decoded picture of `uid`'s live camera as JPEG data (quality 90) under
  // Pictures/<app>/Folder_TakePhoto_LiveShow/<uid>/<yyyyMMdd>/SnapAt_<yyyyMMdd_HHmmss>.png; a
  // second one in the same second gets "_1", "_2" … before ".png". No live camera: nothing. No
  // picture yet or a failed write: a timed notice. The first snapshot ever shows the folder.
  virtual void takePhoto(const std::string& uid) = 0;
};

}  // namespace zo::liveview
