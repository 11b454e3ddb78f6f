/*
 * Connects the recording to the page's panes: state changes become a pane's icon and a bar
 * refresh, and bar presses become calls for the selected pane's UID.
 */
#include "app/liveview/core/recording/PageRecordingHost.h"

#include "app/liveview/core/LiveController.h"
#include "app/model/MyDefCamera.h"

namespace zo::liveview {

bool PageRecordingHost::hasPaneAssignment(const std::string& uid) { return core_.hasAssignment(uid); }

void PageRecordingHost::recordingChanged(const std::string& uid) {
  // Until setRecording() has been called, the icon shows off.
  const bool on = recording_ && recording_->isRecording(uid);
  if (LivePane* pane = core_.grid().paneOf(uid)) {
    pane->recordIcon = on ? icons::kRecordOn : icons::kRecordOff;
    if (view_) view_->paneChanged(pane->position);
  }
  if (view_) view_->refreshBar();
}

std::string SelectedPaneRecording::selectedUid() const {
  const LivePane& pane = core_.grid().selected();
  // An empty UID stands for a pane without a camera.
  return pane.camera ? pane.camera->uid() : std::string();
}

void SelectedPaneRecording::recordVideoForLiveShowView() {
  recording_.recordVideoForLiveShowView(selectedUid());
}

void SelectedPaneRecording::takePhoto() { recording_.takePhoto(selectedUid()); }

}  // namespace zo::liveview
