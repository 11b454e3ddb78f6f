/*
 * Creates one flat button per grid mode and reports a click as the mode's zero-based number
 * through choseWinNumModeBlock. The number of buttons is fixed in the constructor by how many
 * frames chooserButtons() returns; place() asks for the layout again at the current size and flips
 * it into Qt's coordinates.
 */
#include "app/liveview/qt/grid/ChoseWindowNumModeView.h"

#include "app/liveview/core/geometry/ScreenLayout.h"
#include "app/liveview/qt/grid/Flip.h"
#include "app/liveview/qt/grid/LiveIcons.h"

namespace zo::liveview::qt {

ChoseWindowNumModeView::ChoseWindowNumModeView(int count, QWidget* parent) : QWidget(parent) {
  setObjectName("liveGridChooser");
  // Created before the mode buttons, so it lies beneath them in the stacking order.
  background_ = new QPushButton(this);
  background_->setObjectName("liveGridChooserBackground");
  background_->setFlat(true);
  background_->setFocusPolicy(Qt::NoFocus);
  background_->setStyleSheet(
      "QPushButton { background: rgb(33, 50, 62); border: 1px solid rgb(81, 117, 141); }");
  const int n = int(chooserButtons({kChooserWidth, kChooserHeight}, count).size());
  for (int mode = 0; mode < n; ++mode) {
    auto* b = new QPushButton(this);
    b->setObjectName(QString("liveGridMode%1").arg(mode));
    b->setFlat(true);
    b->setFocusPolicy(Qt::NoFocus);
    // Picture names count from 1: mode 4 shows choseWinModeIMG_5.
    showLiveIcon(b, QString("choseWinModeIMG_%1").arg(mode + 1));
    connect(b, &QPushButton::clicked, this, [this, mode] {
      if (choseWinNumModeBlock) choseWinNumModeBlock(mode);
    });
    buttons_.push_back(b);
  }
  resize(int(kChooserWidth), int(kChooserHeight));
  // Qt holds back the resize event of a hidden widget until it is shown, so the first layout is
  // done here.
  place();
}

QPushButton* ChoseWindowNumModeView::modeButton(int mode) const {
  return mode >= 0 && mode < count() ? buttons_[mode] : nullptr;
}

void ChoseWindowNumModeView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  place();
}

void ChoseWindowNumModeView::place() {
  background_->setGeometry(rect());
  const auto frames = chooserButtons({double(width()), double(height())}, count());
  for (int i = 0; i < count(); ++i) {
    buttons_[i]->setGeometry(flipped(frames[i], height()));
    buttons_[i]->setIconSize(buttons_[i]->size());
  }
}

}  // namespace zo::liveview::qt
