// What the local playback controller drives and shows: a local-file player per pane (an adapter
// over ZoPlayer in the application, scripted players in tests), its reports as values, each
// pane's state, and the page's view. Qt-free.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "app/model/LocalVideoItem.h"

namespace zo::playback {

// A player's report, copied on the player's thread and handled on the main thread. `run` names the
// start it belongs to, so that a report of a file already replaced is recognised.
struct PlayerReport {
  int run = 0;
  // 0 opened, 1 first picture, 2 picture, 3 end, 4 stopped, 5 sound output lost (the file plays
  // on without sound), 6 no sound output to open for a sound on (likewise), -1 error, -4 no decoder
  int state = 0;
  int width = 0;
  int height = 0;
  int total = 0;       // the file's length in seconds, as the player found it
  uint64_t curMs = 0;  // the picture's time stamp
  int audioType = 0;
};
// The report of a sound on that found no output: the player's own states end at 5.
inline constexpr int kNoSoundOutput = 6;

// One local-file player. start() and stop() end the previous run's threads and wait for them, and
// setSound() opens or closes the sound output, which waits for the sound server (as long as its
// client's timeout when the server hangs), so these are called on the pane's worker, never on the
// main thread; the rest return at once.
class LocalPlayer {
 public:
  virtual ~LocalPlayer() = default;
  // Ends the previous run (its final report comes before this run's first), then opens `path`;
  // every report of this file carries `run`.
  virtual void start(const std::string& path, int run) = 0;
  virtual void stop() = 0;
  virtual void pause() = 0;
  virtual void resume() = 0;
  virtual void setSpeed(int code, int intervalMs) = 0;
  virtual void seek(int seconds) = 0;
  // Sound on or off (the player's own output; the desktop's mixer is never touched). On the worker.
  // A sound on that finds no output to open is reported (state 6) with the run playing.
  virtual void setSound(bool on) = 0;
  virtual void setGain(double gain) = 0;
};

// Everything the page knows of one pane's file (all on the main thread).
struct PaneState {
  std::shared_ptr<LocalVideoItem> item;  // the file starting or playing, or null
  std::string path;
  std::string lastUid;
  int run = 0;             // the start whose reports count; 0: none
  bool starting = false;   // handed to the player, no first picture yet
  bool isPlaying = false;  // from the first picture until the file ends or is stopped
  bool isPaused = false;   // paused by the operator
  bool isFirstPlayTime = false;
  int64_t firstPlayTime = 0;      // ms of the first picture
  int64_t totalTime = 0;          // recorded length, seconds (across midnight)
  int64_t devTransTotalTime = 0;  // the player's length, seconds (the seek scales by it)
  int playTime = 0;               // whole seconds played
  std::string endShowStr;
  std::string timeLabelStr;
  double progressPerc = 0;
  int speedSelectItem = 0;
  double voicePerc = 1.0;
  bool isShowOpenVoce = false;  // the operator wants this pane heard
  bool isOpenVoce = false;      // this pane's player has the sound now
  int videoWidth = 0;
  int videoHeight = 0;
  bool isAutoAdjust = true;
};

// The page as the controller changes it. Every call is on the main thread; the defaults do
// nothing.
class LocalPlaybackView {
 public:
  virtual ~LocalPlaybackView() = default;
  // The title line: channel (pane + 1), and the device and row text when a file is named.
  virtual void setTitle(int /*channel*/, const std::string& /*uid*/, const std::string& /*file*/) {}
  // A pane's picture shown or hidden (hidden while it plays nothing).
  virtual void showPicture(int /*pane*/, bool /*shown*/) {}
  // A pane's picture fitted again (video size or fit choice changed).
  virtual void fitPicture(int /*pane*/) {}
  virtual void showTimedNotice(const std::string& /*text*/, double /*seconds*/, bool /*blocking*/) {}
  virtual void showLongNotice(const std::string& /*text*/) {}
  // Told after any change of the panes' state.
  virtual void panesChanged() {}
};

inline constexpr const char* kVoiceKey = "LocalPlayVoiceNumber";
inline constexpr const char* kBrokenFileNotice = "文件有故障，播放失败！";
inline constexpr const char* kNoRenderNotice = "当前配置不支持，请联系技术人员";
inline constexpr const char* kSoundOutputLostNotice = "声音输出设备已断开，回放声音已关闭！";
inline constexpr const char* kNoSoundOutputNotice = "没有可用的声音输出设备，回放声音已关闭！";

}  // namespace zo::playback
