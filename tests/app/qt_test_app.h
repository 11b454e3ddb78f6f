// The one QApplication of a Qt test process: made on first use, with the options of that first
// call, and kept until the process ends (Qt allows one per process, and widgets outlive tests).
#pragma once

#include <QApplication>
#include <QCoreApplication>

#include "platform/qt/main_queue.h"

namespace zo::test {

struct QtTestAppOptions {
  const char* platform =
      nullptr;                   // QT_QPA_PLATFORM for this process, e.g. "xcb"; none keeps the environment's
  bool shareGlContexts = false;  // GL widgets share one set of objects
  bool bindMainQueue = false;    // the main dispatch queue runs on Qt's event loop
};

inline QApplication& qtTestApp(const QtTestAppOptions& options = {}) {
  static int argc = 1;
  static char name[] = "zo-qt-test";
  static char* argv[] = {name, nullptr};
  static QApplication* app = [&] {
    if (options.platform) qputenv("QT_QPA_PLATFORM", options.platform);
    if (options.shareGlContexts) QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    auto* made = new QApplication(argc, argv);
    if (options.bindMainQueue) zo::qt::bindMainQueue(made);
    return made;
  }();
  return *app;
}

}  // namespace zo::test
