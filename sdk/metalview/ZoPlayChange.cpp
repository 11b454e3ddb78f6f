#include "sdk/metalview/ZoPlayChange.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "sdk/control/ZoThread.h"
#include "sdk/tools/Zo_Log.h"

namespace {
// Largest picture side we take (the decoders refuse more).
constexpr int kMaxSide = 5000;
// Pooled buffers per size: the one we keep for redelivery, one waiting in a main queue, one
// being drawn, and one spare for a second delegate.
constexpr int kPoolCapacity = 4;

size_t pictureBytes(int w, int h) { return size_t(w) * size_t(h) + 2 * size_t(w / 2) * size_t(h / 2); }
}  // namespace

ZoPlayChange::ZoPlayChange(ZoCamera* camera) : mcam_(camera) { start(); }

ZoPlayChange::ZoPlayChange(ZoPlayer* player) : mplay_(player) { start(); }

ZoPlayChange::~ZoPlayChange() {
  clearFrame();
  threadRender_.reset();
}

void ZoPlayChange::start() {
  isRunningRenderThread_ = true;
  threadRender_ = std::make_unique<ZoThread>([this] { doMTKRenderProc(); }, "zo-render");
  threadRender_->start();
}

void ZoPlayChange::setYuvFrame(const uint8_t* picture, int width, int height) {
  if (!picture || width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) return;
  const size_t bytes = pictureBytes(width, height);
  {
    std::lock_guard<std::mutex> g(myRenderLock_);
    if (width != video_width_ || height != video_height_ || yuvBuff_.size() != bytes) {
      try {
        std::vector<uint8_t> fresh(bytes);
        yuvBuff_.swap(fresh);
      } catch (const std::bad_alloc&) {
        ZO_NSLOG("", 1, 1);
        return;  // picture dropped, old size kept
      }
      video_width_ = width;
      video_height_ = height;
    }
    std::memcpy(yuvBuff_.data(), picture, bytes);
    hasPicture_ = true;
    isNewPicture_ = true;
  }
  if (threadRender_) threadRender_->weakup();
}

void ZoPlayChange::setAddDelegate(const std::vector<CameraIOSessionProtocol*>& delegates) {
  std::lock_guard<std::mutex> g(listLock_);
  cameraIOSessionProtocolArray_.clear();
  for (CameraIOSessionProtocol* d : delegates)
    if (d) cameraIOSessionProtocolArray_.push_back(d);
}

void ZoPlayChange::setRemDelegate(CameraIOSessionProtocol* delegate) {
  {
    std::lock_guard<std::mutex> g(listLock_);
    auto& v = cameraIOSessionProtocolArray_;
    v.erase(std::remove(v.begin(), v.end(), delegate), v.end());
    mdelegate_ = nullptr;
  }
  // Let a delivery that may still hold the old list finish, so the caller may drop the delegate.
  if (threadRender_ && !threadRender_->isCurrent()) {
    std::lock_guard<std::mutex> g(deliveryLock_);
  }
}

void ZoPlayChange::setDelegate(CameraIOSessionProtocol* delegate) {
  std::lock_guard<std::mutex> g(listLock_);
  mdelegate_ = delegate;
}

void ZoPlayChange::SetmtkviewRender(bool pause) {
  isPauseRender_ = pause;
  if (pause && threadRender_) threadRender_->weakup();
}

void ZoPlayChange::clearFrame() {
  isRunningRenderThread_ = false;
  ZO_NSLOG("", 1, 0);
  if (threadRender_) threadRender_->stop();
}

void ZoPlayChange::doMTKRenderProc() {
  ZoThread& t = *threadRender_;
  t.lock();
  bool starved = false;  // the last pass found no free buffer for the new picture
  while (t.isRunning()) {
    bool pending;
    {
      std::lock_guard<std::mutex> g(myRenderLock_);
      pending = isNewPicture_;
    }
    if (!pending)
      t.sleep(isPauseRender_ ? kPausedWaitSeconds : kIdleWaitSeconds);
    else if (starved)
      t.sleep(kNoBufferWaitSeconds);  // a receiver lets a buffer go, or a newer picture comes
    if (!isRunningRenderThread_ || !t.isRunning()) break;
    starved = !renderPass();
  }
  // Leaving: drop the pool and the picture; buffers still held by receivers stay valid.
  lastBuffer_.reset();
  pixelBufferPool_.reset();
  {
    std::lock_guard<std::mutex> g(myRenderLock_);
    std::vector<uint8_t>().swap(yuvBuff_);
    hasPicture_ = isNewPicture_ = false;
  }
  ZO_NSLOG("", 1, 0);
  t.unlock();
}

bool ZoPlayChange::renderPass() {
  int w = 0, h = 0;
  {
    std::lock_guard<std::mutex> g(myRenderLock_);
    if (!hasPicture_) return true;
    w = video_width_;
    h = video_height_;
    if (isNewPicture_) {
      if (!pixelBufferPool_ || pixelBufferPool_->width() != w || pixelBufferPool_->height() != h) {
        // A new size: the old pool goes; buffers of the old size still out are freed when
        // their holders let go.
        lastBuffer_.reset();
        pixelBufferPool_ = std::make_unique<ZoPixelBufferPool>(w, h, kPoolCapacity);
      }
      ZoMutablePixelBufferRef buffer = pixelBufferPool_->take();
      if (!buffer) {
        // Every buffer is still held by receivers: keep the picture for the next pass.
        ++starved_;
        return false;
      }
      ZoYV12ToNV12(yuvBuff_.data(), w, h, *buffer);
      isNewPicture_ = false;
      lastBuffer_ = std::move(buffer);
      ++converted_;
    }
  }
  if (lastBuffer_) deliver(lastBuffer_, w, h);
  return true;
}

void ZoPlayChange::deliver(const ZoPixelBufferRef& buffer, int width, int height) {
  std::lock_guard<std::mutex> d(deliveryLock_);
  CameraIOSessionProtocol* player = nullptr;
  {
    std::lock_guard<std::mutex> g(listLock_);
    if (mcam_)
      deliveryList_.assign(cameraIOSessionProtocolArray_.begin(), cameraIOSessionProtocolArray_.end());
    else
      player = mdelegate_;
  }
  if (!isRunningRenderThread_) return;
  if (mcam_) {
    for (CameraIOSessionProtocol* del : deliveryList_) del->CallBackVideo(mcam_, buffer, width, height);
  } else if (player) {
    player->CallBackLocalVideo(mplay_, buffer, width, height);
  }
  ++delivered_;
}
