// The standard descriptors a process was started without are filled with /dev/null, and the ones it
// has are left alone. Each case runs in a child process of its own, whose descriptors it may close.
#include "platform/std_streams.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

namespace {

bool isDevNull(int fd) {
  struct stat s {};
  return ::fstat(fd, &s) == 0 && S_ISCHR(s.st_mode) && major(s.st_rdev) == 1 && minor(s.st_rdev) == 3;
}

// Runs in the child: closes the descriptors of `closed` ("0", "12", ...), fills them, and says in
// its exit code what it found: 0 all as expected, else the number of the first wrong check.
int childCase(const std::string& closed) {
  for (char c : closed) ::close(c - '0');
  if (!zo::fillStandardDescriptors()) return 10;
  for (int fd = 0; fd <= 2; ++fd) {
    const bool wasClosed = closed.find(char('0' + fd)) != std::string::npos;
    if (wasClosed && !isDevNull(fd)) return 20 + fd;
    if (!wasClosed && fd == 1 && isDevNull(fd)) return 30;  // the pipe stays where it was
  }
  // The next file opened is not a standard descriptor.
  const int next = ::open("/dev/zero", O_RDONLY);
  if (next < 3) return 40;
  return 0;
}

TEST(StdStreams, ClosedStandardDescriptorsAreFilledAndOpenOnesKept) {
  for (const char* closed : {"", "0", "1", "2", "12", "012"}) {
    SCOPED_TRACE(std::string("closed: ") + closed);
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // Standard output is a pipe, so that "kept" is told from /dev/null.
      ::dup2(pipeFds[1], 1);
      ::close(pipeFds[0]);
      ::close(pipeFds[1]);
      ::_exit(childCase(closed));
    }
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }
}

}  // namespace
