// A pane's local-file player in the application: ZoPlayer behind the controller's player
// interface. Its reports are copied on the player's threads and posted to the main queue, each with
// the run it belongs to; its pictures go to the pane's sink on the render thread (the pane slot).
// Start and stop wait for the player's threads, and setSound opens or closes the sound output (which
// waits for the sound server, under the lock the player's sound thread holds while it plays), so
// the controller runs them on worker(), a serial queue of this pane.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "app/playback/core/LocalPlayback.h"
#include "platform/dispatch.h"
#include "platform/scheduler.h"
#include "sdk/control/ZoCamera.h"
#include "sdk/tools/ZoPlayer.h"

namespace zo::playback {

class ZoPlayerPane : public LocalPlayer, private CameraIOSessionProtocol {
 public:
  // Called on the main queue with each report.
  using ReportSink = std::function<void(const PlayerReport&)>;
  // Called on the player's render thread with each decoded picture.
  using PictureSink = std::function<void(const ZoPixelBufferRef&)>;
  // Called on the player's render thread: how large the pane draws its pictures (the pane slot's
  // drawn size); none: at any size, so they stay whole.
  using DrawnSize = std::function<ZoDrawnSize()>;

  ZoPlayerPane(zo::Scheduler& mainQueue, ReportSink onReport, PictureSink onPicture,
               DrawnSize drawnSize = nullptr);
  // Stops the player and waits for its threads (and for the worker's queued jobs).
  ~ZoPlayerPane() override;
  ZoPlayerPane(const ZoPlayerPane&) = delete;
  ZoPlayerPane& operator=(const ZoPlayerPane&) = delete;

  zo::dispatch::Queue& worker() { return *worker_; }
  ZoPlayer& player() { return player_; }

  void start(const std::string& path, int run) override;
  void stop() override;
  void pause() override { player_.PlayLocal_pause(); }
  void resume() override { player_.PlayLocal_Resume(); }
  void setSpeed(int code, int intervalMs) override { player_.PlayLocal_Speed(code, intervalMs); }
  void seek(int seconds) override { player_.PlayLocal_Seek(float(seconds), false); }
  void setSound(bool on) override;
  void setGain(double gain) override { player_.setSoundGain(float(gain)); }

 private:
  void CallBackPlayLocalVideo(ZoPlayer* player, int width, int height, int total, uint64_t curSec,
                              int audioType, int state) override;
  void CallBackLocalVideo(ZoPlayer* player, const ZoPixelBufferRef& buffer, int width, int height) override;
  ZoDrawnSize CallBackVideoDrawnSize(ZoCamera* camera) override;
  // Hands a report to the main queue (dropped there once this pane is gone).
  void post(const PlayerReport& r);

  zo::Scheduler& main_;
  ReportSink onReport_;
  PictureSink onPicture_;
  DrawnSize drawnSize_;
  // Shared with the reports posted to the main queue: false once this pane is gone.
  std::shared_ptr<std::atomic<bool>> alive_ = std::make_shared<std::atomic<bool>>(true);
  std::atomic<int> run_{0};
  std::atomic<bool> soundOn_{false};
  ZoPlayer player_;
  std::shared_ptr<zo::dispatch::Queue> worker_;
};

}  // namespace zo::playback
