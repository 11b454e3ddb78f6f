/*
 * Ties an flock on a file in the data folder to the lifetime of one object. Each way out of
 * acquire() sets `result` if given, and `why` is written on failure only.
 */
#include "platform/instance_lock.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstring>

#include "platform/folders.h"

namespace zo {

std::unique_ptr<InstanceLock> InstanceLock::acquire(const std::string& folder, Result* result,
                                                    std::string* why) {
  auto fail = [&](Result r, const std::string& text) -> std::unique_ptr<InstanceLock> {
    if (result) *result = r;
    if (why) *why = text;
    return nullptr;
  };
  if (!folders::makePath(folder)) return fail(Result::Failed, "cannot make " + folder);
  const std::string path = folder + "/" + kFileName;
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return fail(Result::Failed, "cannot open " + path + ": " + std::strerror(errno));
  int rc;
  // Only an interrupted call is repeated; a lock held elsewhere gives EWOULDBLOCK and ends the
  // loop at once.
  do rc = ::flock(fd, LOCK_EX | LOCK_NB);
  while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    // Saved first, since close() may change errno before it is tested and put into the message.
    const int error = errno;
    ::close(fd);
    if (error == EWOULDBLOCK) return fail(Result::Busy, path + " is held by another client");
    return fail(Result::Failed, "cannot lock " + path + ": " + std::strerror(error));
  }
  if (result) *result = Result::Held;
  return std::unique_ptr<InstanceLock>(new InstanceLock(fd));
}

InstanceLock::~InstanceLock() {
  if (fd_ >= 0) ::close(fd_);  // closing the only descriptor drops the lock
}

}  // namespace zo
