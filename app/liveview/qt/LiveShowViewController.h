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
#include "app/liveview/core/bar/ControlBarPresenter.h"
#include "app/liveview/core/recording/PaneMenu.h"
#include "app/liveview/qt/ptz/LivePtzParts.h"
#include "app/liveview/qt/recording/LiveRecordingParts.h"
#include "app/shell/core/Pages.h"
#include "app/shell/qt/PageTable.h"
#include "app/shell/qt/ShotSource.h"

class QTreeView;
class QPushButton;

namespace zo::liveview {

namespace qt {
class LiveTotalView;
class LiveControlBarView;
class ChoseWindowNumModeView;
}  // namespace qt
class LiveBarHost;
class LiveGridModeHost;
class LiveTreeModel;
class LiveVideoTap;

class LiveShowViewController : public QWidget,
                               public zo::shell::LiveShowPage,
                               public zo::shell::ShotSource,
                               public LiveView,
                               public BarPrompts,
                               public BarRecordActions {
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
  // What the control bar's record and snapshot buttons do once their checks pass (none: nothing).
  void setBarRecordActions(BarRecordActions* actions) { barRecord_ = actions; }
  ControlBarPresenter* bar() const { return bar_.get(); }
  qt::LiveControlBarView* barView() const { return barView_; }
  // Hides or shows the left column (the narrow button between the columns).
  void setLeftColumnShown(bool shown);
  // A pane asks for full screen (or back): the main window decides through its full-screen block.
  void requestFullScreen();
  QTreeView* tree() const { return tree_; }
  qt::LiveTotalView* grid() const { return total_; }
  LiveTreeModel* treeModel() const { return model_; }

  // --- the main window's calls ---
  void setIsNotInAppLaunchState(bool on) override { notInLaunch_ = on; }
  void setIsShowingNoticeOfOnekeyAdd(bool on) override { showingOneKeyNotice_ = on; }
  void setIsOneKeyAdding(bool on) override { core_->setIsOneKeyAdding(on); }
  void setIsNeedToRefrenshViews(bool on) override { core_->setIsNeedToRefrenshViews(on); }
  void viewRefrenshAllViewByAddingAllDevicesIsInLiveShowVC(bool now) override;
  void getDatasFirstTime() override;
  void userDidLogOut() override { core_->userLoggedOut(); }
  // The quit goes on once every recording is saved and every pending PTZ stop has been sent.
  void finishRecordingsForQuit(std::function<void()> done) override;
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
  void gridModeChanged() override;
  void fitPane(int64_t position) override;

  // --- the control bar's prompts and record actions ---
  bool loggedIn() override;
  void promptLogin() override { presentLogin(); }
  void toast(const std::string& text, double seconds) override;
  void longNotice(const std::string& text) override { showLongNotice(text); }
  void recordVideoForLiveShowView() override;
  void takePhoto() override;

  // --- full screen, as the main window drives it ---
  bool isFullScreenItemState() const override { return fullScreenItem_; }
  void setIsFullScreenItemState(bool on) override { fullScreenItem_ = on; }
  bool isDealingFullScreenBlock() const override { return dealingFullScreen_; }
  void setIsDealingFullScreenBlock(bool on) override { dealingFullScreen_ = on; }
  void showOrHideViewsOfLiveShowForFullScreenIsShow(bool show) override;
  void closeControlPanelWindow() override { ptzParts_->closeControlPanel(); }
  LivePtzParts& ptzParts() { return *ptzParts_; }

  // --- the pane menu "编辑直播视图" (a right click on a pane) ---
  // What the menu would offer now for a right click on pane `position` (-1: no pane).
  PaneMenuState paneMenuState(int position) const;
  // An item of the menu, acting on the selected pane.
  void paneMenuAction(PaneAction action);

 protected:
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  // A context-menu request sent to the tree itself (not its viewport) opens the tree's menu too.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void buildTree();
  void expandTree();
  // Draws every row and pane state text again, now (reloadTree asks for it once per queue turn).
  void redrawStates();
  void buildGrid();
  void placeColumns();
  void showAllPanes();
  void showPane(int64_t position);
  // The tree's state text of a pane's camera while it is not logged in (empty otherwise).
  QString paneStateText(const LivePane& pane) const;
  void openTreeMenu(const QPoint& at);
  void openPaneMenu(int position);
  void buildBar();
  void openChooser(int count);
  void closeChooser();

  zo::app::AppServices& services_;
  SdkCameraCommands commands_;
  std::unique_ptr<LiveController> core_;
  QTreeView* tree_ = nullptr;
  LiveTreeModel* model_ = nullptr;
  QWidget* right_ = nullptr;  // the grid over the control bar
  qt::LiveTotalView* total_ = nullptr;
  std::map<std::string, std::unique_ptr<LiveVideoTap>> taps_;
  qt::LiveControlBarView* barView_ = nullptr;
  qt::ChoseWindowNumModeView* chooser_ = nullptr;
  QPushButton* leftButton_ = nullptr;
  std::unique_ptr<LiveBarHost> barHost_;
  std::unique_ptr<LiveGridModeHost> modeHost_;
  std::unique_ptr<ControlBarPresenter> bar_;
  BarRecordActions* barRecord_ = nullptr;
  std::unique_ptr<ControllerQualityAndFit> ownQualityAndFit_;
  bool fullScreenItem_ = false;
  bool dealingFullScreen_ = false;
  std::map<std::string, int64_t> videoPane_;  // the pane each camera's pictures go to
  std::set<std::string> collapsed_;           // regions the operator collapsed, by name
  DevItem* highlighted_ = nullptr;
  LiveRecording* recording_ = nullptr;
  std::unique_ptr<LiveRecordingParts> recordingParts_;
  std::unique_ptr<LivePtzParts> ptzParts_;
  LiveQualityAndFit* qualityAndFit_ = nullptr;
  bool loaded_ = false;
  bool leftShown_ = true;
  bool fullScreen_ = false;
  bool notInLaunch_ = false;
  bool showingOneKeyNotice_ = false;
  // A redraw of the states is queued; the token lets it see whether the page is still there.
  bool statesRedrawQueued_ = false;
  std::shared_ptr<char> alive_ = std::make_shared<char>();
};

// The live row of the page table: the live page over the database, or the stand-in without one.
zo::shell::MadePage makeLiveShowPage(zo::app::AppServices& services);

}  // namespace zo::liveview
