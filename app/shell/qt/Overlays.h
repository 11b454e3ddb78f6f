// The overlays every page shows its results, waits and blocking states with, on a widget (usually
// the main window's content):
//   film   – a whitish layer over the content while a modal dialog or a blocking notice is up; it
//            also freezes the window's size;
//   notice – a 360-wide box (100 high, taller for a longer message) with a centred message, for
//            some seconds or until removed;
//   cover  – an empty button over the content that swallows clicks while a blocking notice shows.
// Each exists at most once per Overlays: a new notice replaces the current one together with its
// cover. A notice has an owner (by default the widget it was shown on); removing by owner removes
// the notice only while it is still that owner's. A timed removal belongs to its one notice: it
// removes nothing once a newer notice, of any owner, has taken its place. The application makes one Overlays
// and hands it to the window and the pages; shared() is the instance for code that is given none.
#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>
#include <cstdint>

#include "app/core/Notices.h"
#include "app/shell/core/Scheduler.h"
#include "app/shell/core/WindowGeometry.h"

class QLabel;
class QPushButton;

namespace zo::shell {

class Overlays {
 public:
  // Set on an overlay that lets what lies under it show through (the film, the cover), with the
  // colour it lays over it (transparent for none): a native window under it (the live grid's
  // pictures) stays visible there and lays that colour over itself, where an overlay without the
  // property is kept clear of that window.
  static constexpr const char* kSeeThroughProperty = "zoSeeThrough";
  using Owner = zo::app::Notices::Owner;
  Overlays() = default;
  static Overlays& shared();
  // The timed notices' removals run on this scheduler (the application's, or a test's).
  void setScheduler(Scheduler* scheduler) { scheduler_ = scheduler; }

  void addOneThinFilm(QWidget* receiver);
  void removeTheThinFilm(QWidget* receiver);
  // `owner` nullptr stands for the receiver.
  void addProgressView(QWidget* receiver, bool canTouch, const QString& message, Owner owner = nullptr);
  void deleteProgressView(QWidget* receiver, bool canTouch);
  void addTimedProgressView(QWidget* receiver, double seconds, bool canTouch, const QString& message,
                            Owner owner = nullptr);
  // Removes the notice on show (and its cover) when `owner` showed it.
  void removeNoticeOf(QWidget* receiver, Owner owner);
  // Keeps the notice centred and the cover whole when the receiver changes size (a notice shown
  // while the window is still coming up, or one that lets the window be resized).
  void layOut(QWidget* receiver);

  QWidget* film() const { return film_; }
  QWidget* notice() const { return notice_; }
  QLabel* noticeLabel() const { return noticeLabel_; }
  QPushButton* cover() const { return cover_; }

  // The normal window limits, restored when the film goes.
  static QSize minimumWindowSize(const QWidget* window);
  static QSize maximumWindowSize(const QWidget* window);
  static SizeF visibleSizeFor(const QWidget* window);

 private:
  Overlays(const Overlays&) = delete;
  Overlays& operator=(const Overlays&) = delete;
  Scheduler* scheduler_ = nullptr;
  Owner noticeOwner_ = nullptr;
  bool noticeBlocking_ = false;
  // Counts the notices shown: the token of the one on show.
  uint64_t noticeSerial_ = 0;
  QPointer<QWidget> film_;
  QPointer<QPushButton> cover_;
  QPointer<QWidget> notice_;
  QPointer<QLabel> noticeLabel_;
};

// The notices port over the overlays of one window.
class WindowNotices : public zo::app::Notices {
 public:
  WindowNotices(Overlays& overlays, QWidget* window) : overlays_(overlays), window_(window) {}
  void show(Owner owner, bool blocking, const std::string& message) override;
  void showFor(Owner owner, double seconds, bool blocking, const std::string& message) override;
  void remove(Owner owner) override;

 private:
  Overlays& overlays_;
  QPointer<QWidget> window_;
};

}  // namespace zo::shell
