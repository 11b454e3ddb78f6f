#include "platform/qt/main_queue.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QTimer>
#include <atomic>
#include <mutex>

#include "platform/dispatch.h"

namespace zo::qt {

namespace {

// Guards the context pointer against a wake-up arriving from a worker thread while the binding is
// being dropped.
std::mutex contextMutex;
QPointer<QObject> boundContext;  // guarded by contextMutex
// Coalesces wake-ups: one drain event in flight at a time is enough, because a drain runs every
// block queued by then.
std::atomic<bool> drainPending{false};

void drainNow() {
  drainPending.store(false);
  {
    // A drain queued just before the binding was dropped runs nothing.
    std::lock_guard lock(contextMutex);
    if (!boundContext) return;
  }
  zo::dispatch::drainMain();
}

void wake() {
  std::lock_guard lock(contextMutex);
  if (!boundContext) return;
  if (drainPending.exchange(true)) return;
  QMetaObject::invokeMethod(boundContext.data(), &drainNow, Qt::QueuedConnection);
}

}  // namespace

void bindMainQueue(QObject* context) {
  {
    std::lock_guard lock(contextMutex);
    boundContext = context;
  }
  zo::dispatch::setMainThread();
  zo::dispatch::setMainWakeup(&wake);
  // Blocks queued before the binding existed get their drain now.
  drainPending.store(true);
  QMetaObject::invokeMethod(context, &drainNow, Qt::QueuedConnection);
}

void unbindMainQueue() {
  zo::dispatch::setMainWakeup(nullptr);
  std::lock_guard lock(contextMutex);
  boundContext = nullptr;
  drainPending.store(false);
}

}  // namespace zo::qt
