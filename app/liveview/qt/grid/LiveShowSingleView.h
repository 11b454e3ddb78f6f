// One pane of the live grid: a picture area (transparent: the grid's GL surface draws the picture
// underneath), a 20-point status bar across the top with the device label and the talk, listen,
// alarm and record icons, a notice over the picture (the camera's state while it does not play),
// and the selection border, magenta when selected. The grid places it and handles its mouse.
#pragma once

#include <QLabel>
#include <QWidget>

namespace zo::liveview::qt {

class LiveShowSingleView : public QWidget {
  Q_OBJECT
 public:
  enum class Icon { kTalk, kListen, kAlarm, kRecord };

  LiveShowSingleView(int position, QWidget* parent = nullptr);

  int postionIndexNum() const { return position_; }

  void setIsSelected(bool selected);
  bool isSelected() const { return selected_; }
  void setShowStatusBar(bool show);
  bool showsStatusBar() const { return showStatusBar_; }
  // The device label (default "无视频").
  void setLabelText(const QString& text);
  QString labelText() const { return label_->text(); }
  // Shows the icon named `name` ("talk_Sel", "videoRec_nor", ...) in the status bar.
  void setIcon(Icon icon, const QString& name);
  QString iconName(Icon icon) const;
  // Text over the picture area (empty hides it).
  void setNotice(const QString& text);
  QString notice() const { return notice_->isHidden() ? QString() : notice_->text(); }
  // Where the notice is, in this pane's coordinates (empty while there is none); right after a
  // change of size too, before the pane has placed its parts.
  QRect noticeRect() const;

  // The picture area, in this pane's Qt coordinates.
  QRect pictureRect() const;
  // What the status bar shows at `point` (this pane's coordinates), for a tip: the name of the
  // icon's state ("对讲", ...) or the whole device label; empty elsewhere. The pane takes no mouse
  // of its own, so the grid asks.
  QString tipAt(const QPoint& point) const;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void place();
  QLabel* iconLabel(Icon icon) const;

  const int position_;
  bool selected_ = false;
  bool showStatusBar_ = true;
  QWidget* bar_ = nullptr;
  QLabel* label_ = nullptr;
  QLabel* backdrop_ = nullptr;
  QLabel* icons_[4] = {};
  QLabel* notice_ = nullptr;
};

}  // namespace zo::liveview::qt
