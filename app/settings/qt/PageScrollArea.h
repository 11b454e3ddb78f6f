// The parameter pages' area: a stack of pages in a scroll area. A page is as tall and as wide as the
// area, or as its content where that reaches further (the system page on a short window, the alarm
// page on a narrow one), so every control of a page can be scrolled to instead of lying cut off at
// the window's edge.
#pragma once

#include <QScrollArea>
#include <QStackedWidget>

namespace zo::settings {

class PageScrollArea : public QScrollArea {
  Q_OBJECT
 public:
  explicit PageScrollArea(QWidget* parent = nullptr);

  QStackedWidget* stack() const { return stack_; }
  // Adds `page` (once) and puts it on show.
  void showPage(QWidget* page);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Sizes the stack to the larger of the area and the page's content, each way.
  void fit();
  void fitLater();

  QStackedWidget* stack_ = nullptr;
  bool fitQueued_ = false;
};

}  // namespace zo::settings
