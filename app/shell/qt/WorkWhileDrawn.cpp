#include "app/shell/qt/WorkWhileDrawn.h"

#include <QEventLoop>
#include <QMetaObject>
#include <thread>

namespace zo::shell {

void workWhileDrawn(const std::function<void()>& work) {
  QEventLoop loop;
  std::thread worker([&work, &loop] {
    work();
    // Queued: it ends the loop even when the loop has not started yet.
    QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
  });
  loop.exec(QEventLoop::ExcludeUserInputEvents);
  worker.join();
}

}  // namespace zo::shell
