// A scripted camera, camera sets and a view that write down what the remote page asks of them.
#pragma once

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/playback/core/remote/RemoteCamera.h"
#include "app/playback/core/remote/RemotePlaybackView.h"

namespace zo::remote::test {

// Stands in for the camera, the camera sets and the view behind the remote page, so a test can set
// what they answer and then check what was asked of them. Setters and commands store their
// arguments in public fields, and many also add a line to a log that the test owns. When a camera
// and a view get the same log, its lines give the order of calls across both. Queries answer
// straight from the fields, which a test may change at any moment.
struct Sent {
  int command;
  std::vector<uint8_t> payload;
};

class ScriptedCamera : public RemoteCamera {
 public:
  explicit ScriptedCamera(std::string uid, std::vector<std::string>* log) : uid_(std::move(uid)), log_(log) {}
  std::string uid() const override { return uid_; }
  int connectState() const override { return state; }
  bool offers(int command) const override {
    return std::find(offered.begin(), offered.end(), command) != offered.end();
  }
  // The log line holds only the command, as in "send 0x4159"; the payload is found in the entry of
  // the same call in sent.
  void send(int command, const std::vector<uint8_t>& payload) override {
    sent.push_back({command, payload});
    note("send " + hex(command));
  }
  bool isLiveShow() const override { return liveShow; }
  bool isRecording() const override { return recording; }
  // Clearing the flag makes a following isRecording() answer false, as if the recording had ended
  // at once.
  void finishRecording() override {
    recording = false;
    note("finishRecording");
  }
  void stopLiveShow() override {
    liveShow = false;
    note("stopLiveShow");
  }
  void setSearching(bool on) override {
    searching = on;
    note(on ? "searching on" : "searching off");
  }
  void startPlayback(const ZoTimeDay& start) override {
    lastStart = start;
    note("startPlayback");
  }
  void stopPlayback() override { note("stopPlayback"); }
  void setDecoding(bool on) override { note(on ? "decoding on" : "decoding off"); }
  void setSoundOn(bool on) override { note(on ? "sound on" : "sound off"); }
  // Leaves no log line, so only the last gain can be checked, not its order among other calls.
  void setSoundGain(float g) override { gain = g; }
  void startDownload(const ZoTimeDay& start, const std::string& folder, const std::string& name) override {
    // Shared with startPlayback: whichever start came last is the one kept.
    lastStart = start;
    downloadFolder = folder;
    downloadName = name;
    note("startDownload");
  }
  // Runs the continuation before returning, so whatever it logs comes right after "stopDownload".
  // An empty function is skipped, since calling one would throw.
  void stopDownload(std::function<void()> then) override {
    note("stopDownload");
    if (then) then();
  }
  // Only logs: state keeps its value until the test changes it, so a reconnect never succeeds by
  // itself.
  void connect() override { note("connect"); }

  static std::string hex(int v) {
    char b[16];
    std::snprintf(b, sizeof b, "0x%04X", v);
    return b;
  }

  int state = 4;
  std::vector<int> offered{0x4159, 0x4180, 0x4181};
  bool liveShow = false, recording = false, searching = false;
  // Stays negative until setSoundGain is first called with another value.
  float gain = -1;
  ZoTimeDay lastStart;
  std::string downloadFolder, downloadName;
  std::vector<Sent> sent;

 private:
  // Puts the uid in front, as in "SIMR-000001-AAAAA: connect", so cameras sharing a log stay
  // apart. A null log drops the line.
  void note(const std::string& what) {
    if (log_) log_->push_back(uid_ + ": " + what);
  }
  std::string uid_;
  std::vector<std::string>* log_;
};

class ScriptedSets : public RemoteCameraSets {
 public:
  // Returns the concrete type so the test can go on scripting the camera. Adding a uid again
  // replaces the entry, while holders of the earlier camera keep it alive.
  std::shared_ptr<ScriptedCamera> add(const std::string& uid, std::vector<std::string>* log) {
    auto c = std::make_shared<ScriptedCamera>(uid, log);
    cameras[uid] = c;
    return c;
  }
  std::shared_ptr<RemoteCamera> camera(const std::string& uid) override {
    // Looks up with find because operator[] would insert a null camera for an unknown uid.
    auto it = cameras.find(uid);
    return it == cameras.end() ? nullptr : it->second;
  }
  bool isInLiveView(const std::string& uid) override {
    return std::find(liveView.begin(), liveView.end(), uid) != liveView.end();
  }
  void handBack(const std::string& uid) override { handedBack.push_back(uid); }
  void clearPlayingBack() override { ++playingBackCleared; }

  std::map<std::string, std::shared_ptr<ScriptedCamera>> cameras;
  std::vector<std::string> liveView, handedBack;
  int playingBackCleared = 0;
};

class RecordingView : public RemotePlaybackView {
 public:
  // The log must be non-null and outlive the view: unlike the camera, the logging methods here use
  // it unchecked.
  explicit RecordingView(std::vector<std::string>* log) : log_(log) {}
  void showRows(const std::vector<std::string>& r) override {
    rows = r;
    // Logs just the count, such as "rows 3"; the texts are in rows.
    log_->push_back("rows " + std::to_string(r.size()));
  }
  void setSearchEnabled(bool on) override {
    searchEnabled = on;
    log_->push_back(on ? "search on" : "search off");
  }
  void showBusy(const std::string& text) override {
    busy = true;
    log_->push_back("busy " + text);
  }
  void hideBusy() override {
    busy = false;
    log_->push_back("busy off");
  }
  void notice(const std::string& text) override {
    notices.push_back(text);
    log_->push_back("notice " + text);
  }
  // Goes into the same list as notice(), so only the log tells the two kinds apart.
  void longNotice(const std::string& text) override {
    notices.push_back(text);
    log_->push_back("long notice " + text);
  }
  void bindPane(const std::string& uid) override { paneUid = uid; }
  void setPaneVisible(bool on) override { paneVisible = on; }
  void setPaneNotice(const std::string& text) override { paneNotice = text; }
  void setReadout(const std::string& text) override { readout = text; }
  void setProgress(double p) override { progress = p; }
  void setPauseImage(bool on) override { pauseImage = on; }
  void setPauseButtonBlocked(bool on) override { pauseBlocked = on; }
  void setOpening(bool on) override { opening = on; }
  bool isProgressSliderMoving() const override { return sliderMoving; }
  bool isSoundOffSelected() const override { return soundOff; }
  // The flag means sound off, so true logs "sound button off". isSoundOffSelected() then reports
  // the new value.
  void setSoundOffSelected(bool off) override {
    soundOff = off;
    log_->push_back(off ? "sound button off" : "sound button on");
  }

  std::vector<std::string> rows, notices;
  bool searchEnabled = true, busy = false, paneVisible = false, pauseImage = false, pauseBlocked = false;
  // No method here sets sliderMoving; a test writes it directly to act as a user dragging the
  // slider.
  bool sliderMoving = false, soundOff = false, opening = false;
  std::string paneUid, readout, paneNotice;
  double progress = -1;

 private:
  std::vector<std::string>* log_;
};

}  // namespace zo::remote::test
