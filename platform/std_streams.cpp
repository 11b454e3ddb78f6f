#include "platform/std_streams.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace zo {

bool fillStandardDescriptors() {
  bool filled = true;
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free descriptor is this one: the ones below it are open.
    const int null = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (null < 0) {
      filled = false;
    } else if (null != fd) {  // cannot happen while the lower ones are open; never leak it
      ::dup2(null, fd);
      ::close(null);
    }
  }
  return filled;
}

}  // namespace zo
