/*
 * Passes the pages' log actions to the run-log control, shows the matching notice and calls the
 * given block; without a control nothing happens.
 */
#include "app/settings/core/RunLogSwitching.h"

#include "app/settings/core/SettingTexts.h"

namespace zo::settings {

void RunLogSwitching::notice(const char* message) {
  if (notices_) notices_->showFor(owner_, 1.0, true, message);
}

void RunLogSwitching::checkIsOpenLogAndGoToStartLog(const std::function<void()>& openLogBlock) {
  if (!runLog_) return;
  switch (runLog_->openFromVersionPage()) {
    case zo::app::RunLogControl::OpenResult::AlreadyOn:
      // No notice and no block, so a repeated press leaves the menu alone.
      return;
    case zo::app::RunLogControl::OpenResult::Failed:
      notice(text::kLogOpenFailed);
      return;
    case zo::app::RunLogControl::OpenResult::Opened:
      notice(text::kLogOpened);
      if (openLogBlock) openLogBlock();
      return;
  }
}

void RunLogSwitching::clickTheLogSwitch(const std::function<void()>& closeLogBlock) {
  if (!runLog_) return;
  notice(text::kLogClosed);
  runLog_->switchOff();
  // After switchOff(), because SettingShell::closeLogBlock() returns early while the log is still
  // on.
  if (closeLogBlock) closeLogBlock();
}

void RunLogSwitching::chooseAllLogs(bool all) {
  if (runLog_) runLog_->chooseType(all ? 1 : 2);
}

}  // namespace zo::settings
