/*
 * Asks the screensaver service to hold off blanking and keeps the cookie it returns. take() checks
 * the environment, the connection, the service and the reply in turn, and stops at the first that
 * fails; release() hands the cookie back. A nonzero cookie_ is the only mark that the inhibition
 * is held.
 */
#include "platform/qt/display_awake.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusReply>
#include <cstdio>

namespace zo::qt {

namespace {
constexpr const char* kService = "org.freedesktop.ScreenSaver";
constexpr const char* kPath = "/org/freedesktop/ScreenSaver";
constexpr const char* kInterface = "org.freedesktop.ScreenSaver";
}  // namespace

const char* toString(DisplayAwake::Result result) {
  switch (result) {
    case DisplayAwake::Result::Inhibited:
      return "inhibited";
    case DisplayAwake::Result::NoSessionBus:
      return "no session bus";
    case DisplayAwake::Result::ServiceMissing:
      return "no screensaver service";
    case DisplayAwake::Result::Refused:
      return "refused";
  }
  return "?";
}

DisplayAwake::Result DisplayAwake::take(const std::string& application, const std::string& reason) {
  // Asking again while held would overwrite the first cookie, and release() could then no longer
  // lift that inhibition.
  if (cookie_ != 0) return last_ = Result::Inhibited;
  // Without DBUS_SESSION_BUS_ADDRESS Qt would try to autolaunch a bus; do not.
  if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) {
    last_ = Result::NoSessionBus;
  } else {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
      last_ = Result::NoSessionBus;
    } else if (!bus.interface() || !bus.interface()->isServiceRegistered(kService).value()) {
      last_ = Result::ServiceMissing;
    } else {
      QDBusInterface screenSaver(kService, kPath, kInterface, bus);
      QDBusReply<uint32_t> reply = screenSaver.call(
          QStringLiteral("Inhibit"), QString::fromStdString(application), QString::fromStdString(reason));
      // A valid reply with cookie 0 counts as refused, because 0 stands for "not held" here.
      if (reply.isValid() && reply.value() != 0) {
        cookie_ = reply.value();
        last_ = Result::Inhibited;
      } else {
        last_ = Result::Refused;
      }
    }
  }
  std::fprintf(stderr, "display-awake: %s\n", toString(last_));
  return last_;
}

void DisplayAwake::release() {
  if (cookie_ == 0) return;
  QDBusInterface screenSaver(kService, kPath, kInterface, QDBusConnection::sessionBus());
  // The reply is not looked at: the cookie is forgotten either way, and a later take() asks
  // afresh. last_ still tells how the last take() ended.
  screenSaver.call(QStringLiteral("UnInhibit"), cookie_);
  cookie_ = 0;
}

}  // namespace zo::qt
