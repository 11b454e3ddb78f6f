// The live page: the device tree on the left, the panes on the right, over the core's controller.
// It fills the live row of the page table, answers the main window's calls, shows what the core
// decides and hands the operator's clicks to it, and describes itself for zo-drive's `shot`
// ("live": tree rows, panes, grid mode, notice).
#pragma once

#include <QJsonObject>
#include <QWidget>
#include <map>
#include <memory>

#include "app/core/AppServices.h"
#include "app/liveview/core/LiveController.h"
#include "app/liveview/core/SdkCameraCommands.h"
#include "app/liveview/qt/ptz/LivePtzParts.h"
#include "app/liveview/qt/recording/LiveRecordingParts.h"
#include "app/shell/core/Pages.h"
#include "app/shell/qt/PageTable.h"
#include "app/shell/qt/ShotSource.h"

class QTreeView;
class QGridLayout;

namespace zo::liveview {

class LiveTreeModel;
class LivePaneWidget;
class CameraVideo;

class LiveShowViewController : public QWidget,
                               public zo::shell::LiveShowPage,
                               public zo::shell::ShotSource,
                               public LiveView {
  Q_OBJECT
 public:
  // `services` carries the database; it outlives the page. The cameras are commanded through
  // the SDK unless `commands` is given (tests).
  explicit LiveShowViewController(zo::app::AppServices& services, CameraCommands* commands = nullptr,
                                  QWidget* parent = nullptr);
  ~LiveShowViewController() override;

  LiveController& core() { return *core_; }
  // The parts of the live view that record and that switch quality and fit (none: their menu
  // items do nothing). They outlive the page.
  void setRecording(LiveRecording* recording) {
    recording_ = recording;
    core_->setRecording(recording);
  }
  void setQualityAndFit(LiveQualityAndFit* qualityAndFit) { qualityAndFit_ = qualityAndFit; }
  QTreeView* tree() const { return tree_; }
  LiveTreeModel* treeModel() const { return model_; }

  // --- the main window's calls ---
  void setIsNotInAppLaunchState(bool on) override { notInLaunch_ = on; }
  void setIsShowingNoticeOfOnekeyAdd(bool on) override { showingOneKeyNotice_ = on; }
  void setIsOneKeyAdding(bool on) override { core_->setIsOneKeyAdding(on); }
  void setIsNeedToRefrenshViews(bool on) override { core_->setIsNeedToRefrenshViews(on); }
  void viewRefrenshAllViewByAddingAllDevicesIsInLiveShowVC(bool now) override;
  void getDatasFirstTime() override;
  void finishRecordingsForQuit(std::function<void()> done) override {
    recordingParts_->finishAllForQuit(std::move(done));
  }
  LiveRecordingParts& recordingParts() { return *recordingParts_; }

  // --- shot ---
  QString shotSectionName() const override { return "live"; }
  QJsonObject shotSection() const override;

  // --- what the core shows ---
  void reloadTree() override;
  void paneChanged(int64_t position) override;
  void bindCamera(const std::shared_ptr<MyDefCamera>& camera, int64_t position) override;
  void unbindCamera(const std::shared_ptr<MyDefCamera>& camera) override;
  void refreshBar() override;
  void showLongNotice(const std::string& message) override;
  void presentLogin() override;

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  // A context-menu request sent to the tree itself (not its viewport) opens the tree's menu too.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void buildTree();
  void expandTree();
  void layOutPanes();
  void showAllPanes();
  void openTreeMenu(const QPoint& at);
  bool loggedIn() const;

  zo::app::AppServices& services_;
  SdkCameraCommands commands_;
  std::unique_ptr<LiveController> core_;
  QTreeView* tree_ = nullptr;
  LiveTreeModel* model_ = nullptr;
  QWidget* grid_ = nullptr;
  QGridLayout* gridLayout_ = nullptr;
  std::vector<LivePaneWidget*> panes_;
  std::map<std::string, std::unique_ptr<CameraVideo>> videos_;
  std::map<std::string, int64_t> videoPane_;  // where each camera's view is placed
  std::set<std::string> collapsed_;           // regions the operator collapsed, by name
  DevItem* highlighted_ = nullptr;
  LiveRecording* recording_ = nullptr;
  std::unique_ptr<LiveRecordingParts> recordingParts_;
  std::unique_ptr<LivePtzParts> ptzParts_;
  LiveQualityAndFit* qualityAndFit_ = nullptr;
  bool loaded_ = false;
  bool notInLaunch_ = false;
  bool showingOneKeyNotice_ = false;
};

// The live row of the page table: the live page over the database, or the stand-in without one.
zo::shell::MadePage makeLiveShowPage(zo::app::AppServices& services);

}  // namespace zo::liveview
