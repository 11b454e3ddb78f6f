// The PTZ side panel under the device tree: "云台" (objectName "ptzPadMode") and "预置点"
// ("ptzPresetMode") open the pad page or the preset page upwards (40 high collapsed, 167.5 open);
// clicking the open one collapses it. A thin widget over ptz::SidePanel; presses go out through
// the blocks. Main thread.
#pragma once

#include <QPointer>
#include <QPushButton>
#include <QTableView>
#include <QWidget>

#include "app/liveview/core/ptz/PtzPanels.h"
#include "app/liveview/qt/ptz/PtzWidgets.h"

namespace zo::liveview {

class LiveShowTempTwoBottomView : public QWidget {
  Q_OBJECT
 public:
  explicit LiveShowTempTwoBottomView(QWidget* parent = nullptr);

  PtzBlocks blocks;
  // Called with the open state after every opening and collapsing.
  std::function<void(bool open)> editStateBlock;

  const ptz::SidePanel& state() const { return state_; }
  bool isEditingState() const { return state_.open(); }

 private:
  void clickMode(bool pad);
  void layoutPanel();
  void showCloudDeckModel();
  void showPrePositionModel();
  double scrollOffset() const;

  ptz::SidePanel state_;
  QPushButton* padMode_ = nullptr;
  QPushButton* presetMode_ = nullptr;
  QWidget* padPage_ = nullptr;
  QWidget* presetPage_ = nullptr;
  PresetListModel model_;
  QPointer<QTableView> list_;
};

}  // namespace zo::liveview
