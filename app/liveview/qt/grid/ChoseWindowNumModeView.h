// The grid-size chooser: one round button per grid mode, 0 up to the largest the grid was built
// for, in rows of four from the top. A background button takes the clicks that fall between the
// mode buttons, so they reach nothing below. The chosen mode is reported; the chooser stays open.
#pragma once

#include <QPushButton>
#include <QWidget>
#include <functional>
#include <vector>

namespace zo::liveview::qt {

class ChoseWindowNumModeView : public QWidget {
  Q_OBJECT
 public:
  // `count` modes (clamped to 2..8), laid out for the chooser's 150 x 70 points.
  ChoseWindowNumModeView(int count, QWidget* parent = nullptr);

  std::function<void(int mode)> choseWinNumModeBlock;

  int count() const { return int(buttons_.size()); }
  QPushButton* modeButton(int mode) const;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void place();

  QPushButton* background_ = nullptr;
  std::vector<QPushButton*> buttons_;
};

}  // namespace zo::liveview::qt
