#include "app/playback/core/ZoPlayerPane.h"

#include <utility>

namespace zo::playback {

ZoPlayerPane::ZoPlayerPane(zo::Scheduler& mainQueue, ReportSink onReport, PictureSink onPicture,
                           DrawnSize drawnSize)
    : main_(mainQueue),
      onReport_(std::move(onReport)),
      onPicture_(std::move(onPicture)),
      drawnSize_(std::move(drawnSize)),
      worker_(zo::dispatch::makeSerialQueue("local-play-pane")) {
  player_.SetEnable2CVPBR();
  player_.setDelegate(this);
}

ZoPlayerPane::~ZoPlayerPane() {
  *alive_ = false;
  // The worker's queued starts and stops run first; then the player ends for good.
  worker_->sync([] {});
  player_.stopPlayLocalFile();
  player_.setDelegate(nullptr);
  player_.SetDisable2CVPBR();
}

void ZoPlayerPane::start(const std::string& path, int run) {
  // The previous file's threads end here, their final report with the previous run.
  player_.stopPlayLocalFile();
  run_ = run;
  player_.SetEnable2CVPBR();
  player_.setDelegate(this);
  player_.startPlayLocalFile(path);
  // A new run opens its own sound output: keep it as the controller last asked.
  if (!soundOn_) player_.PausePlayAudio();
}

void ZoPlayerPane::stop() { player_.stopPlayLocalFile(); }

void ZoPlayerPane::setSound(bool on) {
  soundOn_ = on;
  if (!on) {
    player_.PausePlayAudio();
    return;
  }
  // Without an output the file would play on in silence while the page shows the sound on.
  if (!player_.ResumePlayAudio()) {
    PlayerReport r;
    r.run = run_.load();
    r.state = kNoSoundOutput;
    post(r);
  }
}

void ZoPlayerPane::CallBackPlayLocalVideo(ZoPlayer*, int width, int height, int total, uint64_t curSec,
                                          int audioType, int state) {
  PlayerReport r;
  r.run = run_.load();
  r.state = state;
  r.width = width;
  r.height = height;
  r.total = total;
  r.curMs = curSec;
  r.audioType = audioType;
  post(r);
}

void ZoPlayerPane::post(const PlayerReport& r) {
  std::shared_ptr<std::atomic<bool>> alive = alive_;
  ReportSink* sink = &onReport_;
  main_.post([alive, sink, r] {
    if (*alive) (*sink)(r);
  });
}

void ZoPlayerPane::CallBackLocalVideo(ZoPlayer*, const ZoPixelBufferRef& buffer, int, int) {
  if (*alive_ && onPicture_) onPicture_(buffer);
}

ZoDrawnSize ZoPlayerPane::CallBackVideoDrawnSize(ZoCamera*) {
  return *alive_ && drawnSize_ ? drawnSize_() : ZoDrawnSize{0, 0};
}

}  // namespace zo::playback
