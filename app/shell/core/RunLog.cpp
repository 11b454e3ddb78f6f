/*
 * Sends the process's output descriptors into a time-stamped file and moves on to a new file every
 * hour. A start sets the SDK's switches, makes the folder, opens the file and lays it over the
 * descriptors; its timer then runs the same start again, which is all that rotation is. The
 * duplicates taken at the first opening are the shared state: while they are held a capture is
 * running, and ending it puts them back. The type must be set before a start, because Off makes it
 * return at once.
 */
#include "app/shell/core/RunLog.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>

#include "platform/clock.h"
#include "platform/folders.h"

namespace zo::shell {

RunLog::RunLog(Scheduler& scheduler, const zo::clock::Source& clock, SdkLogSwitches& sdk, Options options)
    : scheduler_(scheduler), clock_(clock), sdk_(sdk), options_(std::move(options)) {}

// The timer's callback holds a bare this, so it is cancelled before the members go; then the
// streams get their old targets back.
RunLog::~RunLog() {
  deleteTheInputLogTimer();
  endCapture();
}

std::string RunLog::folderPathFor(const std::string& downloads, const std::string& displayName) {
  std::string folder = downloads;
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder + displayName + "CacheLogToDoc";
}

std::string RunLog::fileNameFor(const std::string& displayName, int64_t wallMs) {
  std::time_t seconds = static_cast<std::time_t>(wallMs / 1000);
  // Division rounds toward zero, so a time before the epoch is moved down a second: -1500 ms gives
  // -1, then -2.
  if (wallMs < 0 && wallMs % 1000 != 0) --seconds;
  std::tm local{};
  zo::clock::localTime(seconds, local);
  char stamp[80];
  std::snprintf(stamp, sizeof stamp, "%04d%02d%02d%02d%02d%02d", local.tm_year + 1900, local.tm_mon + 1,
                local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
  return displayName + "_Log_" + stamp + ".txt";
}

std::string RunLog::folderPath() const {
  return folderPathFor(options_.downloadsFolder, options_.displayName);
}

void RunLog::applySwitches(LogDocType type) {
  switch (type) {
    case LogDocType::Off:
      sdk_.setDebugFlags(false, false, 0);
      break;
    case LogDocType::All:
      sdk_.setDebugFlags(true, true, 0);
      break;
    case LogDocType::Errors:
      sdk_.setDebugFlags(true, true, 1);
      break;
  }
}

void RunLog::redirectNSlogToDocumentFolder() {
  if (type_ == LogDocType::Off) return;
  applySwitches(type_);
  sdk_.classLog("LogToDoc begin_NSlogToDocumentFolder", 1);

  std::string folder = folderPath();
  // The log holds whatever the process prints: only its owner may read it. A failure shows as a
  // capture that does not open.
  if (zo::folders::makePath(folder)) ::chmod(folder.c_str(), 0700);
  std::string path = folder + "/" + fileNameFor(options_.displayName, clock_.wallMs());
  // An existing file of that name (the clock went back) is continued, never removed.
  openCapture(path);

  // The timer is replaced on every pass, also after a failed opening, so the next file is tried
  // one period later.
  deleteTheInputLogTimer();
  setUpOneInputLogTimer();
}

bool RunLog::openCapture(const std::string& path) {
  std::fflush(stdout);
  std::fflush(stderr);
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  // Nothing has been redirected yet: a failed rotation leaves the streams on the previous file.
  if (fd < 0) return false;
  // Only the first opening takes duplicates. On a rotation the targets already lead to the log,
  // and copying them would lose the original streams.
  if (saved_.empty()) {
    for (int target : options_.fds) {
      int copy = ::fcntl(target, F_DUPFD_CLOEXEC, 3);
      saved_.push_back(copy);  // -1 when the target was closed; it is then closed again at the end
    }
  }
  for (int target : options_.fds) ::dup2(fd, target);
  ::close(fd);
  currentPath_ = path;
  return true;
}

void RunLog::endCapture() {
  if (saved_.empty()) return;
  std::fflush(stdout);
  std::fflush(stderr);
  for (size_t i = 0; i < options_.fds.size() && i < saved_.size(); ++i) {
    if (saved_[i] >= 0) {
      ::dup2(saved_[i], options_.fds[i]);
      ::close(saved_[i]);
    } else {
      ::close(options_.fds[i]);
    }
  }
  saved_.clear();
  currentPath_.clear();
}

void RunLog::setUpOneInputLogTimer() {
  timer_ = scheduler_.every(kRotationMs, false, [this] { redirectNSlogToDocumentFolder(); });
}

void RunLog::deleteTheInputLogTimer() {
  if (timer_ == 0) return;
  scheduler_.cancel(timer_);
  timer_ = 0;
}

void RunLog::stopTheTaskNSlogToDocumentFolder() {
  sdk_.classLog("LogToDoc stopTheTaskNSlogToDocumentFolder", 1);
  applySwitches(LogDocType::Off);
  type_ = LogDocType::Off;
  deleteTheInputLogTimer();
  endCapture();
}

bool RunLog::openFromVersionPage() {
  bool wasOpen = isOpenLogToDoc_;
  isOpenLogToDoc_ = true;
  if (wasOpen) return false;
  if (type_ == LogDocType::Off) {
    type_ = LogDocType::All;
    redirectNSlogToDocumentFolder();
  }
  return true;
}

// Off is ignored: storing it would leave the capture running with a type that makes the next
// rotation return early.
void RunLog::chooseType(LogDocType type) {
  if (type == LogDocType::Off) return;
  applySwitches(type);
  type_ = type;
}

void RunLog::switchOff() {
  isOpenLogToDoc_ = false;
  stopTheTaskNSlogToDocumentFolder();
}

}  // namespace zo::shell
