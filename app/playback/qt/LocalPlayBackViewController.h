// The local playback page ("本地回放"): the search bar and the recordings list on the left, the
// four-pane area over the control bar on the right. The decisions are the presenters' (the local
// search, LocalPlaybackController); this page builds the widgets, forwards every action to them and
// shows what they decide. The folder walk runs on a worker and its list is applied on the main
// thread, under the blocking "搜索中……" notice. zo-drive's `shot` gets a "local" section.
#pragma once

#include <QJsonObject>
#include <QStandardItemModel>
#include <QWidget>
#include <array>
#include <memory>
#include <vector>

#include "app/core/AppServices.h"
#include "app/playback/core/LocalPlaybackController.h"
#include "app/playback/core/LocalSearch.h"
#include "app/playback/core/SearchBarModel.h"
#include "app/playback/core/ZoPlayerPane.h"
#include "app/shell/core/Pages.h"
#include "app/shell/qt/PageTable.h"
#include "app/shell/qt/ShotSource.h"
#include "platform/dispatch.h"

class QTableView;

namespace zo::playback {

class ControlBarView;
class SearchBarView;
class LocalVideoPlayBackView;

class LocalPlayBackViewController : public QWidget,
                                    public zo::shell::LocalPlayBackPage,
                                    public zo::shell::ShotSource,
                                    private LocalPlaybackView {
  Q_OBJECT
 public:
  explicit LocalPlayBackViewController(zo::app::AppServices& services, QWidget* parent = nullptr);
  ~LocalPlayBackViewController() override;

  // --- the shell's page interface ---
  bool isFullScreenItemState() const override { return fullScreenState_; }
  void setIsFullScreenItemState(bool on) override { fullScreenState_ = on; }
  bool isDealingFullScreenBlock() const override { return dealingFullScreen_; }
  void setIsDealingFullScreenBlock(bool on) override { dealingFullScreen_ = on; }
  void showOrHideViewsOfLiveShowForFullScreenIsShow(bool show) override;
  void pauseLocalPlayForIntoBackGround() override { controller_->pauseForBackground(); }
  void resumePlayLocalPlayForBecomeActive() override { controller_->resumeFromBackground(); }

  // --- zo-drive ---
  QString shotSectionName() const override { return "local"; }
  QJsonObject shotSection() const override;

  LocalPlaybackController& controller() { return *controller_; }
  LocalVideoPlayBackView* area() const { return area_; }
  QTableView* list() const { return table_; }
  bool isInSearchState() const { return searching_; }
  const std::vector<ListedRecording>& listed() const { return rows_; }

  // The snapshot of the selected pane's picture (the bar's camera button and the pane menu): JPEG
  // data under <Pictures>/<app>/Folder_TakePhoto_LocalVideo/<uid>/<day>/PIC_<stamp>.png, "_1", "_2"
  // added within one second, written atomically; a failure shows a notice.
  void takePhoto();
  static std::string snapshotsRoot();
  const std::string& lastSnapshot() const { return lastSnapshot_; }

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  // LocalPlaybackView
  void setTitle(int channel, const std::string& uid, const std::string& file) override;
  void showPicture(int pane, bool shown) override;
  void fitPicture(int pane) override;
  void showTimedNotice(const std::string& text, double seconds, bool blocking) override;
  void showLongNotice(const std::string& text) override;

  void buildLeft();
  void buildRight();
  void search(const SearchChoice& choice);
  void applySearch(const LocalSearchResult& result);
  void clearList();
  void playRow(int row);
  void openRowMenu(const QPoint& at);
  void openPaneMenu(const QPoint& at);
  void requestFullScreen(bool become);
  void notice(const std::string& text);

  zo::app::AppServices& services_;
  std::unique_ptr<ControlBarModel> barModel_;
  std::unique_ptr<SearchBarModel> searchModel_;
  std::array<std::unique_ptr<ZoPlayerPane>, kPaneCount> players_;
  std::unique_ptr<LocalPlaybackController> controller_;
  std::shared_ptr<zo::dispatch::Queue> searchQueue_;

  QWidget* left_ = nullptr;
  SearchBarView* searchView_ = nullptr;
  QTableView* table_ = nullptr;
  QStandardItemModel* listModel_ = nullptr;
  QWidget* right_ = nullptr;
  LocalVideoPlayBackView* area_ = nullptr;
  ControlBarView* barView_ = nullptr;

  std::vector<ListedRecording> rows_;
  bool searching_ = false;
  int searchRun_ = 0;
  bool loaded_ = false;
  bool fullScreenState_ = false;
  bool dealingFullScreen_ = false;
  std::string lastSnapshot_;
  // Cleared when the page goes, so that the search's late answer does nothing.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

zo::shell::MadePage makeLocalPlayBackPage(zo::app::AppServices& services);

}  // namespace zo::playback
