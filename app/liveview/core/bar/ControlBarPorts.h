// What the live control bar acts on, as small interfaces: the camera of a pane, the live screen
// that holds the grid and the talk/listen owners, the login and notice prompts, the recording
// actions, and the bar's own widget. The live screen's controller implements them over its cameras
// and panes; tests use recording fakes. Main thread only.
#pragma once

#include <memory>
#include <string>

namespace zo::liveview {

// The bar's buttons, by the index a click reports (the button's tag less 100).
enum class BarButton { kTalk = 1, kListen = 2, kRecord = 3, kSnapshot = 4, kGridSize = 5 };
constexpr int kBarButtonCount = 5;

// The camera shown in a pane, as far as the bar uses it.
class BarCamera {
 public:
  virtual ~BarCamera() = default;
  virtual std::string uid() const = 0;
  virtual bool isNowLiveShow() const = 0;  // live video is playing
  virtual bool isTalking() const = 0;
  virtual bool isListening() const = 0;
  virtual bool isRecording() const = 0;
  // The camera is rebooting or being reset to its factory settings: it records and snapshots
  // nothing until it is back.
  virtual bool isRestarting() = 0;
  // Starts talk and marks the camera talking at once. Whether there is a microphone is known only
  // later: a camera that has none is turned back off by the live screen, which says why.
  virtual void startTalk() = 0;
  // Stops talk and clears the mark.
  virtual void stopTalk() = 0;
  // Starts listening and marks the camera listening, as startTalk (a sound output instead).
  virtual void startListening() = 0;
  virtual void stopListening() = 0;
  // The client's own output level for this camera's sound, 0..1 (not the desktop's mixer).
  virtual void setSoundGain(float gain) = 0;
};

// The live screen as the bar sees it.
class BarHost {
 public:
  virtual ~BarHost() = default;
  // The camera of the grid's selected pane; null when the pane is empty.
  virtual std::shared_ptr<BarCamera> selectedCamera() = 0;
  // The one camera talking and the one listening (null for none).
  virtual std::shared_ptr<BarCamera> talkingCamera() = 0;
  virtual void setTalkingCamera(std::shared_ptr<BarCamera> camera) = 0;
  virtual std::shared_ptr<BarCamera> listeningCamera() = 0;
  virtual void setListeningCamera(std::shared_ptr<BarCamera> camera) = 0;
  // The talk and listen icons of the selected pane's status bar.
  virtual void setSelectedPaneTalkIcon(bool on) = 0;
  virtual void setSelectedPaneListenIcon(bool on) = 0;
  // The largest grid mode the grid was built for (the chooser offers 0 .. that mode).
  virtual int largestGridMode() = 0;
  // Opens the grid-size chooser offering modes 0 .. count - 1 over the bar; closes it.
  virtual void openGridChooser(int count) = 0;
  virtual void closeGridChooser() = 0;
};

// The application-user gate and the page's notices.
class BarPrompts {
 public:
  virtual ~BarPrompts() = default;
  virtual bool loggedIn() = 0;
  // Opens the login dialog; returns when it has closed. The action that asked is not replayed.
  virtual void promptLogin() = 0;
  // A short notice that goes by itself after `seconds`.
  virtual void toast(const std::string& text, double seconds) = 0;
  // The long notice the operator closes.
  virtual void longNotice(const std::string& text) = 0;
};

// Recording and snapshots of the selected pane.
class BarRecordActions {
 public:
  virtual ~BarRecordActions() = default;
  // Starts or stops recording the selected pane's camera.
  virtual void recordVideoForLiveShowView() = 0;
  virtual void takePhoto() = 0;
};

// The bar's widget: it shows what the presenter decides.
class ControlBarView {
 public:
  virtual ~ControlBarView() = default;
  // Shows `button` selected or not (its icon; the snapshot button shows its own images).
  virtual void showButtonSelected(BarButton button, bool selected) = 0;
  virtual void setButtonsEnabled(bool enabled) = 0;
  virtual void setSliderValue(float value) = 0;
};

}  // namespace zo::liveview
