#include "tools/zo-drive/Runner.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDateTimeEdit>
#include <QDialog>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QMenu>
#include <QMetaMethod>
#include <QMouseEvent>
#include <QPointer>
#include <QTest>
#include <QTreeView>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <utility>

#include "app/shell/core/ViewController.h"
#include "app/shell/qt/ShellApp.h"
#include "tools/zo-drive/ShotWriter.h"
#include "tools/zo-drive/TargetFinder.h"

namespace zo::drive {

namespace {

constexpr int kPollMs = 20;

QString qs(const std::string& s) { return QString::fromStdString(s); }

// Posted work runs before `then`: two passes through the event queue, the second queued behind
// whatever the first pass's work posted.
void afterPostedWork(QObject* context, std::function<void()> then) {
  QTimer::singleShot(0, context, [context, then = std::move(then)] { QTimer::singleShot(0, context, then); });
}

QModelIndex findRow(const QAbstractItemModel* model, const QModelIndex& parent, const QString& text) {
  for (int r = 0; r < model->rowCount(parent); ++r) {
    for (int c = 0; c < model->columnCount(parent); ++c)
      if (model->index(r, c, parent).data(Qt::DisplayRole).toString() == text)
        return model->index(r, c, parent);
    QModelIndex child = model->index(r, 0, parent);
    if (model->hasChildren(child))
      if (QModelIndex found = findRow(model, child, text); found.isValid()) return found;
  }
  return {};
}

QString plain(QString menuText) { return menuText.remove('&'); }

// What a mouse delivers for a double click: press, release, double-click press, release.
void doubleClick(QWidget* w, QPoint at) {
  QPointer<QWidget> alive = w;
  QTest::mouseClick(w, Qt::LeftButton, {}, at);
  const QPoint global = w->mapToGlobal(at);
  QMouseEvent second(QEvent::MouseButtonDblClick, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  if (alive) QApplication::sendEvent(w, &second);
  QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  if (alive) QApplication::sendEvent(w, &release);
}

// A value of `slider`: N as it stands, P% of its range from its minimum.
int sliderValue(const QAbstractSlider* slider, const std::string& value) {
  if (value.back() != '%') return std::stoi(value);
  const double share = numberIn(value.substr(0, value.size() - 1)) / 100;
  return slider->minimum() + int(std::lround(share * (double(slider->maximum()) - slider->minimum())));
}

// What dragging the handle does, whatever the style draws: pressed, moved in a few steps (each a
// `sliderMoved`), released at `to`.
void dragHandle(QAbstractSlider* slider, int to) {
  QPointer<QAbstractSlider> alive = slider;
  const int from = slider->sliderPosition();
  slider->setSliderDown(true);
  for (int k = 1; k <= 8 && alive; ++k) slider->setSliderPosition(from + int((qint64(to) - from) * k / 8));
  if (alive) slider->setSliderDown(false);
}

// Key by key: ASCII through QTest's key map, any other character (a surrogate pair kept whole) as
// a key event carrying its text, as an input method would deliver it.
void typeText(QWidget* w, const QString& text) {
  for (int i = 0; i < text.size(); ++i) {
    QChar c = text[i];
    if (c.unicode() < 128 && c.isPrint()) {
      QTest::keyClick(w, char(c.unicode()));
      continue;
    }
    QString one(c);
    if (c.isHighSurrogate() && i + 1 < text.size()) one += text[++i];
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, one);
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, one);
    QApplication::sendEvent(w, &release);
  }
}

// How often `needle` occurs in the file at `path` (0 when it cannot be read).
int occurrences(const std::string& path, const std::string& needle) {
  std::ifstream in(path, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  int n = 0;
  for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + needle.size()))
    ++n;
  return n;
}

}  // namespace

Runner::Runner(zo::shell::ShellApp& shell, std::vector<Step> steps, double stepTimeoutSeconds,
               StateReader states)
    : shell_(shell),
      window_(&shell.window()),
      steps_(std::move(steps)),
      stepTimeout_(stepTimeoutSeconds),
      states_(std::move(states)) {
  watchdog_.setSingleShot(true);
  connect(&watchdog_, &QTimer::timeout, this,
          [this] { fail(kExitTimeout, QString("step took longer than %1 s").arg(stepTimeout_)); });
}

void Runner::start() {
  poll([this] { return window_->isVisible() && !shell_.window().launchView()->isVisible(); }, 60,
       "the main window");
}

QWidget* Runner::currentPage() const { return shell_.window().currentPage(); }

void Runner::collectNotices() {
  for (const QString& text : visibleNotices(window_))
    if (!notices_.contains(text)) notices_ << text;
}

void Runner::fail(int code, const QString& why) {
  QString where =
      current_ ? QString("line %1: %2: ").arg(current_->line).arg(qs(current_->source).trimmed()) : QString();
  std::fprintf(stderr, "zo-drive: %s%s\n", qPrintable(where), qPrintable(why));
  if (code == kExitTimeout) {
    collectNotices();
    QString error;
    QString file = QString("zo-drive-timeout-line%1.png").arg(current_ ? current_->line : 0);
    if (writeShot(window_, currentPage(), notices_, {}, file, &error))
      std::fprintf(stderr, "zo-drive: shot written to %s\n", qPrintable(file));
  }
  std::fflush(nullptr);
  std::_Exit(code);
}

QWidget* Runner::target(const std::string& name, bool needEnabled) {
  Found f = findTarget(qs(name), window_, currentPage(), needEnabled);
  if (!f.widget) fail(kExitNoTarget, QString("target \"%1\": %2").arg(qs(name), f.problem));
  return f.widget;
}

void Runner::done() {
  watchdog_.stop();
  // Each step's time goes to the log, so a slow script shows where it waited.
  if (current_)
    std::fprintf(stderr, "zo-drive: line %d took %lld ms: %s\n", current_->line,
                 static_cast<long long>(stepClock_.elapsed()), qPrintable(qs(current_->source).trimmed()));
  int generation = ++generation_;
  afterPostedWork(this, [this, generation] {
    if (generation != generation_) return;
    collectNotices();
    next();
  });
}

void Runner::next() {
  if (index_ >= steps_.size()) {
    current_ = nullptr;
    return;  // the script is over; the client runs on until it is closed
  }
  current_ = &steps_[index_++];
  ++generation_;
  stepClock_.start();
  // A waiting step has a limit of its own.
  if (current_->verb.rfind("wait", 0) != 0) watchdog_.start(int(stepTimeout_ * 1000));
  run(*current_);
}

void Runner::poll(std::function<bool()> finished, double seconds, const QString& what) {
  auto deadline = std::make_shared<QElapsedTimer>();
  deadline->start();
  int generation = generation_;
  auto tick = std::make_shared<std::function<void()>>();
  *tick = [this, finished, seconds, what, deadline, generation, tick] {
    if (generation != generation_) return;
    if (finished()) {
      if (current_)
        done();
      else
        next();  // the start: the first step
      return;
    }
    if (deadline->elapsed() > qint64(seconds * 1000)) fail(kExitTimeout, "timed out waiting for " + what);
    QTimer::singleShot(kPollMs, this, *tick);
  };
  QTimer::singleShot(0, this, *tick);
}

void Runner::clickPage(const std::string& path) {
  QStringList parts = qs(path).split('/');
  const QString top = parts.takeFirst();
  int tag = top == "live"     ? zo::shell::kTagPreview
            : top == "local"  ? zo::shell::kTagLocalPlayBack
            : top == "remote" ? zo::shell::kTagOnlinePlayBack
                              : zo::shell::kTagSetting;
  QWidget* button = target(QString("topButton%1").arg(tag).toStdString());
  QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
  afterPostedWork(this, [this, parts] {
    bool loginOpen = false;
    for (QWidget* d : openDialogs(window_)) loginOpen |= d->objectName() == "UserLoginWindowController";
    if (loginOpen) {
      // The login gate opened instead: the step succeeds, the page (and its sub-pages) follow
      // the next login.
      pendingSubPages_ = parts;
      done();
    } else {
      openSubPages(parts);
    }
  });
}

void Runner::openSubPages(QStringList parts) {
  if (parts.isEmpty()) {
    done();
    return;
  }
  QWidget* w = target(parts.takeFirst().toStdString());
  QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
  afterPostedWork(this, [this, parts] { openSubPages(parts); });
}

void Runner::run(const Step& s) {
  const auto& a = s.args;
  const std::string& v = s.verb;
  if (v == "page") {
    clickPage(a[0]);
  } else if (v == "login") {
    QWidget* dialog = nullptr;
    for (QWidget* d : openDialogs(window_))
      if (d->objectName() == "UserLoginWindowController") dialog = d;
    if (!dialog) fail(kExitNoTarget, "no login dialog is open");
    auto* users = dialog->findChild<QComboBox*>("userNamePopBtn");
    auto* password = dialog->findChild<QLineEdit*>("passwordTF");
    if (!users || !password) fail(kExitNoTarget, "the login dialog has no user or password field");
    int index = users->findText(qs(a[0]));
    if (index >= 0) {
      users->setCurrentIndex(index);
    } else if (users->isEditable()) {
      users->setEditText(qs(a[0]));
    } else {
      fail(kExitNoTarget, QString("no user \"%1\" in the login dialog").arg(qs(a[0])));
    }
    if (password->isEnabled()) password->setText(qs(a[1]));
    auto* ok = dialog->findChild<QAbstractButton*>("sureBtn");
    if (!ok) fail(kExitNoTarget, "the login dialog has no OK button");
    QStringList sub = std::exchange(pendingSubPages_, {});
    QTest::mouseClick(ok, Qt::LeftButton, {}, ok->rect().center());
    afterPostedWork(this, [this, sub] { openSubPages(sub); });
  } else if (v == "confirm") {
    QList<QWidget*> dialogs = openDialogs(window_);
    if (dialogs.isEmpty()) fail(kExitNoTarget, "no dialog is open");
    auto* button = dialogs.first()->findChild<QAbstractButton*>(a[0] == "yes" ? "sureBtn" : "cancelBtn");
    if (!button || !button->isVisible())
      fail(kExitNoTarget, QString("the dialog has no %1 button").arg(qs(a[0])));
    done();
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
  } else if (v == "click" || v == "double-click") {
    QWidget* w = target(a[0]);
    done();
    if (v == "click")
      QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
    else
      doubleClick(w, w->rect().center());
  } else if (v == "right-click") {
    QWidget* w = target(a[0]);
    QPoint at = w->rect().center();
    done();  // the menu's own event loop runs the next steps
    QTest::mouseClick(w, Qt::RightButton, {}, at);
    QContextMenuEvent menu(QContextMenuEvent::Mouse, at, w->mapToGlobal(at));
    QApplication::sendEvent(w, &menu);
  } else if (v == "press") {
    QPointer<QWidget> w = target(a[0]);
    QTest::mousePress(w, Qt::LeftButton, {}, w->rect().center());
    QTimer::singleShot(std::stoi(a[1]), this, [this, w] {
      if (!w) fail(kExitNoTarget, "the pressed widget went away");
      done();
      QTest::mouseRelease(w, Qt::LeftButton, {}, w->rect().center());
    });
  } else if (v == "drag") {
    QWidget* w = target(a[0]);
    QPoint from(std::stoi(a[1]), std::stoi(a[2])), to(std::stoi(a[3]), std::stoi(a[4]));
    QTest::mousePress(w, Qt::LeftButton, {}, from);
    for (int k = 1; k <= 8; ++k) QTest::mouseMove(w, from + (to - from) * k / 8);
    done();
    QTest::mouseRelease(w, Qt::LeftButton, {}, to);
  } else if (v == "slide") {
    auto* slider = qobject_cast<QAbstractSlider*>(target(a[0]));
    if (!slider) fail(kExitNoTarget, QString("\"%1\" is not a slider").arg(qs(a[0])));
    const int to = sliderValue(slider, a[1]);
    if (to < slider->minimum() || to > slider->maximum())
      fail(kExitNoTarget, QString("%1 is outside the slider's range %2 to %3")
                              .arg(qs(a[1]))
                              .arg(slider->minimum())
                              .arg(slider->maximum()));
    done();
    dragHandle(slider, to);
  } else if (v == "type") {
    QWidget* w = target(a[0]);
    w->setFocus(Qt::OtherFocusReason);
    done();
    typeText(w, qs(a[1]));
  } else if (v == "key") {
    // Where the system puts a typed key: the focused window, whose focused widget gets it first.
    const QKeySequence keys = QKeySequence::fromString(qs(a[0]), QKeySequence::PortableText);
    if (keys.count() != 1 || keys[0].key() == Qt::Key_unknown)
      fail(kExitNoTarget, QString("\"%1\" is not one key").arg(qs(a[0])));
    QWindow* to = QGuiApplication::focusWindow() ? QGuiApplication::focusWindow() : window_->windowHandle();
    done();
    QTest::keyClick(to, keys[0].key(), keys[0].keyboardModifiers());
  } else if (v == "choose") {
    auto* combo = qobject_cast<QComboBox*>(target(a[0]));
    if (!combo) fail(kExitNoTarget, QString("\"%1\" is not a pop-up").arg(qs(a[0])));
    int index = combo->findText(qs(a[1]));
    if (index < 0) fail(kExitNoTarget, QString("no item \"%1\"").arg(qs(a[1])));
    done();
    // What picking the item in the open pop-up does: the choice changes, then it is announced.
    combo->setCurrentIndex(index);
    emit combo->activated(index);
    emit combo->textActivated(combo->itemText(index));
  } else if (v == "row" || v == "double-click-row") {
    auto* view = qobject_cast<QAbstractItemView*>(target(a[0]));
    if (!view || !view->model()) fail(kExitNoTarget, QString("\"%1\" is not a table or tree").arg(qs(a[0])));
    QModelIndex index = findRow(view->model(), view->rootIndex(), qs(a[1]));
    if (!index.isValid()) fail(kExitNoTarget, QString("no row with \"%1\"").arg(qs(a[1])));
    for (QModelIndex p = index.parent(); p.isValid(); p = p.parent())
      if (auto* tree = qobject_cast<QTreeView*>(view)) tree->expand(p);
    view->scrollTo(index);
    view->doItemsLayout();  // the expansion and scrolling lay out later otherwise
    QRect cell = view->visualRect(index);
    if (!cell.isValid() || !view->viewport()->rect().intersects(cell))
      fail(kExitNoTarget, QString("row \"%1\" is not on show").arg(qs(a[1])));
    done();
    if (v == "row")
      QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, cell.center());
    else
      doubleClick(view->viewport(), cell.center());
  } else if (v == "menu") {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!menu) fail(kExitNoTarget, "no context menu is open");
    QAction* found = nullptr;
    for (QAction* action : menu->actions())
      if (action->isVisible() && plain(action->text()) == qs(a[0])) found = action;
    if (!found) fail(kExitNoTarget, QString("no menu item \"%1\"").arg(qs(a[0])));
    if (!found->isEnabled()) fail(kExitNoTarget, QString("menu item \"%1\": disabled").arg(qs(a[0])));
    done();
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(found).center());
  } else if (v == "invoke") {
    // A method of the widget that takes one text (a slot or Q_INVOKABLE): a test hook a page
    // offers for what no control leads to. One that answers false refuses the step.
    QWidget* w = target(a[0], false);
    const QMetaObject* meta = w->metaObject();
    int at = meta->indexOfMethod(QMetaObject::normalizedSignature((a[1] + "(QString)").c_str()));
    if (at < 0) fail(kExitNoTarget, QString("\"%1\" has no method %2(QString)").arg(qs(a[0]), qs(a[1])));
    QMetaMethod method = meta->method(at);
    bool ok = true;
    bool called =
        method.returnType() == QMetaType::Bool
            ? method.invoke(w, Qt::DirectConnection, Q_RETURN_ARG(bool, ok), Q_ARG(QString, qs(a[2])))
            : method.invoke(w, Qt::DirectConnection, Q_ARG(QString, qs(a[2])));
    if (!called || !ok)
      fail(kExitNoTarget, QString("%1 of \"%2\" refused \"%3\"").arg(qs(a[1]), qs(a[0]), qs(a[2])));
    done();
  } else if (v == "wait") {
    QTimer::singleShot(std::stoi(a[0]), this, [this] { done(); });
  } else if (v == "wait-for") {
    const QString name = qs(a[0]), cond = qs(a[1]);
    poll(
        [this, name, cond] {
          Found f = findTarget(name, window_, currentPage(), false);
          if (cond == "hidden") return f.widget == nullptr;
          if (!f.widget) return false;
          if (cond == "visible") return true;
          if (cond == "enabled") return f.widget->isEnabled();
          const QString text = widgetText(f.widget);
          // text>=: a read-out of the same length at or past it, character by character: a time
          // that has reached a point, whichever second the last look saw.
          if (cond.startsWith("text>=")) return text.size() == cond.size() - 6 && text >= cond.mid(6);
          return text == cond.mid(5);
        },
        numberIn(a[2]), name + " " + cond);
  } else if (v == "wait-colour") {
    // Until the screen shows the colour at T's centre, each channel within 60 of it: a picture
    // drawn is on the screen only once the window has been composed with it.
    const QString name = qs(a[0]);
    const QColor want(qs(a[1]));
    poll(
        [this, name, want] {
          Found f = findTarget(name, window_, currentPage(), false);
          if (!f.widget) return false;
          const QColor c = centreColour(window_, f.widget);
          return c.isValid() && std::abs(c.red() - want.red()) < 60 &&
                 std::abs(c.green() - want.green()) < 60 && std::abs(c.blue() - want.blue()) < 60;
        },
        numberIn(a[2]), name + " showing " + qs(a[1]));
  } else if (v == "wait-more" || v == "wait-count") {
    // Until the number at PATH of the page sections has grown by N since the step began
    // (wait-more), or is at least N (wait-count: a count that may already have grown).
    const QString path = qs(a[0]);
    double start = 0;
    if (!sectionNumber(window_, path, &start)) fail(kExitNoTarget, QString("no number at %1").arg(path));
    const double target = v == "wait-more" ? start + numberIn(a[1]) : numberIn(a[1]);
    poll(
        [this, path, target] {
          double now = 0;
          return sectionNumber(window_, path, &now) && now >= target;
        },
        numberIn(a[2]), path + (v == "wait-more" ? " up by " : " at least ") + qs(a[1]));
  } else if (v == "wait-state") {
    const std::string uid = a[0];
    const bool negate = a[1][0] == '!';
    const int want = std::stoi(negate ? a[1].substr(1) : a[1]);
    int state = 0;
    if (!states_ || !states_(uid, &state)) fail(kExitNoTarget, QString("no camera %1").arg(qs(uid)));
    poll(
        [this, uid, want, negate] {
          int now = 0;
          return states_(uid, &now) && (now == want) != negate;
        },
        numberIn(a[2]), QString("camera %1 state %2").arg(qs(uid), qs(a[1])));
  } else if (v == "wait-file") {
    const std::string path = a[0], needle = a[1];
    const int want = std::stoi(a[2]);
    poll([path, needle, want] { return occurrences(path, needle) >= want; }, numberIn(a[3]),
         QString("%1 times \"%2\" in %3").arg(want).arg(qs(needle), qs(path)));
  } else if (v == "set-date") {
    auto* edit = qobject_cast<QDateTimeEdit*>(target(a[0]));
    if (!edit) fail(kExitNoTarget, QString("\"%1\" is not a date field").arg(qs(a[0])));
    const QDate day = QDate::fromString(qs(a[1]), Qt::ISODate);
    if (!day.isValid() || day < edit->minimumDate() || day > edit->maximumDate())
      fail(kExitNoTarget, QString("%1 is not a day the field takes").arg(qs(a[1])));
    done();
    edit->setDate(day);  // what picking the day in the field's calendar does
  } else if (v == "shot") {
    collectNotices();
    QString error;
    if (!writeShot(window_, currentPage(), notices_, {}, qs(a[0]), &error)) fail(kExitNoTarget, error);
    done();
  } else if (v == "quit") {
    watchdog_.stop();
    current_ = nullptr;
    shell_.quitBySignal();  // the quit path: quit splash, cameras closed, then the end
  }
}

}  // namespace zo::drive
