/*
 * Implements the client's main window as a thin view: clicks, Escape, close requests and window
 * state changes go to controller_ when one is set, and the controller drives the window back
 * through calls that switch pages, set texts and open or close dialogs. layoutChrome() is the one
 * place that positions the title strip, top bar, page area and splash, and it runs again on
 * resizes and whenever the chrome or splash is shown. The window starts with a fixed-size splash
 * and then moves to the normal frame, whose first paint triggers a one-shot handler. Dialogs are
 * tracked by kind in dialogs_, and terminate() opens the way for a final close.
 */
#include "app/shell/qt/MainWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QTimer>
#include <cmath>

#include "app/shell/core/Texts.h"
#include "app/shell/qt/Dialogs.h"
#include "app/shell/qt/Overlays.h"
#include "app/shell/qt/StallMonitor.h"
#include "app/shell/qt/Theme.h"
#include "app/shell/qt/WindowEdges.h"

namespace zo::shell {

namespace {

QString qs(const char* s) { return QString::fromUtf8(s); }
QString qs(const std::string& s) { return QString::fromStdString(s); }

// With the chrome shown, the page area starts at 27 + 100 + 2 = 129 pixels from the top; without
// it, at 0.
constexpr int kTitleStripHeight = 27;
constexpr int kTopBarHeight = 100;
constexpr int kGapBelowTopBar = 2;

struct ButtonSpec {
  int tag;
  const char* title;
};
// Entries must stay in ascending tag order without gaps from kTagPreview on, because the loop
// stores button i at index i and topButton() looks it up as tag - kTagPreview.
constexpr ButtonSpec kButtons[kTopButtonCount] = {
    {kTagPreview, text::kPreview},
    {kTagAutoAdd, text::kAutoAdd},
    {kTagLocalPlayBack, text::kLocalPlayback},
    {kTagOnlinePlayBack, text::kRemotePlayback},
    {kTagSetting, text::kSettings},
    {kTagLogout, text::kLogout},
    {kTagQuit, text::kQuit},
};

// The splash picture: drawn in code.
class SplashView : public QWidget {
 public:
  explicit SplashView(QWidget* parent) : QWidget(parent) { setObjectName("launchView"); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, width(), height());
    g.setColorAt(0, QColor(24, 52, 78));
    g.setColorAt(1, QColor(8, 18, 28));
    p.fillRect(rect(), g);
    p.setPen(QColor(123, 151, 180));
    // Fonts and text boxes scale with the height. At 600 the name has size 100 in a box from y 120
    // to 320, and the product line has size 50 in a box from 300 to 400.
    p.setFont(theme::font(height() / 6.0, true));
    p.drawText(QRect(0, height() / 5, width(), height() / 3), Qt::AlignCenter, qs(text::kDisplayName));
    p.setFont(theme::font(height() / 12.0));
    p.drawText(QRect(0, height() / 2, width(), height() / 6), Qt::AlignCenter, qs(text::kProductLabel));
  }
};

}  // namespace

// ------------------------------------------------------------------------------------------------
// TopButton

TopButton::TopButton(int tag, const QString& title, QWidget* parent) : QAbstractButton(parent), tag_(tag) {
  setObjectName(QString("topButton%1").arg(tag));
  setToolTip(title);
  setAccessibleName(title);
  setText(title);  // not drawn: the button shows its icon only
  // A checkable button flips its own state on a click before clicked is emitted; setButtonState()
  // then sets the state the controller wants, whichever way the click left it.
  setCheckable(true);
  setCursor(Qt::PointingHandCursor);
}

void TopButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The inset keeps the 1.5-wide outline, half of which falls outside the ellipse, from being cut
  // off at the widget's edge.
  QRectF r = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5);
  // Lit while held down as well as while checked, so a press shows at once.
  bool on = isChecked() || isDown();
  QRadialGradient fill(r.center(), r.width() / 2);
  fill.setColorAt(0, on ? QColor(60, 150, 230) : QColor(70, 96, 118));
  fill.setColorAt(1, on ? QColor(24, 90, 160) : QColor(40, 58, 74));
  p.setBrush(fill);
  p.setPen(QPen(on ? QColor(140, 200, 255) : QColor(100, 130, 150), 1.5));
  p.drawEllipse(r);

  // The icon, drawn in a square of side s around the centre.
  QPointF c = r.center();
  // For a button 67 wide the disc is 64 across and s is about 26.9; the icon strokes below are
  // fractions of it, so they scale with the button.
  double s = r.width() * 0.42;
  p.setPen(QPen(Qt::white, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(Qt::NoBrush);
  switch (tag_) {
    case kTagPreview: {  // a screen with a play mark
      p.drawRoundedRect(QRectF(c.x() - s / 2, c.y() - s * 0.4, s, s * 0.8), 3, 3);
      QPainterPath tri;
      tri.moveTo(c.x() - s * 0.12, c.y() - s * 0.2);
      tri.lineTo(c.x() + s * 0.22, c.y());
      tri.lineTo(c.x() - s * 0.12, c.y() + s * 0.2);
      tri.closeSubpath();
      p.fillPath(tri, Qt::white);
      break;
    }
    case kTagAutoAdd:  // a plus
      p.drawLine(QPointF(c.x() - s / 2, c.y()), QPointF(c.x() + s / 2, c.y()));
      p.drawLine(QPointF(c.x(), c.y() - s / 2), QPointF(c.x(), c.y() + s / 2));
      break;
    case kTagLocalPlayBack:  // a film strip
      p.drawRect(QRectF(c.x() - s / 2, c.y() - s * 0.35, s, s * 0.7));
      for (int i = 0; i < 3; ++i) {
        // The three columns fall at 0.2, 0.5 and 0.8 of the strip's width. The round pen cap turns
        // each point into a dot.
        double x = c.x() - s / 2 + s * (0.2 + 0.3 * i);
        p.drawPoint(QPointF(x, c.y() - s * 0.22));
        p.drawPoint(QPointF(x, c.y() + s * 0.22));
      }
      break;
    case kTagOnlinePlayBack:  // a cloud with a play mark
      // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock. Starting
      // at 90 and spanning 180 degrees draws the left half; the arcs below draw the top and the
      // right half.
      p.drawArc(QRectF(c.x() - s / 2, c.y() - s * 0.25, s * 0.55, s * 0.5), 90 * 16, 180 * 16);
      p.drawArc(QRectF(c.x() - s * 0.2, c.y() - s * 0.45, s * 0.6, s * 0.6), 0, 180 * 16);
      p.drawLine(QPointF(c.x() - s * 0.22, c.y() + s * 0.25), QPointF(c.x() + s * 0.4, c.y() + s * 0.25));
      p.drawArc(QRectF(c.x() + s * 0.1, c.y() - s * 0.15, s * 0.4, s * 0.4), -90 * 16, 180 * 16);
      break;
    case kTagSetting:  // a gear
      p.drawEllipse(c, s * 0.2, s * 0.2);
      for (int i = 0; i < 8; ++i) {
        // Eight teeth, 45 degrees apart, run from 0.32 s to 0.5 s and so stay clear of the hub of
        // radius 0.2 s.
        double a = i * M_PI / 4;
        p.drawLine(QPointF(c.x() + std::cos(a) * s * 0.32, c.y() + std::sin(a) * s * 0.32),
                   QPointF(c.x() + std::cos(a) * s * 0.5, c.y() + std::sin(a) * s * 0.5));
      }
      break;
    case kTagLogout:  // a person
      p.drawEllipse(QPointF(c.x(), c.y() - s * 0.22), s * 0.18, s * 0.18);
      p.drawArc(QRectF(c.x() - s * 0.38, c.y() + s * 0.02, s * 0.76, s * 0.7), 0, 180 * 16);
      break;
    case kTagQuit:  // a power mark
      // From 120 degrees through 300 the arc ends at 420, that is 60, leaving a 60-degree gap
      // centred at the top for the upright stroke.
      p.drawArc(QRectF(c.x() - s * 0.4, c.y() - s * 0.35, s * 0.8, s * 0.8), 120 * 16, 300 * 16);
      p.drawLine(QPointF(c.x(), c.y() - s * 0.5), QPointF(c.x(), c.y() - s * 0.05));
      break;
    default:
      break;
  }
}

// ------------------------------------------------------------------------------------------------
// MainWindow

QJsonObject MainWindow::shotSection() const {
  // The widget count covers the whole application, hidden widgets included, not just this window's
  // children.
  return {{"longestStallMs", static_cast<qint64>(stalls_->longestMs())},
          {"widgets", static_cast<qint64>(QApplication::allWidgets().size())}};
}

void MainWindow::resetLongestStall(const QString&) { stalls_->reset(); }

MainWindow::MainWindow(QWidget* parent, Overlays* overlays)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint),
      overlays_(overlays ? overlays : &Overlays::shared()) {
  setObjectName("MainWindow");
  stalls_ = new StallMonitor(this);
  // The title has to be set before setUpTitleBarV(), which copies windowTitle() into the strip's
  // label.
  setWindowTitle(QString("%1-v%2").arg(qs(text::kDisplayName), ZO_APP_VERSION));
  setAttribute(Qt::WA_StyledBackground, true);
  setStyleSheet("#MainWindow { background-color: black; }");

  topV_ = new QWidget(this);
  topV_->setObjectName("topV");
  topV_->setAttribute(Qt::WA_StyledBackground, true);
  topV_->setStyleSheet("#topV { background-color: rgb(32, 48, 61); }");
  setUpTopFixedViews();

  bottomTotalV_ = new QStackedWidget(this);
  bottomTotalV_->setObjectName("bottomTotalV");

  // Must run before the WindowEdges object is made, because that takes titleStrip_. The predicate
  // handed to it reads launchView_, so it may only be called once the splash below exists.
  setUpTitleBarV();
  // Moved and resized by the mouse in the normal window only (not the splash, not full screen).
  edges_ = new WindowEdges(this, titleStrip_, [this] {
    return normalShown_ && chromeShown_ && !launchView_->isVisible() && !isFullScreen() && !isMaximized();
  });

  launchView_ = new SplashView(this);
  launchView_->hide();
  details_Label_ = new QLabel(launchView_);
  details_Label_->setObjectName("details_Label");
  details_Label_->setStyleSheet("color: white; background: transparent;");
  details_Label_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  version_Label_ = new QLabel(launchView_);
  version_Label_->setObjectName("version_Label");
  version_Label_->setStyleSheet("color: rgb(0, 220, 0); background: transparent;");
  version_Label_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  // A transparent button over the whole window: while the splash shows, it lies on top and takes
  // the clicks meant for the controls beneath.
  canNot_Btn_ = new QPushButton(this);
  canNot_Btn_->setObjectName("canNot_Btn");
  canNot_Btn_->setFlat(true);
  canNot_Btn_->setFocusPolicy(Qt::NoFocus);
  canNot_Btn_->setStyleSheet("background: transparent; border: none;");
  canNot_Btn_->hide();

  // Qt holds back the resize event of a hidden window until it is shown, so the layout is done by
  // hand here. It touches nearly all the children and therefore has to come last.
  resize(Overlays::minimumWindowSize(this));
  layoutChrome();
}

MainWindow::~MainWindow() {
  for (auto& [kind, dialog] : dialogs_)
    if (dialog) dialog->disconnect(this);
}

void MainWindow::setUpTitleBarV() {
  titleStrip_ = new QWidget(this);
  titleStrip_->setObjectName("titleStrip");
  // The filter lets the window see double clicks that land on the strip.
  titleStrip_->installEventFilter(this);
  titleLabel_ = new QLabel(windowTitle(), titleStrip_);
  titleLabel_->setObjectName("titleLabel");
  titleLabel_->setStyleSheet("color: rgb(204, 204, 204); background: transparent;");
  titleLabel_->setFont(theme::font(13));
  // Without this the label would take the mouse events over the title text, and neither the double
  // click nor dragging would reach the strip there.
  titleLabel_->setAttribute(Qt::WA_TransparentForMouseEvents, true);

  // The three buttons are children of the window, not of the strip, so layoutChrome() has to show,
  // hide and raise them separately.
  auto windowButton = [this](const char* name, const QString& glyph) {
    auto* button = new QPushButton(glyph, this);
    button->setObjectName(name);
    button->setFocusPolicy(Qt::NoFocus);
    button->setStyleSheet(
        "QPushButton { color: rgb(220, 220, 220); background: rgb(52, 70, 86); border: 1px solid gray;"
        " border-radius: 3px; } QPushButton:pressed { background: rgb(90, 120, 150); }");
    return button;
  };
  custom_closeBtn_ = windowButton("custom_closeBtn", QString::fromUtf8("✕"));
  custom_zoomBtn_ = windowButton("custom_zoomBtn", QString::fromUtf8("□"));
  custom_miniaturizeBtn_ = windowButton("custom_miniaturizeBtn", QString::fromUtf8("—"));
  connect(custom_closeBtn_, &QPushButton::clicked, this, [this] {
    if (controller_) controller_->clickCustomCloseBtn();
  });
  connect(custom_zoomBtn_, &QPushButton::clicked, this, [this] {
    if (controller_) controller_->clickCustomZoomBtn();
  });
  connect(custom_miniaturizeBtn_, &QPushButton::clicked, this, [this] {
    if (controller_) controller_->clickCustomMiniaturizeBtn();
  });
}

void MainWindow::setUpTopFixedViews() {
  productLabel_ = new QLabel(qs(text::kProductLabel), topV_);
  productLabel_->setObjectName("productLabel");
  productLabel_->setAlignment(Qt::AlignCenter);
  // Bold 30, made smaller until the name fits its 175-px box in the font at hand.
  QFont productFont = theme::font(30, true);
  // Leaves 4 of the 175 pixels as margin and stops at 12 even if the name is still too wide. It
  // relies on theme::font() setting a pixel size, as pixelSize() is -1 for a font sized in points.
  while (productFont.pixelSize() > 12 &&
         QFontMetrics(productFont).horizontalAdvance(productLabel_->text()) > 175 - 4)
    productFont.setPixelSize(productFont.pixelSize() - 1);
  productLabel_->setFont(productFont);
  productLabel_->setStyleSheet("color: white; background: transparent;");
  productLabel_->setGeometry(QRectF(12.5, kTopBarHeight - 27.5 - 45, 175, 45).toRect());

  for (int i = 0; i < kTopButtonCount; ++i) {
    auto* button = new TopButton(kButtons[i].tag, qs(kButtons[i].title), topV_);
    // The pitch of 71.67 leaves 5 pixels between buttons 66.67 wide: the first starts at 205, the
    // seventh at 205 + 430 = 635. Measured from the bar's bottom, they end up with their top at
    // about 16.67.
    float x = 205.0f + 71.66667f * static_cast<float>(i);
    const float side = 200.0f / 3.0f, bottom = 50.0f / 3.0f;
    button->setGeometry(QRectF(x, kTopBarHeight - bottom - side, side, side).toRect());
    int tag = kButtons[i].tag;
    connect(button, &QAbstractButton::clicked, this, [this, tag] {
      if (controller_) controller_->clickTheButton(tag);
    });
    buttons_[static_cast<size_t>(i)] = button;
  }

  // Reads as nobody logged in until setUserLabel() replaces it.
  userName_TextV_ = new QLabel(qs(ViewController::userLabelFor(text::kNobody)), topV_);
  userName_TextV_->setObjectName("userName_TextV");
  userName_TextV_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  userName_TextV_->setFont(theme::font(18));
  userName_TextV_->setStyleSheet("color: rgb(192, 192, 192); background: transparent;");

  time_TextV_ = new QLabel("time", topV_);
  time_TextV_->setObjectName("time_TextV");
  time_TextV_->setAlignment(Qt::AlignCenter);
  time_TextV_->setFont(theme::font(20));
  time_TextV_->setStyleSheet("color: white; background-color: black;");
}

// Recomputes every frame from the current size and flags, so it can be called repeatedly and in
// any window state. Hidden chrome keeps its old frames, and the pages then take the full height.
void MainWindow::layoutChrome() {
  int w = width();
  int top = 0;
  titleStrip_->setVisible(chromeShown_);
  topV_->setVisible(chromeShown_);
  custom_closeBtn_->setVisible(chromeShown_);
  custom_zoomBtn_->setVisible(chromeShown_);
  custom_miniaturizeBtn_->setVisible(chromeShown_);
  if (chromeShown_) {
    titleStrip_->setGeometry(0, 0, w, kTitleStripHeight);
    titleLabel_->setGeometry(3, 7, w - 3, kTitleStripHeight - 7);
    const double h = 23.5, closeW = 43.28947368421053, otherW = 37.10526315789474;
    // The buttons are placed from the right with a pixel between them. In a window 1000 wide,
    // close starts at about 951.7, zoom at 913.6 and minimise at 875.5.
    double right = w - 5;
    custom_closeBtn_->setGeometry(QRectF(right - closeW, -1, closeW, h).toRect());
    right -= closeW + 1;
    custom_zoomBtn_->setGeometry(QRectF(right - otherW, -1, otherW, h).toRect());
    right -= otherW + 1;
    custom_miniaturizeBtn_->setGeometry(QRectF(right - otherW, -1, otherW, h).toRect());
    topV_->setGeometry(0, kTitleStripHeight, w, kTopBarHeight);
    userName_TextV_->setGeometry(w - 180, 30, 170, 20);
    time_TextV_->setGeometry(QRectF(w - 240.0, 170.0f / 3.0f, 240.0, 250.0f / 3.0f - 170.0f / 3.0f).toRect());
    top = kTitleStripHeight + kTopBarHeight + kGapBelowTopBar;
    custom_closeBtn_->raise();
    custom_zoomBtn_->raise();
    custom_miniaturizeBtn_->raise();
  }
  // A window shorter than the chrome would give a negative height, so it is held at 0.
  bottomTotalV_->setGeometry(0, top, w, std::max(0, height() - top));

  launchView_->setGeometry(rect());
  double W = launchView_->width(), H = launchView_->height();
  auto fromBottom = [H](double x, double y, double fw, double fh) {
    return QRectF(x, H - y - fh, fw, fh).toRect();
  };
  QFont splashFont = theme::font(15, true);
  details_Label_->setFont(splashFont);
  version_Label_->setFont(splashFont);
  // Both axes are in 93rds of the width, not of the height. At W = 930 the status text is 450 by
  // 35 and starts 50 from the left and 30 above the bottom; the version text starts at 510.
  details_Label_->setGeometry(fromBottom(5 / 93.0 * W, 3 / 93.0 * W, 45 / 93.0 * W, 3.5 / 93.0 * W));
  version_Label_->setGeometry(fromBottom(51 / 93.0 * W, 3 / 93.0 * W, 38 / 93.0 * W, 3.5 / 93.0 * W));
  canNot_Btn_->setGeometry(rect());
  if (launchView_->isVisible()) {
    // This order matters: the splash must cover the title buttons raised above, and the blocking
    // button must in turn cover the splash.
    launchView_->raise();
    canNot_Btn_->raise();
  }
}

void MainWindow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  layoutChrome();
  // Overlays on this window are laid out after the chrome, once the children have their new
  // frames.
  overlays_->layOut(this);
}

void MainWindow::paintEvent(QPaintEvent* event) {
  QWidget::paintEvent(event);
  QPainter p(this);
  if (chromeShown_) {
    // The strip widget has no background of its own, so the window paints the gradient that shows
    // through it.
    QLinearGradient strip(0, 0, 0, kTitleStripHeight);
    strip.setColorAt(0, QColor(70, 92, 112));
    strip.setColorAt(1, QColor(44, 62, 78));
    p.fillRect(QRect(0, 0, width(), kTitleStripHeight), strip);
  }
  // Paints behind the splash, or before showNormalWindow() has run, do not count as the first
  // normal paint; the handler stays stored for a later one.
  if (launchView_->isVisible() || normalShown_ == false || !afterNormalPaint_) return;
  // The first paint of the normal window: hand over once the event loop has flushed it.
  auto handler = std::move(afterNormalPaint_);
  // A moved-from std::function has an unspecified value, so it is cleared explicitly; that makes
  // the hand-over happen once only.
  afterNormalPaint_ = nullptr;
  // Using the window as context drops the call if the window is destroyed before the timer fires.
  QTimer::singleShot(0, this, [handler] { handler(); });
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == titleStrip_) {
    // Moving by the title strip is the window edges' work; a double click zooms.
    if (event->type() == QEvent::MouseButtonDblClick && controller_) {
      controller_->clickCustomZoomBtn();
    }
  }
  // The double click is not consumed, so the strip still receives it after the zoom.
  return QWidget::eventFilter(watched, event);
}

void MainWindow::addPage(Page page, QWidget* widget) {
  // The map serves lookups by page while the stack becomes the widget's parent. Adding a page a
  // second time redirects the lookup but leaves the earlier widget in the stack.
  pages_[page] = widget;
  bottomTotalV_->addWidget(widget);
}

QWidget* MainWindow::page(Page page) const {
  auto it = pages_.find(page);
  return it == pages_.end() ? nullptr : it->second;
}

QWidget* MainWindow::currentPage() const { return bottomTotalV_->currentWidget(); }

TopButton* MainWindow::topButton(int tag) const {
  // Tags outside the top bar's range yield null, which setButtonState() treats as nothing to do.
  int i = tag - kTagPreview;
  return i >= 0 && i < kTopButtonCount ? buttons_[static_cast<size_t>(i)] : nullptr;
}

QPointer<DialogWindowTemplate> MainWindow::dialog(Dialog dialog) const {
  auto it = dialogs_.find(dialog);
  // Null means either that no such dialog was opened or that it has already been deleted, since
  // the map holds QPointers.
  return it == dialogs_.end() ? nullptr : it->second;
}

// --- MainView ---

void MainWindow::transitionTo(Page page) {
  // An unregistered page leaves the current one in place.
  if (QWidget* widget = this->page(page)) bottomTotalV_->setCurrentWidget(widget);
}

void MainWindow::setButtonState(int tag, bool on) {
  // setChecked() does not emit clicked, so a state set by the controller does not come back to it
  // as a click.
  if (TopButton* button = topButton(tag)) button->setChecked(on);
}

void MainWindow::setUserLabel(const std::string& text) { userName_TextV_->setText(qs(text)); }

void MainWindow::setClockText(const std::string& text) { time_TextV_->setText(qs(text)); }

void MainWindow::present(DialogWindowTemplate* dialog, Dialog kind) {
  // Registered before it is shown, so closeDialog() can find it from the moment it opens.
  dialogs_[kind] = dialog;
  QPointer<MainWindow> self = this;
  auto onClosed = [self, kind, dialog] {
    if (!self) return;
    // The comparison protects a newer dialog of the same kind from being forgotten when an older
    // one closes. Erasing before the controller is told lets it open that kind again from within
    // windowWillClose().
    if (self->dialogs_[kind] == dialog) self->dialogs_.erase(kind);
    if (self->controller_) self->controller_->windowWillClose(kind);
  };
  presentModal(dialog, this, onClosed, overlays_);
}

void MainWindow::openLoginDialog(const LoginDialogSetup& setup) {
  auto* dialog = new UserLoginWindowController(this);
  dialog->setUsers(setup.userNames, setup.chosen, setup.passwordEnabled);
  QPointer<UserLoginWindowController> weak = dialog;
  // OK only hands the name and password over; the dialog stays open until closeDialog() ends it,
  // so a refused login can be tried again. The weak pointer guards against a dialog that is
  // already gone.
  connect(dialog->sureBtn(), &QPushButton::clicked, this, [this, weak] {
    if (!weak || !controller_) return;
    controller_->clickForUserToLogin(weak->userNamePopBtn()->currentText().toStdString(),
                                     weak->passwordTF()->text().toStdString());
  });
  connect(dialog->cancelBtn(), &QPushButton::clicked, this, [this] {
    if (controller_) controller_->clickCancelForUserLogin();
  });
  // Makes Esc and a window close take the same path to the controller as the Cancel button.
  dialog->onCancel = [this] {
    if (controller_) controller_->clickCancelForUserLogin();
  };
  present(dialog, Dialog::Login);
}

void MainWindow::openLogoutDialog() {
  auto* dialog = new UserLogoutWindowController(this);
  // Only OK needs wiring here, as the base class has already connected Cancel to reject().
  connect(dialog->sureBtn(), &QPushButton::clicked, this, [this] {
    if (controller_) controller_->clickForUserToLogout();
  });
  present(dialog, Dialog::Logout);
}

void MainWindow::openQuitDialog() {
  auto* dialog = new QuitAppNoitceWindowController(this);
  connect(dialog->sureBtn(), &QPushButton::clicked, this, [this] {
    if (controller_) controller_->clickForQuitApp();
  });
  present(dialog, Dialog::QuitApp);
}

void MainWindow::openTipDialog(const std::string& message) {
  auto* dialog = new TipOfDevManageWindowController(this);
  dialog->setMessage(qs(message));
  present(dialog, Dialog::Tip);
}

void MainWindow::closeDialog(Dialog kind) {
  QPointer<DialogWindowTemplate> dialog = this->dialog(kind);
  // done() is used rather than reject(), which in the login dialog would call onCancel and report
  // a cancellation to the controller. It still emits finished, so the film goes and
  // windowWillClose() follows.
  if (dialog) dialog->done(QDialog::Accepted);
}

void MainWindow::addProgressView(bool canTouch, const std::string& text) {
  overlays_->addProgressView(this, canTouch, qs(text));
}

void MainWindow::deleteProgressView(bool canTouch) { overlays_->deleteProgressView(this, canTouch); }

void MainWindow::addTimedProgressView(double seconds, bool canTouch, const std::string& text) {
  overlays_->addTimedProgressView(this, seconds, canTouch, qs(text));
}

void MainWindow::showLaunchImgV(bool starting, const RectF& frame) {
  QSize size(static_cast<int>(std::lround(frame.width)), static_cast<int>(std::lround(frame.height)));
  // A frame that rounds to nothing still gives a window of at least 1 by 1. Equal minimum and
  // maximum sizes below then stop the splash from being resized.
  size = size.expandedTo(QSize(1, 1));
  setMinimumSize(size);
  setMaximumSize(size);
  setGeometry(static_cast<int>(frame.x), static_cast<int>(frame.y), size.width(), size.height());
  details_Label_->setText(qs(starting ? text::kLoading : text::kQuitting));
  version_Label_->setText(QString("VERSION:v%1").arg(ZO_APP_VERSION));
  launchView_->show();
  canNot_Btn_->show();
  // layoutChrome() raises the splash only if it is visible, so both show() calls come first.
  layoutChrome();
  update();
}

void MainWindow::dismissLaunchImgV() {
  // The splash's size limits stay in force until showNormalWindow() sets new ones.
  canNot_Btn_->hide();
  launchView_->hide();
}

void MainWindow::showNormalWindow(const RectF& frame, const SizeF& minimum, const SizeF& maximum) {
  // Both limits are set before the frame because the clamp below reads them back. With a minimum
  // of 1024 by 768 and a maximum of 1280 by 800, a frame of 1400 by 700 becomes 1280 by 768.
  setMinimumSize(QSize(static_cast<int>(minimum.width), static_cast<int>(minimum.height)));
  setMaximumSize(QSize(static_cast<int>(maximum.width), static_cast<int>(maximum.height)));
  QSize size(static_cast<int>(frame.width), static_cast<int>(frame.height));
  setGeometry(QRect(QPoint(static_cast<int>(frame.x), static_cast<int>(frame.y)),
                    size.boundedTo(maximumSize()).expandedTo(minimumSize())));
  // Set before update(), so that the paint it causes can run the stored first-paint handler.
  normalShown_ = true;
  layoutChrome();
  update();
}

SizeF MainWindow::screenVisibleSize() const { return Overlays::visibleSizeFor(this); }

void MainWindow::toggleFullScreen() {
  // The controller is not told here; changeEvent() reports the switch once the state has changed.
  if (isFullScreen())
    showNormal();
  else
    showFullScreen();
}

void MainWindow::showChrome(bool show) {
  chromeShown_ = show;
  layoutChrome();
}

void MainWindow::terminate() {
  // Set first, so that a close event arriving during the quit is accepted by closeEvent() instead
  // of being turned into another request. A terminate_ callback, when set, runs in place of
  // quitting the application.
  terminating_ = true;
  if (terminate_)
    terminate_();
  else
    QCoreApplication::quit();
}

void MainWindow::keyPressEvent(QKeyEvent* event) {
  // Escape reaches the window only when the focused control had no use for it.
  if (event->key() != Qt::Key_Escape || !controller_) return QWidget::keyPressEvent(event);
  controller_->cancelOperation();
  // Accepting the key stops it from travelling further up.
  event->accept();
}

void MainWindow::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() != QEvent::WindowStateChange || !controller_) return;
  Qt::WindowStates now = windowState();
  bool wasFull = lastState_ & Qt::WindowFullScreen, isFull = now & Qt::WindowFullScreen;
  bool wasMin = lastState_ & Qt::WindowMinimized, isMin = now & Qt::WindowMinimized;
  // Stored before the controller is called, since a call that changes the state again would
  // re-enter this method and must compare against the new state. Each call below fires on one
  // flag's change: minimising a full-screen window that keeps its full-screen flag reports only
  // the minimising.
  lastState_ = now;
  if (!wasFull && isFull) controller_->windowWillEnterFullScreen();
  if (wasFull && !isFull) controller_->windowWillExitFullScreen();
  if (!wasMin && isMin) controller_->windowWillMiniaturize();
  if (wasMin && !isMin) controller_->windowDidDeminiaturize();
}

void MainWindow::closeEvent(QCloseEvent* event) {
  // Closing the window from outside asks as the close button does; the quit path ends it. While a
  // quit is under way the window stays until its recordings are saved and terminate() is called.
  if (terminating_ || !controller_) {
    // Without a controller there is nobody to ask, so the window just closes.
    event->accept();
    return;
  }
  // Refused even if the controller goes on to quit; only a close after terminate() gets through. A
  // second request during a quit is dropped silently, so the question is not asked twice.
  event->ignore();
  if (!controller_->quitting()) controller_->clickCustomCloseBtn();
}

}  // namespace zo::shell
