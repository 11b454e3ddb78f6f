// The client's small reusable controls on its dark theme:
//   TbxButton / TbxTextField – show their whole text in a floating label while hovered, when it
//                              does not fit (a button may show it always);
//   TbxColorTextField        – an input field with a light-grey cursor, readable on dark ground;
//   CircleBorderView         – the titled, rounded, blue-bordered section box of the settings pages;
//   ChoseDateButton          – a date field with a calendar button beside it;
//   setTitleColor…           – re-colour (and optionally re-size) a button's centred title.
#pragma once

#include <QDate>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <functional>

namespace zo::shell {

// The floating label shared by TbxButton and TbxTextField.
class HoverNotice {
 public:
  // Shows `text` for `view` when it does not fit (or always, for an always-showing button).
  void show(QWidget* view, const QString& text, bool isButton, bool always);
  void remove();
  QLabel* label() const { return label_; }

 private:
  QPointer<QLabel> label_;
};

class TbxButton : public QPushButton {
  Q_OBJECT
 public:
  explicit TbxButton(const QString& title = QString(), QWidget* parent = nullptr);
  void openMouseOverflowEvent() { tracking_ = true; }
  void openMouseOverflowEventAndAlwaysShowNotice() {
    tracking_ = true;
    alwaysShowNotice_ = true;
  }
  void closeMouseOverflowEvent() { tracking_ = false; }
  bool alwaysShowNotice() const { return alwaysShowNotice_; }
  // The notice shows this instead of the button's text (a title the button shows on two lines).
  void setNoticeText(const QString& text) { noticeText_ = text; }
  QLabel* hoverLabel() const { return notice_.label(); }

 protected:
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  bool tracking_ = false;
  bool alwaysShowNotice_ = false;
  QString noticeText_;
  HoverNotice notice_;
};

class TbxTextField : public QLineEdit {
  Q_OBJECT
 public:
  explicit TbxTextField(QWidget* parent = nullptr);
  void openMouseOverflowEvent() { tracking_ = true; }
  void closeMouseOverflowEvent() { tracking_ = false; }
  void removeNoticeLabel() { notice_.remove(); }
  QLabel* hoverLabel() const { return notice_.label(); }

 protected:
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  bool tracking_ = false;
  HoverNotice notice_;
};

class TbxColorTextField : public QLineEdit {
  Q_OBJECT
 public:
  explicit TbxColorTextField(QWidget* parent = nullptr);
};

class CircleBorderView : public QWidget {
  Q_OBJECT
 public:
  explicit CircleBorderView(QWidget* parent = nullptr);
  void setTitle(const QString& title);
  QString title() const { return title_; }
  // Background of box and border view; the title label shows on it.
  void setTotalBgColor(const QColor& colour);
  // The same background, without the title.
  void setJustBgColor(const QColor& colour);
  void setBorderWidth(double width);
  QLabel* titleLabel() const { return titleLabel_; }
  QWidget* borderView() const { return borderV_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void restyle();
  QWidget* borderV_;
  QLabel* titleLabel_;
  QString title_;
  QColor background_ = QColor(33, 50, 62);
  double borderWidth_ = 3;
};

class ChoseDateButton : public QWidget {
  Q_OBJECT
 public:
  explicit ChoseDateButton(QWidget* parent = nullptr);
  QDate currentDate() const { return currentDate_; }
  // Shows `date` without counting as the operator's change.
  void setCurrentDate(const QDate& date);
  QDateEdit* datePicker() const { return datePicker_; }
  QToolButton* openCalenderBtn() const { return openCalenderBtn_; }
  // Runs when the calendar button is clicked (the search bar opens its calendar).
  std::function<void()> clickToShowDateChoseViewBlock;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  QDate currentDate_;
  QDateEdit* datePicker_;
  QToolButton* openCalenderBtn_;
};

// The title re-set centred in `colour`; with `pixelSize` > 0 also in the system font of that size,
// bold when asked.
void setTitleColorToColor(QAbstractButton* button, const QColor& colour, double pixelSize = 0,
                          bool bold = false);
inline void setTitleColorToWhite(QAbstractButton* button) { setTitleColorToColor(button, Qt::white); }

}  // namespace zo::shell
