// The live page as the recording sees it: the pane-assignment rows the page's controller holds,
// and the record icon of a camera's pane, which follows the recording's state. And the control
// bar's record and snapshot buttons (tags 103, 104), which act on the selected pane's camera.
#pragma once

#include "app/liveview/core/LivePorts.h"
#include "app/liveview/core/bar/ControlBarPorts.h"
#include "app/liveview/core/recording/RecordingControl.h"

namespace zo::liveview {

class LiveController;

class PageRecordingHost : public RecordingHost {
 public:
  // `view` may be null (no widgets to redraw). The recording is set once it is made.
  PageRecordingHost(LiveController& core, LiveView* view) : core_(core), view_(view) {}
  void setRecording(const RecordingControl* recording) { recording_ = recording; }

  bool hasPaneAssignment(const std::string& uid) override;
  // The camera's pane shows the record icon on while its recording runs, off otherwise; the
  // control bar follows.
  void recordingChanged(const std::string& uid) override;

 private:
  LiveController& core_;
  LiveView* view_;
  const RecordingControl* recording_ = nullptr;
};

class SelectedPaneRecording : public BarRecordActions {
 public:
  SelectedPaneRecording(LiveController& core, RecordingControl& recording)
      : core_(core), recording_(recording) {}
  void recordVideoForLiveShowView() override;
  void takePhoto() override;

 private:
  std::string selectedUid() const;
  LiveController& core_;
  RecordingControl& recording_;
};

}  // namespace zo::liveview
