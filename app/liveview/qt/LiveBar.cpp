// The live page's control bar, grid-size chooser, left-column button and full screen: the bar's
// widget over its presenter, which acts on the page's controller through the bar's host; the
// chooser's modes go through the grid-mode decisions.
#include <QPushButton>

#include "app/core/Notices.h"
#include "app/liveview/core/bar/LiveBarHost.h"
#include "app/liveview/core/bar/LiveGridModeHost.h"
#include "app/liveview/core/geometry/ScreenLayout.h"
#include "app/liveview/qt/LiveShowViewController.h"
#include "app/liveview/qt/grid/ChoseWindowNumModeView.h"
#include "app/liveview/qt/grid/LiveControlBarView.h"
#include "app/shell/core/UserGate.h"

namespace zo::liveview {

// Builds the bar from the inside out: the two hosts wrap the page's core, the presenter takes its
// host by reference, and the widget gets the presenter as a plain pointer, so core_ and services_
// must be set first and bar_ must stay alive while the view uses it. The refresh comes last, once
// the widget is attached.
void LiveShowViewController::buildBar() {
  barHost_ = std::make_unique<LiveBarHost>(
      *core_, LiveBarHost::Chooser{[this](int count) { openChooser(count); }, [this] { closeChooser(); }});
  modeHost_ = std::make_unique<LiveGridModeHost>(*core_);
  bar_ = std::make_unique<ControlBarPresenter>(*services_.scheduler, *services_.preferences, *barHost_, *this,
                                               *this);
  barView_ = new qt::LiveControlBarView(right_);
  barView_->setPresenter(bar_.get());
  barView_->show();
  leftButton_ = new QPushButton(this);
  leftButton_->setObjectName("liveLeftColumnButton");
  leftButton_->setFocusPolicy(Qt::NoFocus);
  leftButton_->setStyleSheet("QPushButton { background: rgb(81, 117, 141); border: none; }");
  connect(leftButton_, &QPushButton::clicked, this, [this] { setLeftColumnShown(!leftShown_); });
  leftButton_->show();
  placeColumns();
  bar_->refresh();
}

// Does nothing until buildBar has made the presenter.
void LiveShowViewController::refreshBar() {
  if (bar_) bar_->refresh();
}

// Closes a chooser still open first, so there is at most one. The chosen mode goes to
// applyGridMode through modeHost_.
void LiveShowViewController::openChooser(int count) {
  closeChooser();
  chooser_ = new qt::ChoseWindowNumModeView(count, this);
  chooser_->setObjectName("liveGridChooser");
  chooser_->choseWinNumModeBlock = [this](int mode) {
    if (modeHost_) applyGridMode(*modeHost_, mode);
  };
  placeColumns();
  chooser_->show();
}

// The pointer is cleared at once, so a second call returns early, while deleteLater leaves the
// deletion to the event loop: a close reached from the chooser's own click handling does not
// destroy it under its caller.
void LiveShowViewController::closeChooser() {
  if (!chooser_) return;
  chooser_->hide();
  chooser_->deleteLater();
  chooser_ = nullptr;
}

void LiveShowViewController::gridModeChanged() { showAllPanes(); }

bool LiveShowViewController::loggedIn() { return services_.preferences->boolean(zo::shell::kUserHasLogined); }

void LiveShowViewController::toast(const std::string& text, double seconds) {
  if (services_.notices) services_.notices->showFor(this, seconds, false, text);
}

void LiveShowViewController::recordVideoForLiveShowView() {
  if (barRecord_) barRecord_->recordVideoForLiveShowView();
}

void LiveShowViewController::takePhoto() {
  if (barRecord_) barRecord_->takePhoto();
}

void LiveShowViewController::setLeftColumnShown(bool shown) {
  leftShown_ = shown;
  placeColumns();
}

// Flips the item on each call: the first turns it on, the second turns it off and also closes the
// control panel window. The callback runs last, so it finds both flags already changed.
void LiveShowViewController::requestFullScreen() {
  fullScreenItem_ = !fullScreenItem_;
  if (!fullScreenItem_) closeControlPanelWindow();
  dealingFullScreen_ = true;
  if (bar_) bar_->resetGridSizeButton();
  if (clickTheItemFullScreen) clickTheItemFullScreen();
}

// The argument is the inverse of the stored flag: show=false means full screen is on, and an open
// chooser is then closed before the columns are placed.
void LiveShowViewController::showOrHideViewsOfLiveShowForFullScreenIsShow(bool show) {
  fullScreen_ = !show;
  if (fullScreen_) closeChooser();
  placeColumns();
}

}  // namespace zo::liveview
