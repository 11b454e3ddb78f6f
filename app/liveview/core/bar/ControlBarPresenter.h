// The live control bar's decisions: which click starts or stops talk, listening and recording,
// takes a snapshot or opens the grid-size chooser, and what it refuses (no application user, no
// camera in the selected pane, no live video, another camera already talking or listening, no
// recording or snapshot of a camera rebooting or being reset). The bar keeps one on/off flag per
// button, inverted at every click and set back when the action is refused. The volume slider is reported
// once, 1 s after its last movement, with the buttons disabled meanwhile; it sets the listening camera's own
// sound gain and is kept in "LiveShowVoiceNumber". Main thread only.
#pragma once

#include <array>

#include "app/liveview/core/bar/ControlBarPorts.h"
#include "platform/scheduler.h"
#include "platform/user_defaults.h"

namespace zo::liveview {

// The user-defaults key of the live volume (0..1; 1 when missing).
inline constexpr const char* kLiveShowVoiceNumber = "LiveShowVoiceNumber";
// How long after the slider's last movement its value is reported.
constexpr int64_t kSliderSettleMs = 1000;
// The notices of the bar (the last two are shown by the live screen, once the camera's queue has
// found no microphone or no sound output).
inline constexpr const char* kNotConnectedNotice = "设备未连接！";
constexpr double kNotConnectedSeconds = 1.5;
inline constexpr const char* kTalkBusyNotice = "已打开对讲！请先关闭对讲再开启！";
inline constexpr const char* kListenBusyNotice = "已打开监听！请先关闭监听再开启！";
inline constexpr const char* kNoMicrophoneNotice = "未找到麦克风，无法对讲！";
inline constexpr const char* kNoSoundOutputNotice = "未找到声音输出设备，无法监听！";
inline constexpr const char* kMicrophoneLostNotice = "麦克风已断开，对讲已停止！";
inline constexpr const char* kSoundOutputLostNotice = "声音输出设备已断开，监听已停止！";
constexpr double kDeviceMissingSeconds = 2.0;

// The stored live volume: a number in 0..1, 1 when missing or not a number.
float storedLiveVolume(const zo::UserDefaults& defaults);

class ControlBarPresenter {
 public:
  ControlBarPresenter(zo::Scheduler& scheduler, zo::UserDefaults& defaults, BarHost& host,
                      BarPrompts& prompts, BarRecordActions& record);
  ~ControlBarPresenter();
  ControlBarPresenter(const ControlBarPresenter&) = delete;
  ControlBarPresenter& operator=(const ControlBarPresenter&) = delete;

  // The bar's widget (null to detach). The slider is set to the stored volume.
  void attach(ControlBarView* view);

  // A click on `button`: the flag is inverted and the action decided.
  void click(BarButton button);
  // The slider moved to `value`.
  void sliderMoved(float value);
  // A slider value still waiting to settle is reported now, without asking for a login (the client
  // quits, sooner than the slider would settle).
  void settleNow();
  // Brings talk, listen and record in line with the selected pane's camera (after a pane is
  // selected or a camera's state changed).
  void refresh();
  // The grid-size button back to off and the chooser closed (full screen from the pane menu).
  void resetGridSizeButton();

  bool isSelected(BarButton button) const { return flags_[index(button)]; }
  bool sliderPending() const { return settleTimer_ != 0; }
  float sliderValue() const { return slider_; }

 private:
  static int index(BarButton button) { return static_cast<int>(button) - 1; }
  void decide(BarButton button, bool selected);
  // The login, camera and (when turning on) live-video checks of talk, listen and record: the
  // selected camera when they pass; otherwise the refusal is shown, the button set back, and null.
  std::shared_ptr<BarCamera> gate(BarButton button, bool on);
  void talk(bool on);
  void listen(bool on);
  void record(bool on);
  void snapshot(bool on);
  // Sets the flag of `button` back and shows it.
  void reset(BarButton button, bool selected);
  void settle();

  zo::Scheduler& scheduler_;
  zo::UserDefaults& defaults_;
  BarHost& host_;
  BarPrompts& prompts_;
  BarRecordActions& record_;
  ControlBarView* view_ = nullptr;
  std::array<bool, kBarButtonCount> flags_{};
  float slider_ = 1.0f;
  zo::TimerId settleTimer_ = 0;
};

}  // namespace zo::liveview
