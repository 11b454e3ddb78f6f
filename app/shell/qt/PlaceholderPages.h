// Stand-in pages for the parts of the client that come later: each shows its name and answers the
// main window's calls the way the real page will (with nothing to do yet).
#pragma once

#include <QLabel>
#include <QWidget>

#include "app/shell/qt/PageTable.h"

namespace zo::shell {

class PlaceholderPage : public QWidget {
  Q_OBJECT
 public:
  PlaceholderPage(const QString& objectName, const QString& title, QWidget* parent = nullptr);
  QLabel* titleLabel() const { return label_; }
  // A line under the title saying why the page is a stand-in.
  void showReason(const QString& reason);

 private:
  QLabel* label_;
};

class LiveShowPlaceholder : public PlaceholderPage, public LiveShowPage {
  Q_OBJECT
 public:
  explicit LiveShowPlaceholder(QWidget* parent = nullptr);
  void setIsNotInAppLaunchState(bool on) override { notInLaunch = on; }
  void setIsShowingNoticeOfOnekeyAdd(bool on) override { showingNoticeOfOneKeyAdd = on; }
  void setIsOneKeyAdding(bool on) override { oneKeyAdding = on; }
  void setIsNeedToRefrenshViews(bool on) override { needToRefresh = on; }
  void viewRefrenshAllViewByAddingAllDevicesIsInLiveShowVC(bool now) override {
    ++refreshes;
    lastRefreshNow = now;
  }
  void getDatasFirstTime() override { ++reloads; }

  bool notInLaunch = false;
  bool showingNoticeOfOneKeyAdd = false;
  bool oneKeyAdding = false;
  bool needToRefresh = false;
  int refreshes = 0;
  bool lastRefreshNow = false;
  int reloads = 0;
};

class LocalPlayBackPlaceholder : public PlaceholderPage, public LocalPlayBackPage {
  Q_OBJECT
 public:
  explicit LocalPlayBackPlaceholder(QWidget* parent = nullptr);
};

// Remote playback keeps the cameras it stopped in the live view; `searched` stands for that list.
class OnlinePlayBackPlaceholder : public PlaceholderPage, public OnlinePlayBackPage {
  Q_OBJECT
 public:
  explicit OnlinePlayBackPlaceholder(QWidget* parent = nullptr);
  size_t searchedCount() const override { return searched; }
  void stopNowDevicePlayBack() override { ++stops; }
  void startAllDevicesLiveShow() override {
    handedBack += searched;
    searched = 0;
  }
  void setCanRightMouseDown(bool on) override { canRightMouseDown = on; }

  size_t searched = 0;
  size_t handedBack = 0;
  int stops = 0;
  bool canRightMouseDown = true;
};

class SettingPlaceholder : public PlaceholderPage, public SettingPage {
  Q_OBJECT
 public:
  explicit SettingPlaceholder(QWidget* parent = nullptr);
  bool isNeedLiveShowRefrenshData() const override { return needRefresh; }
  void setIsNeedLiveShowRefrenshData(bool on) override { needRefresh = on; }
  bool needRefresh = false;
};

// The stand-ins' makers, one per page of the table.
MadePage makeLiveShowPlaceholder(zo::app::AppServices& services);
MadePage makeLocalPlayBackPlaceholder(zo::app::AppServices& services);
MadePage makeOnlinePlayBackPlaceholder(zo::app::AppServices& services);
MadePage makeSettingPlaceholder(zo::app::AppServices& services);
MadePage makeDevLogsPlaceholder(zo::app::AppServices& services);

}  // namespace zo::shell
