// The PTZ control-panel window "控制面板": the pad and the preset list of the side panel in a
// window of its own, not modal, with tabs "云台" ("ptzTabPad"), "预置点" ("ptzTabPresets") and an
// empty third ("ptzTabEmpty"), its geometry scaled by the window's width. At most one is open:
// open() on the holder does nothing while one is. Every way it closes (its close button
// "ptzWindowClose", leaving the pane's full screen, the main window leaving full screen) clears the
// holder; the next opening starts fresh. Main thread.
#pragma once

#include <QPointer>
#include <QTableView>
#include <QWidget>

#include "app/liveview/core/ptz/PtzPanels.h"
#include "app/liveview/qt/ptz/PtzWidgets.h"

namespace zo::liveview {

class ControlPanelWindowController : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kWidth = 380;
  static constexpr int kHeight = 300;
  explicit ControlPanelWindowController(QWidget* parent = nullptr);

  PtzBlocks blocks;
  std::function<void()> onClosed;
  const ptz::ControlPanel& state() const { return state_; }

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void clickTab(int tab);
  void creatTheCloudDeckViews();
  void creatThePrePositionViews();

  ptz::ControlPanel state_;
  QWidget* pageArea_ = nullptr;
  PresetListModel model_;
  QPointer<QTableView> list_;
};

// The live page's one control panel.
class ControlPanelHolder {
 public:
  // Opens the window centred on `mainWindow` with `blocks`, unless one is open (then nothing).
  ControlPanelWindowController* open(QWidget* mainWindow, PtzBlocks blocks);
  // Closes the open window, if any.
  void close();
  ControlPanelWindowController* window() const { return window_; }

 private:
  QPointer<ControlPanelWindowController> window_;
};

}  // namespace zo::liveview
