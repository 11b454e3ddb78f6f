// The version page "版本信息": the display name, the client's version and the SDK's version. A
// press of kLogPressMs on the display name switches the run log on.
//
// The run-log page "运行日志" (listed while the run log is on): the switch that turns it off, the
// choice of all or error logs, and the log folder with its folder menu. Both pages build their
// controls when they come on show and drop them when they leave.
#pragma once

#include <QCheckBox>
#include <QLabel>
#include <QPointer>
#include <QRadioButton>
#include <QTimer>
#include <QWidget>

#include "app/settings/core/RunLogSwitching.h"
#include "app/settings/core/SubPage.h"
#include "app/settings/qt/FolderMenu.h"
#include "app/settings/qt/SettingPages.h"

namespace zo::settings {

class VersionViewController : public QWidget, public SubPage {
  Q_OBJECT
 public:
  explicit VersionViewController(const SettingContext& context, QWidget* parent = nullptr);
  ~VersionViewController() override;
  void activate() override;
  void deactivate() override;
  // How long the press on the display name lasts (tests shorten it).
  void setPressMs(int ms) { pressMs_ = ms; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  SettingContext context_;
  RunLogSwitching switching_;
  QTimer press_;
  int pressMs_ = int(kLogPressMs);
  QPointer<QLabel> title_;
};

class RunLogViewController : public QWidget, public SubPage {
  Q_OBJECT
 public:
  explicit RunLogViewController(const SettingContext& context, QWidget* parent = nullptr);
  ~RunLogViewController() override;
  void activate() override;
  void deactivate() override;
  FolderMenu& folderMenu() { return folderMenu_; }

 private:
  SettingContext context_;
  RunLogSwitching switching_;
  FolderMenu folderMenu_;
};

}  // namespace zo::settings
