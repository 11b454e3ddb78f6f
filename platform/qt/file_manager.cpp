#include "platform/qt/file_manager.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>
#include <atomic>
#include <cstdio>

namespace zo::qt {

namespace {

constexpr const char* kService = "org.freedesktop.FileManager1";
constexpr const char* kPath = "/org/freedesktop/FileManager1";

QString qtext(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

DesktopFileManager::DesktopFileManager(std::string busAddress, std::function<bool(const QUrl&)> openUrl)
    : busAddress_(std::move(busAddress)), openUrl_(std::move(openUrl)) {}

bool DesktopFileManager::showFile(const std::string& path) {
  QFileInfo info(qtext(path));
  if (path.empty() || !info.exists()) return false;
  if (showItemsOverBus(info.absoluteFilePath().toStdString())) return true;
  // absolutePath() is the parent: for /a/b.txt this opens /a.
  return open(QUrl::fromLocalFile(info.absolutePath()));
}

bool DesktopFileManager::openFolder(const std::string& path) {
  QFileInfo info(qtext(path));
  if (path.empty() || !info.isDir()) return false;
  return open(QUrl::fromLocalFile(info.absoluteFilePath()));
}

bool DesktopFileManager::showItemsOverBus(const std::string& path) {
  if (busAddress_.empty()) return showItemsOn(QDBusConnection::sessionBus(), path);
  // A bus of its own (tests): a connection for this call only.
  static std::atomic<int> made{0};
  // Qt keeps connections by name, so each call takes a fresh one from the counter; the disconnect
  // below removes it from Qt's list again.
  const QString name = QStringLiteral("zo-file-manager-%1").arg(made++);
  bool shown = showItemsOn(QDBusConnection::connectToBus(qtext(busAddress_), name), path);
  QDBusConnection::disconnectFromBus(name);
  return shown;
}

bool DesktopFileManager::showItemsOn(const QDBusConnection& bus, const std::string& path) {
  if (!bus.isConnected() || !bus.interface()) return false;
  // A service that has no owner on the bus at this moment counts as absent, even if the bus could
  // start it on demand.
  if (!bus.interface()->isServiceRegistered(kService).value()) return false;
  QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kService, "ShowItems");
  call << QStringList{QUrl::fromLocalFile(qtext(path)).toString()} << QString();
  // Blocks the calling thread until the answer or the timeout; a timeout comes back as an error
  // message and so leads to the folder fallback.
  QDBusMessage reply = bus.call(call, QDBus::Block, kReplyTimeoutMs);
  if (reply.type() == QDBusMessage::ReplyMessage) return true;
  std::fprintf(stderr, "file manager: ShowItems failed (%s); opening the folder instead\n",
               reply.errorMessage().toUtf8().constData());
  return false;
}

bool DesktopFileManager::open(const QUrl& url) {
  return openUrl_ ? openUrl_(url) : QDesktopServices::openUrl(url);
}

namespace {
FileManager* standIn = nullptr;
}

FileManager& fileManager() {
  static DesktopFileManager desktop;
  return standIn ? *standIn : desktop;
}

void setFileManager(FileManager* manager) { standIn = manager; }

}  // namespace zo::qt
