/*
 * Passes a camera's decoded pictures to whichever pane slot is set, for as long as the tap lives.
 * Constructor and destructor bracket the registration, and the mutex lets the slot be changed
 * while pictures arrive.
 */
#include "app/liveview/qt/LiveVideoTap.h"

#include "app/model/MyDefCamera.h"

namespace zo::liveview {

LiveVideoTap::LiveVideoTap(std::shared_ptr<MyDefCamera> camera) : camera_(std::move(camera)) {
  // The render hand-off first, then the tap: the hand-off is given the delegate list.
  camera_->SetEnable2CVPBR();
  camera_->registerIOSessionDelegate(this);
}

LiveVideoTap::~LiveVideoTap() { camera_->unregisterIOSessionDelegate(this); }

void LiveVideoTap::sendTo(std::shared_ptr<zo::core::ZoPaneSlot> slot) {
  std::lock_guard lock(mutex_);
  slot_ = std::move(slot);
}

bool LiveVideoTap::sendsTo(const zo::core::ZoPaneSlot* slot) const {
  std::lock_guard lock(mutex_);
  return slot_.get() == slot;
}

void LiveVideoTap::CallBackVideo(ZoCamera*, const ZoPixelBufferRef& buffer, int, int) {
  std::shared_ptr<zo::core::ZoPaneSlot> slot;
  {
    std::lock_guard lock(mutex_);
    slot = slot_;
  }
  // Offered outside the lock: the local copy keeps the slot alive, but a picture already under way
  // may still reach the old slot after sendTo() returns.
  if (slot) slot->offer(buffer);
}

ZoDrawnSize LiveVideoTap::CallBackVideoDrawnSize(ZoCamera*) {
  std::lock_guard lock(mutex_);
  return slot_ ? slot_->drawnSize() : ZoDrawnSize{};
}

}  // namespace zo::liveview
