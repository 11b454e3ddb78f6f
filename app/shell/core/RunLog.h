// The run log: while switched on, everything the process writes to standard output and standard
// error goes into "<Downloads>/<Name>CacheLogToDoc/<Name>_Log_<yyyyMMddHHmmss>.txt", a new file
// every hour. The settings' version page switches it on, the run-log page chooses what the SDK logs
// and switches it off again.
//
// A file that already exists under the new name (the clock was set back) is appended to, never
// removed; names are UTF-8, so a display name outside ASCII works. After the switch-off the
// standard streams write where they wrote before the capture began.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/core/Ports.h"
#include "app/shell/core/Scheduler.h"
#include "platform/clock.h"

namespace zo::shell {

// What the run log captures; also the SDK's log switches that go with it.
enum class LogDocType : int { Off = 0, All = 1, Errors = 2 };

using zo::app::SdkLogSwitches;

class RunLog {
 public:
  static constexpr int64_t kRotationMs = 3600 * 1000;  // one file per hour

  struct Options {
    std::string downloadsFolder;  // the user's Downloads folder
    std::string displayName;      // names the folder and the files
    std::vector<int> fds{1, 2};   // the descriptors captured (standard output and error)
  };

  RunLog(Scheduler& scheduler, const zo::clock::Source& clock, SdkLogSwitches& sdk, Options options);
  ~RunLog();
  RunLog(const RunLog&) = delete;
  RunLog& operator=(const RunLog&) = delete;

  // --- The application delegate's run-log state and operations ---
  bool isOpenLogToDoc() const { return isOpenLogToDoc_; }
  void setIsOpenLogToDoc(bool open) { isOpenLogToDoc_ = open; }
  LogDocType inLogDocType() const { return type_; }
  void setInLogDocType(LogDocType type) { type_ = type; }

  // Starts a capture or rotates it to a new file; nothing while the type is Off.
  void redirectNSlogToDocumentFolder();
  void setUpOneInputLogTimer();
  void deleteTheInputLogTimer();
  // Ends the capture; the streams write where they wrote before it began.
  void stopTheTaskNSlogToDocumentFolder();

  // --- What the settings pages do with it ---
  // The version page's long press. Returns true when the run log was off, i.e. when the page shows
  // the notice "日志已打开".
  bool openFromVersionPage();
  // The run-log page's type choice (All or Errors): the SDK switches change, the file stays.
  void chooseType(LogDocType type);
  // The run-log page's switch.
  void switchOff();

  // --- Observers ---
  bool capturing() const { return !saved_.empty(); }
  bool hasTimer() const { return timer_ != 0; }
  const std::string& currentPath() const { return currentPath_; }
  std::string folderPath() const;

  // "<displayName>CacheLogToDoc" under `downloads`.
  static std::string folderPathFor(const std::string& downloads, const std::string& displayName);
  // "<displayName>_Log_<yyyyMMddHHmmss>.txt" with the local time of `wallMs`.
  static std::string fileNameFor(const std::string& displayName, int64_t wallMs);

 private:
  void applySwitches(LogDocType type);
  bool openCapture(const std::string& path);
  void endCapture();

  Scheduler& scheduler_;
  const zo::clock::Source& clock_;
  SdkLogSwitches& sdk_;
  Options options_;
  bool isOpenLogToDoc_ = false;
  LogDocType type_ = LogDocType::Off;
  TimerId timer_ = 0;
  std::string currentPath_;
  std::vector<int> saved_;  // duplicates of options_.fds from before the capture; empty when none
};

}  // namespace zo::shell
