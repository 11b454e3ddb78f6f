#include "app/shell/client/OtherStarts.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>
#include <cstdio>

namespace zo::shell {

namespace {
constexpr char kShow[] = "show\n";
constexpr char kShown[] = "ok\n";

// The local socket's name for the data folder `folder` (the same for every start over it).
QString serverNameOf(const std::string& folder) {
  // A hash keeps the socket's path short (a Unix socket's path holds at most 107 bytes) whatever
  // the folder's length; the folder itself is per user.
  const QByteArray digest =
      QCryptographicHash::hash(QByteArray::fromStdString(folder), QCryptographicHash::Sha256);
  return "mirvane-" + QString::fromLatin1(digest.toHex().left(24));
}

// A later start's side: true once the running client has answered that it showed its window.
// A client that is still starting may not listen yet, so refused connections are tried again
// until `timeoutMs`.
bool askRunningClientToShow(const QString& serverName, int timeoutMs) {
  QDeadlineTimer deadline(timeoutMs);
  while (!deadline.hasExpired()) {
    QLocalSocket socket;
    socket.connectToServer(serverName);
    if (!socket.waitForConnected(int(deadline.remainingTime()))) {
      QThread::msleep(100);  // still starting: not listening yet
      continue;
    }
    socket.write(kShow);
    if (!socket.waitForBytesWritten(int(deadline.remainingTime()))) return false;
    QByteArray answer;
    while (!answer.contains('\n') && socket.waitForReadyRead(int(deadline.remainingTime())))
      answer += socket.readAll();
    return answer == kShown;
  }
  return false;
}

}  // namespace

OtherStarts::OtherStarts(const std::string& folder, std::function<void()> show)
    : server_(new QLocalServer(this)), show_(std::move(show)) {
  const QString serverName = serverNameOf(folder);
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  // Only the holder of the data folder's lock gets here: a socket file left by a client that
  // crashed is stale.
  QLocalServer::removeServer(serverName);
  if (!server_->listen(serverName)) return;
  connect(server_, &QLocalServer::newConnection, this, [this] {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
      connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
      connect(socket, &QLocalSocket::readyRead, socket, [this, socket] {
        if (!socket->canReadLine()) {
          if (socket->bytesAvailable() > 64) socket->abort();  // not one of ours
          return;
        }
        if (socket->readLine(64) == kShow) {
          if (show_) show_();
          socket->write(kShown);
        }
        socket->disconnectFromServer();
      });
    }
  });
}

OtherStarts::~OtherStarts() = default;

bool OtherStarts::listening() const { return server_->isListening(); }

std::unique_ptr<zo::InstanceLock> takeDataFolder(const std::string& folder, const char* program,
                                                 bool showRunning, int* exitCode) {
  zo::InstanceLock::Result result = zo::InstanceLock::Result::Failed;
  std::string why;
  std::unique_ptr<zo::InstanceLock> lock = zo::InstanceLock::acquire(folder, &result, &why);
  if (result == zo::InstanceLock::Result::Failed) {
    std::fprintf(stderr, "%s: %s; starting without the one-client check\n", program, why.c_str());
  } else if (result == zo::InstanceLock::Result::Busy) {
    if (!showRunning) {
      std::fprintf(stderr, "%s: the client is already running over %s; this needs one of its own\n", program,
                   folder.c_str());
      *exitCode = 1;
    } else if (askRunningClientToShow(serverNameOf(folder), 5000)) {
      std::fprintf(stderr, "%s: the client is already running over %s; its window was brought to the front\n",
                   program, folder.c_str());
      *exitCode = 0;
    } else {
      std::fprintf(stderr, "%s: the client is already running over %s and does not answer\n", program,
                   folder.c_str());
      *exitCode = 1;
    }
  }
  return lock;
}

}  // namespace zo::shell
