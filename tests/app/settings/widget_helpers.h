// What the settings pages' widget tests share: UTF-8 literals as QString, and letting posted work
// and deleteLater() run.
#pragma once

#include <QCoreApplication>
#include <QString>

namespace zo::settings::testing {

inline QString qs(const char* s) { return QString::fromUtf8(s); }

inline void settle() {
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace zo::settings::testing
