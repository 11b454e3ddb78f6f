// Runs a parsed script against the running client, one step at a time, each after the work the
// previous step posted has run. Steps are driven by the event loop, so they keep running inside
// nested loops (a context menu's QMenu::exec, a modal dialog).
#pragma once

#include <QElapsedTimer>
#include <QJsonObject>
#include <QObject>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <string>
#include <vector>

#include "tools/zo-drive/StepParser.h"

class QWidget;

namespace zo::shell {
class ShellApp;
}

namespace zo::drive {

// Exit codes besides the client's own.
inline constexpr int kExitNoTarget = 3;  // a missing, hidden or disabled target, or a refused step
inline constexpr int kExitTimeout = 4;   // a step past its limit (a shot is written first)

// Reads a camera's connect state by UID; false when there is no such camera.
using StateReader = std::function<bool(const std::string& uid, int* state)>;

class Runner : public QObject {
 public:
  Runner(zo::shell::ShellApp& shell, std::vector<Step> steps, double stepTimeoutSeconds, StateReader states);

  // Starts once the normal window shows (after the splash).
  void start();
  // Every step has run (the client goes on until it is closed).
  bool finished() const { return current_ == nullptr && index_ >= steps_.size(); }

 private:
  void next();
  void run(const Step& s);
  void done();  // the step is complete: the next one runs after the work it posted
  [[noreturn]] void fail(int code, const QString& why);
  QWidget* target(const std::string& name, bool needEnabled = true);
  QWidget* currentPage() const;
  void poll(std::function<bool()> finished, double seconds, const QString& what);
  void collectNotices();
  void clickPage(const std::string& path);
  // Clicks each of the settings path's ITEM and PAGE in turn, then ends the step.
  void openSubPages(QStringList parts);

  zo::shell::ShellApp& shell_;
  QWidget* window_;
  std::vector<Step> steps_;
  size_t index_ = 0;
  const Step* current_ = nullptr;
  double stepTimeout_;
  StateReader states_;
  QTimer watchdog_;
  QElapsedTimer stepClock_;  // since the current step began
  QStringList notices_;
  QStringList pendingSubPages_;  // settings/ITEM/PAGE waiting for the login the page step opened
  int generation_ = 0;           // bumped per step so stale timers do nothing
};

}  // namespace zo::drive
