// The run-log switch as the version and run-log pages work it: the version page's long press
// switches capture on (notice "日志已打开", or "日志打开失败!" when the capture cannot start, and
// then the switch stays off), the run-log page chooses all or error logs and switches capture off
// ("日志已关闭"). After switching, the settings shell is called back to rebuild its menu. Main
// thread only.
#pragma once

#include <functional>

#include "app/core/Notices.h"
#include "app/core/Ports.h"

namespace zo::settings {

inline constexpr int64_t kLogPressMs = 5000;  // the version page's long press

class RunLogSwitching {
 public:
  RunLogSwitching(zo::app::RunLogControl* runLog, zo::app::Notices* notices, const void* noticeOwner)
      : runLog_(runLog), notices_(notices), owner_(noticeOwner) {}

  // The version page's 5-s press; `openLogBlock` runs when capture began.
  void checkIsOpenLogAndGoToStartLog(const std::function<void()>& openLogBlock);
  // The run-log page's switch: every click switches off; then `closeLogBlock`.
  void clickTheLogSwitch(const std::function<void()>& closeLogBlock);
  // The run-log page's radio buttons.
  void chooseAllLogs(bool all);
  // Whether the run-log page shows "全部日志" on.
  bool allLogsOn() const { return runLog_ && runLog_->type() == 1; }

 private:
  void notice(const char* message);
  zo::app::RunLogControl* runLog_;
  zo::app::Notices* notices_;
  const void* owner_;
};

}  // namespace zo::settings
