/*
 * Runs the PTZ control panel as a fixed-size window with one page area, emptied and refilled when
 * the pad or preset tab is clicked. The selected row and the list's scroll position must outlast a
 * page's widgets, so they go through state_, which takes each tab click before the next page is
 * built from it. The holder creates the window, hands it its blocks and then tracks it only
 * through a QPointer.
 */
#include "app/liveview/qt/ptz/ControlPanelWindowController.h"

#include <QCloseEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>

namespace zo::liveview {

ControlPanelWindowController::ControlPanelWindowController(QWidget* parent)
    : QWidget(parent, Qt::Window), model_(this) {
  setObjectName("ptzControlPanel");
  setWindowTitle("控制面板");
  // Closing deletes the window, which turns the holder's QPointer null and lets a later open()
  // build a new one.
  setAttribute(Qt::WA_DeleteOnClose);
  setAttribute(Qt::WA_StyledBackground);
  setStyleSheet("#ptzControlPanel{background:rgb(33,50,62)} QLabel{color:white}");
  setFixedSize(kWidth, kHeight);
  const double W = kWidth, H = kHeight;
  auto* title = new QLabel("控制面板", this);
  title->setObjectName("ptzWindowTitle");
  title->setAlignment(Qt::AlignCenter);
  title->setGeometry(0, 0, kWidth, int(ptz::ControlPanel::kTitleHeight));
  const char* tabNames[3] = {"ptzTabPad", "ptzTabPresets", "ptzTabEmpty"};
  const char* tabTitles[3] = {"云台", "预置点", ""};
  for (int k = 0; k < 3; ++k) {
    auto* tab = new QPushButton(tabTitles[k], this);
    tab->setObjectName(tabNames[k]);
    tab->setStyleSheet("QPushButton{background:rgb(60,90,110);color:white;border:none}");
    tab->setGeometry(qtRect(ptz::ControlPanel::tab(k, W, H), H).toRect());
    connect(tab, &QPushButton::clicked, this, [this, k] { clickTab(k); });
  }
  pageArea_ = new QWidget(this);
  pageArea_->setObjectName("ptzWindowPage");
  pageArea_->setGeometry(qtRect(ptz::ControlPanel::pageArea(W, H), H).toRect());
  auto* close = new QPushButton("×", this);
  close->setObjectName("ptzWindowClose");
  close->setStyleSheet("QPushButton{color:white;border:1px solid grey;border-radius:3px}");
  close->setGeometry(kWidth - 5 - 43, 1, 43, 23);
  connect(close, &QPushButton::clicked, this, &QWidget::close);
  // This runs before open() has assigned blocks, so the page builders get the address of the
  // member and not its present, empty value.
  creatTheCloudDeckViews();
}

void ControlPanelWindowController::closeEvent(QCloseEvent* event) {
  if (onClosed) onClosed();
  QWidget::closeEvent(event);
}

void ControlPanelWindowController::clickTab(int tab) {
  // The scroll value has to be read before the rebuild deletes the list; with no list on show,
  // list_ is null and 0.0 is passed. Tab 2 builds nothing, so the page on show stays.
  state_.clickTab(tab, list_ ? list_->verticalScrollBar()->value() : 0.0);
  if (tab == 0) creatTheCloudDeckViews();
  if (tab == 1) creatThePrePositionViews();
}

void ControlPanelWindowController::creatTheCloudDeckViews() {
  // Direct children only: each one deletes its own descendants, which a recursive search would
  // delete a second time.
  qDeleteAll(pageArea_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
  const double W = kWidth, H = kHeight, Ht = pageArea_->height();
  addPadButtons(
      pageArea_, [&](int i) { return qtRect(ptz::ControlPanel::padButton(i, W, H), Ht); },
      [&](int j) { return qtRect(ptz::ControlPanel::functionButton(j, W, H), Ht); }, &blocks);
}

void ControlPanelWindowController::creatThePrePositionViews() {
  qDeleteAll(pageArea_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
  const double W = kWidth, H = kHeight, Ht = pageArea_->height();
  addPresetButtons(
      pageArea_, [&](int k) { return qtRect(ptz::ControlPanel::presetButton(k, W), Ht); }, &blocks,
      [this] { return state_.selectRowNum(); });
  list_ = addPresetList(pageArea_, qtRect(ptz::ControlPanel::presetList(W, H), Ht), &model_,
                        state_.highlightedRow(), state_.listStartOffset(),
                        [this](int row) { state_.selectRow(row); });
}

ControlPanelWindowController* ControlPanelHolder::open(QWidget* mainWindow, PtzBlocks blocks) {
  if (window_) return window_;
  auto* w = new ControlPanelWindowController(mainWindow);
  w->blocks = std::move(blocks);
  window_ = w;
  if (mainWindow) {
    const QRect m = mainWindow->frameGeometry();
    // For a main window at x = 100 and 1000 wide, x becomes 100 + 500 - 190 = 410.
    w->move(m.x() + m.width() / 2 - w->width() / 2, m.y() + m.height() / 2 - w->height() / 2);
  }
  w->show();
  return w;
}

void ControlPanelHolder::close() {
  if (window_) window_->close();
}

}  // namespace zo::liveview
