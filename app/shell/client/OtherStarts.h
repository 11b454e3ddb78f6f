// A second start of the client over the same data folder does not run a second client: it asks
// the running one to bring its window to the front and ends. The running client listens on a
// local socket named after its data folder; a later start writes "show" and waits for "ok".
#pragma once

#include <QObject>
#include <functional>
#include <memory>
#include <string>

#include "platform/instance_lock.h"

class QLocalServer;

namespace zo::shell {

// The running client's side, for its data folder `folder`: calls `show` on the main thread for each
// later start.
class OtherStarts : public QObject {
 public:
  OtherStarts(const std::string& folder, std::function<void()> show);
  ~OtherStarts() override;
  bool listening() const;

 private:
  QLocalServer* server_;
  std::function<void()> show_;
};

// Takes the data folder `folder` for this start of `program`. Another client holding it: with
// `showRunning` asks it to show its window and sets `*exitCode` to 0 (1 when it does not answer);
// without, sets `*exitCode` to 1. Otherwise leaves `*exitCode` alone and returns the lock, or null
// when the folder cannot be locked (the client then runs without the check). Each case is said on
// standard error.
std::unique_ptr<zo::InstanceLock> takeDataFolder(const std::string& folder, const char* program,
                                                 bool showRunning, int* exitCode);

}  // namespace zo::shell
