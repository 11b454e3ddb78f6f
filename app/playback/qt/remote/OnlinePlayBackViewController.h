// The remote playback page: on the left the recording list over the search bar (device, day,
// start and end time, type), a collapse button, and on the right the video pane over the control
// bar. Every action goes to the page's controller (search, list and playback) or to the download
// dialog's; the page shows what they tell it. The list's right-click menu and the download button
// open the download dialog of the selected recording.
#pragma once

#include <QComboBox>
#include <QDateEdit>
#include <QJsonObject>
#include <QPushButton>
#include <QTableWidget>
#include <QTimeEdit>
#include <QWidget>
#include <memory>

#include "app/core/AppServices.h"
#include "app/playback/core/ControlBarModel.h"
#include "app/playback/core/SearchBarModel.h"
#include "app/playback/core/remote/AppRemoteCamera.h"
#include "app/playback/core/remote/RemotePlaybackController.h"
#include "app/shell/core/Pages.h"
#include "app/shell/qt/PageTable.h"
#include "app/shell/qt/ShotSource.h"

namespace zo::playback {
class ControlBarView;
}

namespace zo::remote {

class OnlinePlayBackShowImageView;
class DownloadWindowController;
class DownloadController;

class OnlinePlayBackViewController : public QWidget,
                                     public zo::shell::OnlinePlayBackPage,
                                     public RemotePlaybackView,
                                     public zo::shell::ShotSource {
  Q_OBJECT
 public:
  explicit OnlinePlayBackViewController(zo::app::AppServices& services, QWidget* parent = nullptr);
  ~OnlinePlayBackViewController() override;

  RemotePlaybackController& controller() { return *controller_; }
  DownloadWindowController* downloadDialog() const { return dialog_; }
  // The last snapshot written (empty before).
  const std::string& lastSnapshot() const { return lastSnapshot_; }

  // --- OnlinePlayBackPage (the main window) ---
  size_t searchedCount() const override { return controller_->searchedCount(); }
  void setAllCameraIfIsOnLinePlayingBack() override { controller_->setAllCameraIfIsOnLinePlayingBack(); }
  void stopNowDevicePlayBack() override { controller_->stopNowDevicePlayBack(); }
  void startAllDevicesLiveShow() override { controller_->startAllDevicesLiveShow(); }
  void setCanRightMouseDown(bool on) override { controller_->setCanRightMouseDown(on); }
  void pauseLocalPlayForIntoBackGround() override { controller_->pauseForBackground(); }
  void resumePlayLocalPlayForBecomeActive() override { controller_->resumeForActive(); }

  // --- RemotePlaybackView (the controller) ---
  void showRows(const std::vector<std::string>& rows) override;
  void setSearchEnabled(bool on) override;
  void showBusy(const std::string& text) override;
  void hideBusy() override;
  void notice(const std::string& text) override;
  void longNotice(const std::string& text) override;
  void bindPane(const std::string& uid) override;
  void setPaneVisible(bool on) override;
  void setPaneNotice(const std::string& text) override;
  void setReadout(const std::string& text) override;
  void setProgress(double percent) override;
  void setPauseImage(bool on) override;
  void setPauseButtonBlocked(bool on) override;
  void setOpening(bool on) override;
  bool isProgressSliderMoving() const override;
  bool isSoundOffSelected() const override;
  void setSoundOffSelected(bool off) override;

  // --- ShotSource ---
  QString shotSectionName() const override { return "remote"; }
  QJsonObject shotSection() const override;

  // The snapshot of the playing recording (the bar's snapshot button).
  void takePhoto();
  // The download dialog of the selected recording (the list's menu and the download button).
  void openDownload();

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void buildLeft();
  void buildRight();
  void loadDevices();
  void showSearchBar();
  void onBarButton(int index, bool flag);
  void onSlider(int slider, double value);
  void openListMenu(const QPoint& at);
  void toggleLeft();
  static QJsonObject downloadSection(const DownloadController& download);

  zo::app::AppServices& services_;
  std::unique_ptr<AppRemoteCameraSets> sets_;
  std::unique_ptr<zo::playback::SearchBarModel> searchBar_;
  std::unique_ptr<zo::playback::ControlBarModel> bar_;
  std::unique_ptr<RemotePlaybackController> controller_;

  QWidget* left_ = nullptr;
  QTableWidget* table_ = nullptr;
  QComboBox* devices_ = nullptr;
  QComboBox* types_ = nullptr;
  QDateEdit* day_ = nullptr;
  QTimeEdit* start_ = nullptr;
  QTimeEdit* end_ = nullptr;
  QPushButton* search_ = nullptr;
  QPushButton* download_ = nullptr;
  QPushButton* collapse_ = nullptr;
  OnlinePlayBackShowImageView* pane_ = nullptr;
  zo::playback::ControlBarView* barView_ = nullptr;
  DownloadWindowController* dialog_ = nullptr;

  std::string lastNotice_, busyText_, lastSnapshot_;
  QJsonObject lastDownload_;  // the last closed dialog's download
  bool shown_ = false;
};

// The page table's maker.
zo::shell::MadePage makeOnlinePlayBackPage(zo::app::AppServices& services);

}  // namespace zo::remote
