// The overlays every page shows its results, waits and blocking states with, on a widget (usually
// the main window's content):
//   film   – a whitish layer over the content while a modal dialog or a blocking notice is up; it
//            also freezes the window's size;
//   notice – a 360 × 100 box with a centred message, for some seconds or until removed;
//   cover  – an empty button over the content that swallows clicks while a blocking notice shows.
// Each exists at most once in the whole process: a new one replaces the current one, and a removal
// removes whatever is current, whoever added it. A timed notice's removal cannot be cancelled, so
// it also removes a later notice that replaced it.
#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include "app/shell/core/Scheduler.h"

class QLabel;
class QPushButton;

namespace zo::shell {

class Overlays {
 public:
  static Overlays& shared();
  // The timed notices' removals run on this scheduler (the application's, or a test's).
  void setScheduler(Scheduler* scheduler) { scheduler_ = scheduler; }

  void addOneThinFilm(QWidget* receiver);
  void removeTheThinFilm(QWidget* receiver);
  void addProgressView(QWidget* receiver, bool canTouch, const QString& message);
  void deleteProgressView(QWidget* receiver, bool canTouch);
  void addTimedProgressView(QWidget* receiver, double seconds, bool canTouch, const QString& message);

  QWidget* film() const { return film_; }
  QWidget* notice() const { return notice_; }
  QLabel* noticeLabel() const { return noticeLabel_; }
  QPushButton* cover() const { return cover_; }

  // The normal window limits, restored when the film goes.
  static QSize minimumWindowSize();
  static QSize maximumWindowSize(const QWidget* window);

 private:
  Overlays() = default;
  Scheduler* scheduler_ = nullptr;
  QPointer<QWidget> film_;
  QPointer<QPushButton> cover_;
  QPointer<QWidget> notice_;
  QPointer<QLabel> noticeLabel_;
};

}  // namespace zo::shell
