/*
 * Puts notices, click covers and films over a widget and takes them away again, keeping at most
 * one of each per Overlays. A blocking notice is built as cover, film, then box, and the film also
 * pins the window's size until its removal restores the normal limits. Timed notices go through
 * the same path and leave a removal with the scheduler, tied to the notice by owner and serial
 * number. WindowNotices passes port calls on to these methods for one window.
 */
#include "app/shell/qt/Overlays.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

#include "app/shell/qt/Theme.h"

namespace zo::shell {

namespace {
constexpr int kNoticeWidth = 360;
constexpr int kNoticeHeight = 100;
// Least space above and below the text; the label takes the box's full width.
constexpr int kNoticeMargin = 8;
constexpr double kNoticeFontPt = 16;
const QColor kFilmColour(255, 255, 255, 77);  // white at alpha 0.3

// The window's content: the top-level widget of the receiver.
QWidget* contentOf(QWidget* receiver) { return receiver ? receiver->window() : nullptr; }
}  // namespace

Overlays& Overlays::shared() {
  static Overlays overlays;
  return overlays;
}

// The visible size of the window's screen (the primary one for a window not yet on a screen), as
// the window limits take it; nothing without a screen.
SizeF Overlays::visibleSizeFor(const QWidget* window) {
  const QScreen* screen = window && window->screen() ? window->screen() : QGuiApplication::primaryScreen();
  const QSize visible = screen ? screen->availableGeometry().size() : QSize(0, 0);
  return SizeF{double(visible.width()), double(visible.height())};
}

QSize Overlays::minimumWindowSize(const QWidget* window) {
  // The qualified name is needed: inside the class, the bare name finds this member and hides the
  // free function.
  const SizeF minimum = zo::shell::minimumWindowSize(visibleSizeFor(window));
  return QSize(int(minimum.width), int(minimum.height));
}

QSize Overlays::maximumWindowSize(const QWidget* window) {
  const SizeF maximum = zo::shell::maximumWindowSize(visibleSizeFor(window));
  return QSize(int(maximum.width), int(maximum.height));
}

void Overlays::addOneThinFilm(QWidget* receiver) {
  if (!receiver) return;
  // Runs before the size is read below, because it lifts an earlier freeze and restoring the
  // limits can itself resize the window.
  removeTheThinFilm(receiver);
  QWidget* window = receiver->window();
  // Equal minimum and maximum sizes are what stop the user resizing the window.
  window->setMinimumSize(window->size());
  window->setMaximumSize(window->size());
  auto* film = new QWidget(receiver);
  film->setObjectName("WindowFilm");
  film->setProperty(kSeeThroughProperty, kFilmColour);
  film->setAttribute(Qt::WA_StyledBackground, true);
  film->setStyleSheet(QString("background-color: rgba(%1, %2, %3, %4);")
                          .arg(kFilmColour.red())
                          .arg(kFilmColour.green())
                          .arg(kFilmColour.blue())
                          .arg(kFilmColour.alpha()));
  film->setGeometry(receiver->rect());
  film->show();
  film->raise();
  film_ = film;
}

void Overlays::removeTheThinFilm(QWidget* receiver) {
  if (film_) {
    // Hidden at once, since deleteLater only takes effect when control returns to the event loop.
    film_->hide();
    film_->deleteLater();
  }
  film_ = nullptr;
  if (!receiver) return;
  QWidget* window = receiver->window();
  window->setMinimumSize(minimumWindowSize(window));
  window->setMaximumSize(maximumWindowSize(window));
}

void Overlays::addProgressView(QWidget* receiver, bool canTouch, const QString& message, Owner owner) {
  if (!receiver) return;
  // The notice on show goes first, with its cover: a second blocking notice must not leave the
  // first one's cover behind, swallowing clicks with nothing left to remove it.
  if (notice_ || cover_) deleteProgressView(receiver, !cover_);
  // Set only after the old notice is gone, because deleteProgressView clears the owner and the
  // blocking flag.
  noticeOwner_ = owner ? owner : receiver;
  noticeBlocking_ = !canTouch;
  ++noticeSerial_;
  if (!canTouch) {
    auto* cover = new QPushButton(receiver);
    cover->setObjectName("TouchCover");
    cover->setProperty(kSeeThroughProperty, QColor(Qt::transparent));
    cover->setFlat(true);
    cover->setStyleSheet("background: transparent; border: none;");
    cover->setFocusPolicy(Qt::NoFocus);
    cover->setGeometry(receiver->rect());
    cover->show();
    cover->raise();
    cover_ = cover;
    addOneThinFilm(contentOf(receiver));
  }
  // Made after the cover and film so that, when the receiver is the window itself, raising the box
  // puts it above both.
  auto* box = new QWidget(receiver);
  box->setObjectName("NoticeBox");
  box->setAttribute(Qt::WA_StyledBackground, true);
  box->setStyleSheet("#NoticeBox { background-color: white; border: 1px solid rgb(192, 192, 192); }");
  auto* label = new QLabel(box);
  label->setObjectName("NoticeLabel");
  label->setAlignment(Qt::AlignCenter);
  label->setWordWrap(true);
  label->setFont(theme::font(kNoticeFontPt));
  label->setStyleSheet("color: black; background: transparent;");
  label->setText(message);
  // A message longer than the box's lines (a file's path) makes the box taller, never cut off:
  // the label is as tall as its own wrapping of the text needs.
  const int h = std::max(
      {static_cast<int>(theme::sizeForLblContent(message, kNoticeWidth, label->font()).height() + 0.5),
       label->heightForWidth(kNoticeWidth), kNoticeHeight / 3});
  // With h = 33 the box stays 100 high and the label starts at y = 33; with h = 120 it grows to
  // 136 and the label starts at 8.
  const int boxHeight = std::max(kNoticeHeight, h + 2 * kNoticeMargin);
  box->resize(kNoticeWidth, boxHeight);
  label->setGeometry(0, (boxHeight - h) / 2, kNoticeWidth, h);
  box->show();
  box->raise();
  notice_ = box;
  noticeLabel_ = label;
  layOut(receiver);
}

void Overlays::layOut(QWidget* receiver) {
  if (!receiver) return;
  // Positions are relative to the parent, so a call for a widget other than the notice's parent
  // must not move it.
  if (notice_ && notice_->parentWidget() == receiver)
    notice_->move((receiver->width() - notice_->width()) / 2, (receiver->height() - notice_->height()) / 2);
  if (cover_ && cover_->parentWidget() == receiver) cover_->setGeometry(receiver->rect());
}

// canTouch must match how the notice was shown: true leaves the cover and film in place. The
// serial is not reset here, so a pending timed removal can never match a later notice.
void Overlays::deleteProgressView(QWidget* receiver, bool canTouch) {
  if (!canTouch) {
    if (cover_) {
      cover_->hide();
      cover_->deleteLater();
    }
    cover_ = nullptr;
    removeTheThinFilm(contentOf(receiver));
  }
  if (notice_) {
    notice_->hide();
    notice_->deleteLater();
  }
  notice_ = nullptr;
  noticeLabel_ = nullptr;
  noticeOwner_ = nullptr;
  noticeBlocking_ = false;
}

void Overlays::removeNoticeOf(QWidget* receiver, Owner owner) {
  if (!owner) owner = receiver;
  if (!notice_ || noticeOwner_ != owner) return;
  // The stored flag picks the mode, so a blocking notice takes its cover and film with it.
  deleteProgressView(receiver, !noticeBlocking_);
}

void Overlays::addTimedProgressView(QWidget* receiver, double seconds, bool canTouch, const QString& message,
                                    Owner owner) {
  addProgressView(receiver, canTouch, message, owner);
  // Without a scheduler the notice stays until it is removed or replaced.
  if (!scheduler_) return;
  QPointer<QWidget> target = receiver;
  Owner shown = noticeOwner_;
  // Read after the notice is shown, so it is that notice's own number. If notice 4 is replaced by
  // 5 before its time is up, its callback compares 4 with 5 and does nothing, even when both have
  // the same owner.
  const uint64_t serial = noticeSerial_;
  scheduler_->after(static_cast<int64_t>(seconds * 1000), [this, target, shown, serial] {
    if (target && serial == noticeSerial_) removeNoticeOf(target, shown);
  });
}

void WindowNotices::show(Owner owner, bool blocking, const std::string& message) {
  // The port says "blocking" where Overlays says "can touch", hence the negation. Once the window
  // is destroyed the guarded pointer is null and the call shows nothing.
  overlays_.addProgressView(window_, !blocking, QString::fromStdString(message), owner);
}

void WindowNotices::showFor(Owner owner, double seconds, bool blocking, const std::string& message) {
  overlays_.addTimedProgressView(window_, seconds, !blocking, QString::fromStdString(message), owner);
}

void WindowNotices::remove(Owner owner) {
  // A null owner is dropped here because removeNoticeOf would read it as the window and remove a
  // notice shown under the default owner.
  if (owner) overlays_.removeNoticeOf(window_, owner);
}

}  // namespace zo::shell
