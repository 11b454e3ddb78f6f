// The render hand-off between a decoder's owner (a camera session or a local-file player) and the
// views. The owner's decode thread gives it every decoded picture with setYuvFrame(), which turns
// it into a pooled NV12 pixel buffer at once when one is free (else it keeps a copy, which the
// render thread converts when a buffer frees); the hand-off's own render thread hands them on,
// oldest first, to the owner's delegates: CallBackVideo for a camera (every delegate of its list,
// in order), CallBackLocalVideo for a player (its one delegate).
//
// Up to `waiting` pictures wait for the render thread; one more lets the oldest go (counted in
// droppedCount()). A camera keeps two: its decoder often gets two pictures of one send cycle and
// decodes them back to back, faster than the render thread takes the first. A player keeps one:
// when it plays fast only the newest picture matters. With no new picture the last one is handed
// on again about every 0.2 s.
//
// Buffers are reference counted and pooled per picture size: a receiver may keep the reference
// and draw it later; the hand-off never rewrites a buffer that someone still holds.
//
// The delegates say how large they draw the pictures (CallBackVideoDrawnSize). When all that
// draw them give a size, a picture is made smaller by 2, 4 or 8 each way (each sample the mean of
// the block it stands for) as long as it stays at least that large: a 4 x 4 grid of 720p cameras
// then converts, uploads and draws a sixteenth of the samples. The buffer keeps the decoded size
// (decodedWidth, decodedHeight).
//
// Threads: setYuvFrame() from the decode thread; the delegate list from the owner's thread;
// every delegate call on the render thread. After setRemDelegate() returns, the removed delegate
// is not called again (the call waits for a delivery in progress), so a delegate must never wait
// for the thread that removes it. After clearFrame() (or destruction) no delegate is called.
// The owner must not destroy the hand-off from inside one of its delegate calls.
#pragma once

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "sdk/control/ZoCamera.h"
#include "sdk/metalview/ZoPixelBufferPool.h"

class ZoThread;

class ZoPlayChange {
 public:
  // Idle redelivery period, and the longest a pass waits for a picture.
  static constexpr double kIdleWaitSeconds = 0.2;
  static constexpr double kPausedWaitSeconds = 0.05;
  // With no picture yet there is nothing to redeliver: the thread sleeps until a picture, a pause
  // or the stop wakes it. The hour only bounds the wait.
  static constexpr double kNothingHeldWaitSeconds = 3600;
  // How long a picture that found every pooled buffer held waits before it looks again (a newer
  // picture wakes it sooner).
  static constexpr double kNoBufferWaitSeconds = 0.005;

  // initWithFramePlAndCamera / initWithFramePlAndPlayer: the render thread starts at once. A
  // hand-off made for a null player serves a view of its own (its delegate gets a null player).
  static constexpr size_t kCameraWaiting = 2;
  static constexpr size_t kPlayerWaiting = 1;
  explicit ZoPlayChange(ZoCamera* camera);
  explicit ZoPlayChange(ZoPlayer* player);
  // Ends the render thread (waits for it) and frees everything.
  ~ZoPlayChange();
  ZoPlayChange(const ZoPlayChange&) = delete;
  ZoPlayChange& operator=(const ZoPlayChange&) = delete;

  // A decoded picture (YV12 layout, width*height*3/2 bytes). Copied before the call returns; made
  // smaller when the delegates draw it small (see above).
  void setYuvFrame(const uint8_t* picture, int width, int height);
  // The same from the planes of a 4:2:0 picture of even width and height: luma, Cb and Cr, their
  // rows `stride[i]` bytes apart. False, and nothing taken, for odd sizes or missing planes.
  bool setYuvPlanes(const uint8_t* const plane[3], const int stride[3], int width, int height);
  // By how much a picture of that size may be made smaller for views that draw it at `drawn`: the
  // largest of 2, 4 and 8 that divides both sides into even sizes no smaller than `drawn`, else 1.
  static int shrinkFactor(int width, int height, ZoDrawnSize drawn);

  // Replaces the camera delegate list with a copy of `delegates`.
  void setAddDelegate(const std::vector<CameraIOSessionProtocol*>& delegates);
  // Removes `delegate` from the list (when there) and clears the player delegate, whatever it is.
  void setRemDelegate(CameraIOSessionProtocol* delegate);
  // The player delegate.
  void setDelegate(CameraIOSessionProtocol* delegate);
  // true: the render thread redelivers faster (every 0.05 s) and is woken; false: back to normal.
  void SetmtkviewRender(bool pause);
  // Stops the render thread. After it returns no delegate is called (unless called from a
  // delegate, in which case the current delivery finishes first).
  void clearFrame();

  ZoCamera* mcam() const { return mcam_; }
  ZoPlayer* mplay() const { return mplay_; }
  bool isRunningRenderThread() const { return isRunningRenderThread_.load(); }
  // Counters for tests and statistics: pictures handed on (converted and made the current one),
  // delivery passes made, passes that found every pooled buffer held by receivers, pictures let go
  // before they were handed on because newer ones came.
  uint64_t convertedCount() const { return converted_.load(); }
  uint64_t deliveredCount() const { return delivered_.load(); }
  uint64_t starvedCount() const { return starved_.load(); }
  uint64_t droppedCount() const { return dropped_.load(); }

 private:
  // A waiting picture: converted already, or a copy of it for the render thread to convert.
  struct Picture {
    ZoMutablePixelBufferRef converted;
    std::vector<uint8_t> yuv;
    int width = 0;
    int height = 0;
    int decodedWidth = 0;  // as in ZoPixelBuffer
    int decodedHeight = 0;
  };

  ZoPlayChange(ZoCamera* camera, ZoPlayer* player, size_t waiting);
  void start();
  void doMTKRenderProc();
  // One pass: makes the oldest waiting picture the current one (converting it when it is a copy),
  // then delivers the current one. False when the copy found no free buffer and waits for the next
  // pass.
  bool renderPass();
  // Queues a picture: `convert` writes it into a free pooled buffer, or when none is free `copy`
  // writes it in the decoded-picture layout for the render thread to convert later.
  // `decodedWidth` and `decodedHeight`: as in ZoPixelBuffer.
  void hand(int width, int height, int decodedWidth, int decodedHeight,
            const std::function<void(ZoPixelBuffer&)>& convert, const std::function<void(uint8_t*)>& copy);
  // A free buffer of that size from the pool (made anew for a new size), or null; with
  // myRenderLock_ held.
  ZoMutablePixelBufferRef takeBuffer(int width, int height);
  // Queues a 4:2:0 picture of even sides made `factor` times smaller each way, every sample the
  // mean of its block.
  void handSmaller(const uint8_t* const plane[3], const int stride[3], int width, int height, int factor);
  // Finds the size the delegates draw at (render thread).
  void noteDrawnSize(const std::vector<CameraIOSessionProtocol*>& delegates);
  void deliver(const ZoPixelBufferRef& buffer, int width, int height);

  ZoCamera* const mcam_ = nullptr;
  ZoPlayer* const mplay_ = nullptr;
  std::unique_ptr<ZoThread> threadRender_;
  std::atomic<bool> isRunningRenderThread_{false};
  std::atomic<bool> isPauseRender_{false};
  std::atomic<uint64_t> converted_{0};
  std::atomic<uint64_t> delivered_{0};
  std::atomic<uint64_t> starved_{0};
  std::atomic<uint64_t> dropped_{0};
  const size_t maxWaiting_;
  // The size the delegates draw at, as the last delivery found it ({0, 0}: whole pictures).
  ZoSharedDrawnSize drawnSize_;

  std::mutex myRenderLock_;                  // guards the two lists and the pool below
  std::deque<Picture> waiting_;              // oldest first, set by setYuvFrame
  std::vector<std::vector<uint8_t>> spare_;  // picture memory to use again
  std::unique_ptr<ZoPixelBufferPool> pixelBufferPool_;

  // Render thread only.
  ZoPixelBufferRef lastBuffer_;                         // the last converted picture, for redelivery
  std::vector<CameraIOSessionProtocol*> deliveryList_;  // snapshot of the list for one delivery

  std::mutex listLock_;      // guards the two delegate fields
  std::mutex deliveryLock_;  // held by the render thread while it calls delegates
  std::vector<CameraIOSessionProtocol*> cameraIOSessionProtocolArray_;
  CameraIOSessionProtocol* mdelegate_ = nullptr;
};
