// One running client per data folder. Two clients over one database and one defaults file would
// each save the defaults they loaded at start over the other's changes, and each keep a device
// list the other no longer matches; on the desktop a second start is usually a click meant to bring
// the running window back. The lock is an flock on a file in the folder: the kernel drops it when
// the holder ends, however it ends, so a crashed client never leaves a stale lock behind.
#pragma once

#include <memory>
#include <string>

namespace zo {

class InstanceLock {
 public:
  enum class Result { Held, Busy, Failed };

  // Takes the lock of `folder` (made when missing) without waiting. Held: the returned lock keeps
  // it until destroyed. Busy: another process (or another lock of this one) holds it. Failed: the
  // folder or its lock file cannot be made or locked; `why` says what failed.
  static std::unique_ptr<InstanceLock> acquire(const std::string& folder, Result* result,
                                               std::string* why = nullptr);
  ~InstanceLock();
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;

  // The lock file's name in the folder.
  static constexpr const char* kFileName = "mirvane.lock";

 private:
  explicit InstanceLock(int fd) : fd_(fd) {}
  int fd_ = -1;
};

}  // namespace zo
