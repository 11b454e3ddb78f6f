#include "sdk/metalview/ZoPlayChange.h"

#include <libyuv/convert.h>
#include <libyuv/planar_functions.h>
#include <libyuv/scale.h>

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

ZoPlayChange::ZoPlayChange(ZoCamera* camera) : ZoPlayChange(camera, nullptr, kCameraWaiting) {}

ZoPlayChange::ZoPlayChange(ZoPlayer* player) : ZoPlayChange(nullptr, player, kPlayerWaiting) {}

ZoPlayChange::ZoPlayChange(ZoCamera* camera, ZoPlayer* player, size_t waiting)
    : mcam_(camera), mplay_(player), maxWaiting_(std::max<size_t>(1, waiting)) {
  start();
}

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
  const int f = shrinkFactor(width, height, drawnSize_.load());
  if (f > 1) {
    // Even sides: the planes of the decoded-picture layout (luma, Cr, Cb).
    const uint8_t* cr = picture + size_t(width) * size_t(height);
    const uint8_t* plane[3] = {picture, cr + size_t(width / 2) * size_t(height / 2), cr};
    const int stride[3] = {width, width / 2, width / 2};
    handSmaller(plane, stride, width, height, f);
    return;
  }
  hand(
      width, height, 0, 0, [&](ZoPixelBuffer& b) { ZoYV12ToNV12(picture, width, height, b); },
      [&](uint8_t* copy) { std::memcpy(copy, picture, pictureBytes(width, height)); });
}

int ZoPlayChange::shrinkFactor(int width, int height, ZoDrawnSize drawn) {
  if (width <= 0 || height <= 0 || drawn.width <= 0 || drawn.height <= 0) return 1;
  for (int f : {8, 4, 2})
    if (width % (2 * f) == 0 && height % (2 * f) == 0 && width / f >= drawn.width &&
        height / f >= drawn.height)
      return f;
  return 1;
}

bool ZoPlayChange::setYuvPlanes(const uint8_t* const plane[3], const int stride[3], int width, int height) {
  if (!plane || !stride || !plane[0] || !plane[1] || !plane[2] || width <= 0 || height <= 0 ||
      width > kMaxSide || height > kMaxSide || width % 2 || height % 2 || stride[0] < width ||
      stride[1] < width / 2 || stride[2] < width / 2)
    return false;
  const int f = shrinkFactor(width, height, drawnSize_.load());
  if (f > 1) {
    handSmaller(plane, stride, width, height, f);
    return true;
  }
  hand(
      width, height, 0, 0,
      [&](ZoPixelBuffer& b) {
        libyuv::I420ToNV12(plane[0], stride[0], plane[1], stride[1], plane[2], stride[2],
                           ZoPixelBufferBaseAddress(b, 0), ZoPixelBufferBytesPerRow(b, 0),
                           ZoPixelBufferBaseAddress(b, 1), ZoPixelBufferBytesPerRow(b, 1), width, height);
      },
      [&](uint8_t* copy) {
        // The copy is in the decoded-picture layout: luma, then Cr, then Cb.
        uint8_t* cr = copy + size_t(width) * size_t(height);
        uint8_t* cb = cr + size_t(width / 2) * size_t(height / 2);
        libyuv::I420Copy(plane[0], stride[0], plane[1], stride[1], plane[2], stride[2], copy, width, cb,
                         width / 2, cr, width / 2, width, height);
      });
  return true;
}

void ZoPlayChange::handSmaller(const uint8_t* const plane[3], const int stride[3], int width, int height,
                               int f) {
  // Box-filtered: every sample is the mean of the f x f block it stands for.
  const int w = width / f, h = height / f;
  const size_t quarter = size_t(w / 2) * size_t(h / 2);
  hand(
      w, h, width, height,
      [&](ZoPixelBuffer& b) {
        // The smaller picture's Cb and Cr, before they are interleaved.
        thread_local std::vector<uint8_t> chroma;
        chroma.resize(2 * quarter);
        uint8_t* cb = chroma.data();
        uint8_t* cr = cb + quarter;
        libyuv::I420Scale(plane[0], stride[0], plane[1], stride[1], plane[2], stride[2], width, height,
                          ZoPixelBufferBaseAddress(b, 0), ZoPixelBufferBytesPerRow(b, 0), cb, w / 2, cr,
                          w / 2, w, h, libyuv::kFilterBox);
        libyuv::MergeUVPlane(cb, w / 2, cr, w / 2, ZoPixelBufferBaseAddress(b, 1),
                             ZoPixelBufferBytesPerRow(b, 1), w / 2, h / 2);
      },
      [&](uint8_t* copy) {
        // The decoded-picture layout: luma, then Cr, then Cb.
        uint8_t* cr = copy + size_t(w) * size_t(h);
        uint8_t* cb = cr + quarter;
        libyuv::I420Scale(plane[0], stride[0], plane[1], stride[1], plane[2], stride[2], width, height, copy,
                          w, cb, w / 2, cr, w / 2, w, h, libyuv::kFilterBox);
      });
}

void ZoPlayChange::hand(int width, int height, int decodedWidth, int decodedHeight,
                        const std::function<void(ZoPixelBuffer&)>& convert,
                        const std::function<void(uint8_t*)>& copy) {
  // A free pooled buffer takes the picture converted at once, so the picture is read once; with
  // none free it is copied, and the render thread converts it when a buffer frees.
  ZoMutablePixelBufferRef converted;
  {
    std::lock_guard<std::mutex> g(myRenderLock_);
    converted = takeBuffer(width, height);
  }
  if (converted) {
    convert(*converted);
    converted->decodedWidth = decodedWidth;
    converted->decodedHeight = decodedHeight;
  }
  {
    std::lock_guard<std::mutex> g(myRenderLock_);
    Picture next;
    if (waiting_.size() >= maxWaiting_) {
      // The oldest waiting picture goes; a copy's memory takes the new one, or is kept for later.
      next = std::move(waiting_.front());
      waiting_.pop_front();
      next.converted.reset();
      ++dropped_;
    } else if (!converted && !spare_.empty()) {
      next.yuv = std::move(spare_.back());
      spare_.pop_back();
    }
    if (converted) {
      if (!next.yuv.empty() && spare_.size() < maxWaiting_) spare_.push_back(std::move(next.yuv));
      next.yuv = {};
      next.converted = std::move(converted);
    } else {
      try {
        next.yuv.resize(pictureBytes(width, height));
      } catch (const std::bad_alloc&) {
        ZO_NSLOG("", 1, 1);
        return;  // picture dropped
      }
      copy(next.yuv.data());
    }
    next.width = width;
    next.height = height;
    next.decodedWidth = decodedWidth;
    next.decodedHeight = decodedHeight;
    waiting_.push_back(std::move(next));
  }
  if (threadRender_) threadRender_->weakup();
}

ZoMutablePixelBufferRef ZoPlayChange::takeBuffer(int width, int height) {
  if (!pixelBufferPool_ || pixelBufferPool_->width() != width || pixelBufferPool_->height() != height) {
    // A new size: the old pool goes; buffers of the old size still out are freed when their
    // holders let go.
    pixelBufferPool_ = std::make_unique<ZoPixelBufferPool>(width, height, kPoolCapacity);
  }
  return pixelBufferPool_->take();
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
  bool starved = false;  // the last pass found no free buffer for the waiting picture
  while (t.isRunning()) {
    bool pending;
    {
      std::lock_guard<std::mutex> g(myRenderLock_);
      pending = !waiting_.empty();
    }
    if (!pending && !lastBuffer_)
      t.sleep(kNothingHeldWaitSeconds);
    else if (!pending)
      t.sleep(isPauseRender_ ? kPausedWaitSeconds : kIdleWaitSeconds);
    else if (starved)
      t.sleep(kNoBufferWaitSeconds);  // a receiver lets a buffer go, or a newer picture comes
    if (!isRunningRenderThread_ || !t.isRunning()) break;
    starved = !renderPass();
  }
  // Leaving: drop the pool and the pictures; buffers still held by receivers stay valid.
  lastBuffer_.reset();
  {
    std::lock_guard<std::mutex> g(myRenderLock_);
    pixelBufferPool_.reset();
    waiting_.clear();
    spare_.clear();
  }
  ZO_NSLOG("", 1, 0);
  t.unlock();
}

bool ZoPlayChange::renderPass() {
  Picture next;
  ZoMutablePixelBufferRef buffer;
  {
    std::lock_guard<std::mutex> g(myRenderLock_);
    if (!waiting_.empty()) {
      Picture& oldest = waiting_.front();
      if (oldest.converted) {
        buffer = std::move(oldest.converted);
      } else {
        // Nothing of another size is redelivered meanwhile, and its buffer goes back sooner.
        if (lastBuffer_ && (lastBuffer_->width != oldest.width || lastBuffer_->height != oldest.height))
          lastBuffer_.reset();
        buffer = takeBuffer(oldest.width, oldest.height);
        if (!buffer) {
          // Every buffer is still held by receivers: the picture waits for the next pass.
          ++starved_;
          return false;
        }
        next = std::move(oldest);
      }
      waiting_.pop_front();
    }
  }
  if (buffer) {
    if (!next.yuv.empty()) {
      // Converted outside the lock: the decode thread hands on its next picture meanwhile.
      ZoYV12ToNV12(next.yuv.data(), next.width, next.height, *buffer);
      buffer->decodedWidth = next.decodedWidth;
      buffer->decodedHeight = next.decodedHeight;
      std::lock_guard<std::mutex> g(myRenderLock_);
      if (spare_.size() < maxWaiting_) spare_.push_back(std::move(next.yuv));
    }
    lastBuffer_ = std::move(buffer);
    ++converted_;
  }
  if (lastBuffer_) deliver(lastBuffer_, lastBuffer_->width, lastBuffer_->height);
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
    noteDrawnSize(deliveryList_);
    for (CameraIOSessionProtocol* del : deliveryList_) del->CallBackVideo(mcam_, buffer, width, height);
  } else if (player) {
    deliveryList_.assign(1, player);
    noteDrawnSize(deliveryList_);
    player->CallBackLocalVideo(mplay_, buffer, width, height);
  }
  ++delivered_;
}

void ZoPlayChange::noteDrawnSize(const std::vector<CameraIOSessionProtocol*>& delegates) {
  // The largest size a delegate draws at; any that draws at any size keeps the pictures whole.
  ZoDrawnSize drawn;
  for (CameraIOSessionProtocol* del : delegates) {
    const ZoDrawnSize d = del->CallBackVideoDrawnSize(mcam_);
    if (d.width < 0 || d.height < 0) continue;
    if (d.width == 0 || d.height == 0 || drawn == ZoDrawnSize{0, 0}) {
      drawn = {0, 0};
      continue;
    }
    drawn = {std::max(drawn.width, d.width), std::max(drawn.height, d.height)};
  }
  drawnSize_.store(drawn);
}
