// What choosing a grid mode in the grid-size chooser does: keep the mode to return to, end or move
// the single-pane view, and have live video started again in the panes of the new layout. The
// decisions are here; the live screen carries them out through GridModeHost. Main thread only.
#pragma once

#include <optional>
#include <string>

namespace zo::liveview {

// A camera bound to a pane, as the grid-mode decision reads it.
struct GridCamera {
  std::string uid;
  bool loggedIn = false;       // connection state 4
  bool isLiveShow = false;     // live video asked for
  bool isNowLiveShow = false;  // live video playing
  bool isRecording = false;
  bool isListening = false;
};

class GridModeHost {
 public:
  virtual ~GridModeHost() = default;
  // --- state ---
  virtual int rememberedMode() = 0;  // the grid mode to return to
  virtual void setRememberedMode(int mode) = 0;
  virtual int gridMode() = 0;  // the grid's mode now (0 while a pane is shown alone)
  virtual void setGridMode(int mode) = 0;
  virtual bool paneShownAlone() = 0;
  virtual std::optional<GridCamera> firstPaneCamera() = 0;   // of the pane at position 0
  virtual std::optional<GridCamera> singleViewCamera() = 0;  // of the pane shown alone
  virtual std::optional<std::string> selectedPaneCameraUid() = 0;
  // --- actions ---
  // Forgets the pane shown alone and its camera (the screen's record of it).
  virtual void clearSingleView() = 0;
  // The grid shows no pane alone any more.
  virtual void clearPaneShownAlone() = 0;
  // Queues the grid's layout in the remembered mode (read when it runs).
  virtual void relayGrid() = 0;
  // Every logged-in camera of the connect list decodes again, except `exceptUid` when given.
  virtual void resumeDecoding(const std::optional<std::string>& exceptUid) = 0;
  // Live video is asked for again, shortly, in the panes of the remembered mode.
  virtual void restartLive() = 0;
  // The pane at position 0 becomes the screen's pane shown alone.
  virtual void takeFirstPaneAsSingleView() = 0;
  // Saves the running recording segment of `uid` and marks it to resume when it plays again.
  virtual void saveRecordingToResume(const std::string& uid) = 0;
  // Stops the live video of `uid` (and its decoding); its talk and listening go on.
  virtual void stopCameraLive(const std::string& uid) = 0;
  // The pane at position 0 is shown alone (queued), with its camera as the single-view camera.
  virtual void showFirstPaneAlone() = 0;
  // Starts the live video of `uid` in its pane (high or low definition as the device keeps it).
  virtual void startCameraLive(const std::string& uid) = 0;
};

// Applies the chooser's button `tag`; a tag of 8 or more (or below 0) reapplies the remembered mode.
void applyGridMode(GridModeHost& host, int tag);

}  // namespace zo::liveview
