// Recording fakes of the control bar's ports: every call the bar makes lands in one log as a short
// line, so a test compares what happened, in order, with a list.
#pragma once

#include <charconv>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/liveview/core/bar/ControlBarPorts.h"

namespace zo::liveview::test {

using Log = std::vector<std::string>;

// Stands in for one camera. The getters read plain public flags that a test sets directly and
// leave no log line; the actions flip the matching flag as well as logging, so a query made after
// startTalk already sees the camera talking. Lines start with the uid, which tells two cameras
// apart in one shared log.
class FakeCamera : public BarCamera {
 public:
  FakeCamera(Log& log, std::string uid) : log_(log), uid_(std::move(uid)) {}
  std::string uid() const override { return uid_; }
  bool isNowLiveShow() const override { return live; }
  bool isTalking() const override { return talking; }
  bool isListening() const override { return listening; }
  bool isRecording() const override { return recording; }
  bool isRestarting() override { return restarting; }
  void startTalk() override {
    log_.push_back(uid_ + " startTalk");
    talking = true;
  }
  void stopTalk() override {
    log_.push_back(uid_ + " stopTalk");
    talking = false;
  }
  void startListening() override {
    log_.push_back(uid_ + " startListening");
    listening = true;
  }
  void stopListening() override {
    log_.push_back(uid_ + " stopListening");
    listening = false;
  }
  // Keeps the exact float for numeric checks and logs it with two decimals, so 0.3f reads "A gain
  // 0.30".
  void setSoundGain(float g) override {
    gain = g;
    char text[16];
    // to_chars, unlike to_string, ignores the locale's decimal comma a GUI test may have set.
    const auto end = std::to_chars(text, text + sizeof text, g, std::chars_format::fixed, 2).ptr;
    // to_chars writes no terminating null, so the string must be built from the start and end
    // pointers.
    log_.push_back(uid_ + " gain " + std::string(text, end));
  }

  // Returns a camera reused across table cases to a live, idle one, without logging; the uid
  // stays.
  void resetState() {
    live = true;
    talking = listening = recording = restarting = false;
    gain = -1;
  }

  bool live = true, talking = false, listening = false, recording = false;
  bool restarting = false;  // rebooting or being reset
  // A level lies between 0 and 1, so -1 shows that no gain was set, which 0 could not.
  float gain = -1;

 private:
  // Held by reference so several fakes write one interleaved sequence; the log must outlive them,
  // hence its place before them in the fixture.
  Log& log_;
  std::string uid_;
};

class FakeHost : public BarHost {
 public:
  explicit FakeHost(Log& log) : log_(log) {}
  std::shared_ptr<BarCamera> selectedCamera() override { return selected; }
  std::shared_ptr<BarCamera> talkingCamera() override { return talker; }
  // A null camera means nobody talks and is logged as "talker none". Tests preparing a state
  // assign the field instead, which logs nothing.
  void setTalkingCamera(std::shared_ptr<BarCamera> c) override {
    talker = c;
    log_.push_back("talker " + (c ? c->uid() : std::string("none")));
  }
  std::shared_ptr<BarCamera> listeningCamera() override { return listener; }
  void setListeningCamera(std::shared_ptr<BarCamera> c) override {
    listener = c;
    log_.push_back("listener " + (c ? c->uid() : std::string("none")));
  }
  void setSelectedPaneTalkIcon(bool on) override { log_.push_back(on ? "pane talk on" : "pane talk off"); }
  void setSelectedPaneListenIcon(bool on) override {
    log_.push_back(on ? "pane listen on" : "pane listen off");
  }
  int largestGridMode() override { return largest; }
  void openGridChooser(int count) override { log_.push_back("chooser " + std::to_string(count)); }
  void closeGridChooser() override { log_.push_back("chooser closed"); }

  std::shared_ptr<BarCamera> selected, talker, listener;
  // Highest mode index, counted from 0: with 4 the decision table expects "chooser 5".
  int largest = 4;

 private:
  Log& log_;
};

class FakePrompts : public BarPrompts {
 public:
  explicit FakePrompts(Log& log) : log_(log) {}
  bool loggedIn() override { return logged; }
  void promptLogin() override { log_.push_back("login"); }
  void toast(const std::string& text, double seconds) override {
    // to_string gives six decimals, so 1.5 becomes "1.500000" and is cut to "1.5"; three
    // characters suit durations below 10 seconds.
    log_.push_back("toast " + text + " " + std::to_string(seconds).substr(0, 3));
  }
  void longNotice(const std::string& text) override { log_.push_back("notice " + text); }
  bool logged = true;

 private:
  Log& log_;
};

// Only logs: no camera's recording flag changes here, so a test sets that itself. Starting and
// stopping both appear as "record".
class FakeRecord : public BarRecordActions {
 public:
  explicit FakeRecord(Log& log) : log_(log) {}
  void recordVideoForLiveShowView() override { log_.push_back("record"); }
  void takePhoto() override { log_.push_back("photo"); }

 private:
  Log& log_;
};

// The widget: keeps what it was told, logs nothing (the flags are checked directly).
class FakeBarView : public ControlBarView {
 public:
  void showButtonSelected(BarButton b, bool s) override { shown[b] = s; }
  void setButtonsEnabled(bool e) override {
    enabled = e;
    ++enableCalls;
  }
  void setSliderValue(float v) override { slider = v; }
  // Reading a missing key with [] inserts false, so a button never reported looks the same as one
  // reported unselected.
  std::map<BarButton, bool> shown;
  bool enabled = true;
  int enableCalls = 0;
  float slider = -1;
};

}  // namespace zo::liveview::test
