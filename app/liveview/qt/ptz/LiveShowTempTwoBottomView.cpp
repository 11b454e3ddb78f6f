/*
 * Keeps the panel's widgets in step with state_, which decides the open page and the height. A
 * click on a mode button updates state_, then layoutPanel resizes the panel and rebuilds the page
 * that is now open, and editStateBlock is told last. Presses on a page go out through blocks,
 * while a row picked in the list goes back into state_, so the selection outlives the list widget.
 * The scroll offset has to be read before the layout, since a rebuild deletes the list.
 */
#include "app/liveview/qt/ptz/LiveShowTempTwoBottomView.h"

#include <QScrollBar>

namespace zo::liveview {

namespace {
QPushButton* modeButton(QWidget* parent, const QString& title, const QString& name, int tag) {
  auto* b = new QPushButton(title, parent);
  b->setObjectName(name);
  b->setProperty("tag", tag);
  b->setStyleSheet(
      "QPushButton{background:rgb(60,90,110);color:white;border:none}"
      "QPushButton:pressed{background:rgb(40,70,90)}");
  return b;
}

QWidget* page(QWidget* parent, const QString& name) {
  auto* p = new QWidget(parent);
  p->setObjectName(name);
  p->setAutoFillBackground(true);
  p->setStyleSheet("background:rgb(33,50,62)");
  p->hide();
  return p;
}
}  // namespace

LiveShowTempTwoBottomView::LiveShowTempTwoBottomView(QWidget* parent) : QWidget(parent), model_(this) {
  setObjectName("ptzSidePanel");
  setAttribute(Qt::WA_StyledBackground);
  setStyleSheet("#ptzSidePanel{background:rgb(231,231,231)}");
  padMode_ = modeButton(this, "云台", "ptzPadMode", 1);
  presetMode_ = modeButton(this, "预置点", "ptzPresetMode", 2);
  padPage_ = page(this, "ptzPadPage");
  presetPage_ = page(this, "ptzPresetPage");
  connect(padMode_, &QPushButton::clicked, this, [this] { clickMode(true); });
  connect(presetMode_, &QPushButton::clicked, this, [this] { clickMode(false); });
  layoutPanel();
}

// Zero until the preset page has first been opened. A collapsed page is hidden but keeps its list,
// so the offset can still be read then.
double LiveShowTempTwoBottomView::scrollOffset() const {
  return list_ ? list_->verticalScrollBar()->value() : 0.0;
}

void LiveShowTempTwoBottomView::clickMode(bool pad) {
  state_.clickMode(pad, scrollOffset());
  layoutPanel();
  if (editStateBlock) editStateBlock(state_.open());
}

void LiveShowTempTwoBottomView::layoutPanel() {
  const double w = ptz::SidePanel::kWidth, h = state_.height();
  // Rounded to the nearest pixel: 167.5 open gives 168. The frames below are still converted with
  // the unrounded height.
  setFixedSize(int(w), int(h + 0.5));
  padMode_->setGeometry(qtRect(state_.padButton(w), h).toRect());
  presetMode_->setGeometry(qtRect(state_.presetsButton(w), h).toRect());
  padPage_->hide();
  presetPage_->hide();
  if (state_.state() == ptz::SidePanel::State::PadOpen) showCloudDeckModel();
  if (state_.state() == ptz::SidePanel::State::PresetsOpen) showPrePositionModel();
}

void LiveShowTempTwoBottomView::showCloudDeckModel() {
  // Rebuilt from scratch at every opening.
  qDeleteAll(padPage_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
  const double h = state_.height();
  const ptz::Frame f = state_.page(ptz::SidePanel::kWidth);
  padPage_->setGeometry(qtRect(f, h).toRect());
  addPadButtons(
      padPage_, [&](int i) { return qtRect(ptz::sidePadButton(i, h), f.h); },
      [&](int j) { return qtRect(ptz::sideFunctionButton(j, h), f.h); }, &blocks);
  padPage_->show();
}

void LiveShowTempTwoBottomView::showPrePositionModel() {
  // This also clears list_, a QPointer. The mode button whose click led here is a child of the
  // panel, not of the page, so it is not among the widgets deleted.
  qDeleteAll(presetPage_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
  const double h = state_.height();
  const ptz::Frame f = state_.page(ptz::SidePanel::kWidth);
  presetPage_->setGeometry(qtRect(f, h).toRect());
  addPresetButtons(
      presetPage_, [&](int k) { return qtRect(ptz::sidePresetButton(k), f.h); }, &blocks,
      [this] { return state_.selectRowNum(); });
  // The new list takes its selection and offset from state_; model_ belongs to the panel and
  // serves each list in turn.
  list_ =
      addPresetList(presetPage_, qtRect(ptz::sidePresetList(f.w, f.h), f.h), &model_, state_.highlightedRow(),
                    state_.listStartOffset(), [this](int row) { state_.selectRow(row); });
  presetPage_->show();
}

}  // namespace zo::liveview
