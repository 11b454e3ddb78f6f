#include "app/liveview/core/bar/GridModeChooser.h"

#include "app/liveview/core/geometry/GridLayout.h"

namespace zo::liveview {
namespace {

// The new layout in `chosen`, with live video asked for in its panes.
void showMode(GridModeHost& host, int chosen) {
  host.setRememberedMode(chosen);
  if (host.paneShownAlone()) {
    host.setGridMode(chosen);
    host.clearPaneShownAlone();
  }
  host.relayGrid();
  host.restartLive();
}

// One pane over a pane shown alone: the single-pane view moves to the pane at position 0.
void moveSingleViewToFirstPane(GridModeHost& host) {
  host.setRememberedMode(0);
  host.takeFirstPaneAsSingleView();
  const auto first = host.firstPaneCamera();
  const auto single = host.singleViewCamera();
  if (single && first && single->uid == first->uid) return;
  if (single && !(single->isRecording && single->isListening)) {
    // Stopping live video ends a local recording too: keep its segment and resume it later
    // instead of losing it.
    if (single->isRecording) host.saveRecordingToResume(single->uid);
    host.stopCameraLive(single->uid);
  }
  host.showFirstPaneAlone();
  if (first) {
    host.startCameraLive(first->uid);
    host.resumeDecoding(first->uid);
  }
}

}  // namespace

void applyGridMode(GridModeHost& host, int tag) {
  const int chosen = tag >= 0 && tag < kGridModeCount ? tag : host.rememberedMode();
  const int current = host.gridMode();

  if (chosen == current) {
    if (!host.paneShownAlone()) return;
    if (chosen == 0) return moveSingleViewToFirstPane(host);
    host.setRememberedMode(chosen);
    host.relayGrid();
    if (const auto selected = host.selectedPaneCameraUid()) host.resumeDecoding(*selected);
    host.restartLive();
    host.clearPaneShownAlone();
    return;
  }

  std::optional<GridCamera> camera = host.firstPaneCamera();
  if (const auto single = host.singleViewCamera(); single && host.rememberedMode() != 0) camera = single;

  if (chosen != 0) {
    host.clearSingleView();
    host.clearPaneShownAlone();
    if (host.gridMode() == 0) {
      // Leaving a pane shown alone or the one-pane mode.
      host.setRememberedMode(chosen);
      if (!camera) {
        host.relayGrid();
        host.resumeDecoding(std::nullopt);
        host.restartLive();
        return;
      }
      host.resumeDecoding(camera->uid);
    }
    return showMode(host, chosen);
  }

  // To the one-pane mode: live video only for a camera that plays.
  if (camera && !(camera->loggedIn && camera->isLiveShow && camera->isNowLiveShow)) {
    host.setRememberedMode(0);
    if (host.paneShownAlone()) {
      host.setGridMode(0);
      host.clearPaneShownAlone();
    }
    host.relayGrid();
    return;
  }
  showMode(host, chosen);
}

}  // namespace zo::liveview
