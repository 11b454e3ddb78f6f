/*
 * Builds the controls of two settings pages with computed positions, anew at each activate. On the
 * first, an event filter on the name label starts and stops a timer, and a timeout passes the
 * openLog callback of the context to RunLogSwitching. On the second, the switch and the two radio
 * buttons forward clicks to that page's own RunLogSwitching, and the path field gets the folder
 * menu. The first page hides its controls on leaving and drops them at the next activate, while
 * the second drops them at once.
 */
#include "app/settings/qt/VersionViewController.h"

#include <QButtonGroup>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMouseEvent>
#include <algorithm>

#include "app/settings/core/SettingTexts.h"
#include "app/shell/qt/CommonWidgets.h"
#include "app/shell/qt/Theme.h"
#include "sdk/p2p/VarnexSDK.h"

namespace zo::settings {

namespace {

QString qs(const char* s) { return QString::fromUtf8(s); }

// The name serves both as object name and as style selector, which limits the background to the
// page itself instead of its labels.
void setPageBackground(QWidget* page, const char* name) {
  page->setObjectName(name);
  page->setAttribute(Qt::WA_StyledBackground, true);
  page->setStyleSheet(QString("#%1 { background-color: rgb(33, 50, 62); }").arg(name));
}

QLabel* textField(QWidget* parent, const QString& text, const char* name, double size, bool plain) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(name);
  label->setFont(zo::shell::theme::font(size));
  label->setAlignment(Qt::AlignCenter);
  label->setStyleSheet(plain ? "color: rgb(192, 192, 192); background: transparent;"
                             : "color: black; background: white; border: 1px solid rgb(160, 160, 160);");
  return label;
}

}  // namespace

// ------------------------------------------------------------------------------------------------
// Version page

VersionViewController::VersionViewController(const SettingContext& context, QWidget* parent)
    : QWidget(parent),
      context_(context),
      switching_(context.services.runLog, context.services.notices, this) {
  setPageBackground(this, "vesrionVC");
  // Without single-shot mode the timeout would repeat for as long as the button stays down.
  press_.setSingleShot(true);
  connect(&press_, &QTimer::timeout, this,
          [this] { switching_.checkIsOpenLogAndGoToStartLog(context_.openLog); });
}

VersionViewController::~VersionViewController() {
  if (context_.services.notices) context_.services.notices->remove(this);
}

// deactivate merely hides the labels, so without the drop at the start each showing would add five
// more to the page.
void VersionViewController::activate() {
  dropContent(this);  // what the last showing left hidden
  // Five fields centred on the page: the name, the version caption and value above the middle,
  // the SDK caption and value below it.
  const int cx = width() / 2, cy = height() / 2;
  QString name = QGuiApplication::applicationDisplayName();
  if (name.isEmpty()) name = QCoreApplication::applicationName();
  QLabel* title = textField(this, name, "appNameLabel", 50, true);
  QLabel* caption = textField(this, qs("版本号:"), "versionCaption", 15, true);
  QLabel* version = textField(this, QCoreApplication::applicationVersion(), "versionLabel", 15, false);
  QLabel* sdkCaption = textField(this, qs("SDK版本号:"), "sdkVersionCaption", 15, true);
  QLabel* sdk =
      textField(this, QString::fromStdString(VarnexSDK::getSDKVersion()), "sdkVersionLabel", 15, false);
  // The version field is placed first because the caption and the title are measured from it. With
  // a page 600 px high, cy is 300: version at y 248, caption at 213, title at 125, then the SDK
  // caption at 318 and its value at 353.
  version->setGeometry(cx - 100, cy - 35 - 17, 200, 35);
  caption->setGeometry(cx - 100, version->y() - 35, 200, 35);
  title->setGeometry(cx - 200, version->y() + 17 - 70 - 70, 400, 70);
  sdkCaption->setGeometry(cx - 100, cy + 35 - 17, 200, 35);
  sdk->setGeometry(cx - 100, sdkCaption->y() + 35, 200, 35);
  title->installEventFilter(this);
  title_ = title;
  for (QLabel* l : {title, caption, version, sdkCaption, sdk}) l->show();
}

void VersionViewController::deactivate() {
  // Stopped before the label is hidden, or a press still running could switch the log on after the
  // page has been left.
  press_.stop();
  // Hidden now, gone at the next showing: the press that switched the run log on (and so moved
  // the settings page to the run-log page) may still be held on the name.
  for (QWidget* child : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) child->hide();
}

bool VersionViewController::eventFilter(QObject* watched, QEvent* event) {
  if (watched == title_) {
    // Only a press held on the name for the whole time counts.
    if (event->type() == QEvent::MouseButtonPress &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
      press_.start(pressMs_);
    if (event->type() == QEvent::MouseButtonRelease || event->type() == QEvent::Leave) press_.stop();
  }
  // The presses are only watched: the base class returns false, so the label still receives its
  // events.
  return QWidget::eventFilter(watched, event);
}

// ------------------------------------------------------------------------------------------------
// Run-log page

RunLogViewController::RunLogViewController(const SettingContext& context, QWidget* parent)
    : QWidget(parent),
      context_(context),
      switching_(context.services.runLog, context.services.notices, this),
      folderMenu_([this](const std::string& message) {
        // Messages of the folder menu appear for one second on this page; without a notices
        // service they are dropped.
        if (context_.services.notices) context_.services.notices->showFor(this, 1.0, true, message);
      }) {
  setPageBackground(this, "runLogVC");
}

RunLogViewController::~RunLogViewController() {
  if (context_.services.notices) context_.services.notices->remove(this);
}

void RunLogViewController::activate() {
  constexpr double kInset = 13.89, kBoxWidth = 444.44, kAspect = 0.3282;
  // A page 400 px wide is below 444.44 + 13.89, so the box takes 400 - 13.89 = 386.11 and a height
  // of 126.72. At full width the height is 145.87. A page narrower than the inset gives a box of
  // width 0.
  double width =
      double(this->width()) < kBoxWidth + kInset ? std::max(0.0, this->width() - kInset) : kBoxWidth;
  double height = width * kAspect;
  auto* box = new zo::shell::CircleBorderView(this);
  box->setObjectName("_border_V");
  box->setGeometry(QRectF(kInset, kInset, width, height).toRect());
  box->setTitle(qs(text::kRunLog));
  box->setTotalBgColor(QColor(33, 50, 62));
  // yUp is the distance from the bottom of the box to the bottom of the control. The switch, 19.44
  // high at yUp 16.67 in a box of 145.87, gets its top at 109.76.
  auto place = [height](QWidget* w, double x, double yUp, double wd, double ht) {
    w->setGeometry(QRectF(x, height - yUp - ht, wd, ht).toRect());
  };
  const QString grey = "color: rgb(192, 192, 192); background: transparent;";
  // The text is measured in the widget's own font, so setFont has to come before this call; 25 px
  // are added to the measured width.
  auto widthOf = [](QWidget* w, const QString& text) {
    return zo::shell::theme::sizeForLblContent(text, 10000, w->font()).width() + 25;
  };

  auto* onOff = new QCheckBox(qs("运行日志开关"), box);
  onOff->setObjectName("_runLogIsOn_Btn");
  onOff->setStyleSheet("QCheckBox { color: rgb(192, 192, 192); }");
  onOff->setChecked(true);
  place(onOff, 5, 16.67, widthOf(onOff, onOff->text()), 19.44);
  connect(onOff, &QCheckBox::clicked, this, [this] { switching_.clickTheLogSwitch(context_.closeLog); });

  // Rows are stacked upward: the bottom margin, the switch and a gap give 52.78 here, and one more
  // row and gap give 88.89 for the folder row.
  double typeY = 16.67 + 19.44 + 16.67;
  auto* typeCaption = new QLabel(qs("类型选择"), box);
  typeCaption->setFont(zo::shell::theme::font(13));
  typeCaption->setStyleSheet(grey);
  double captionWidth = widthOf(typeCaption, typeCaption->text());
  place(typeCaption, 5, typeY, captionWidth, 19.44);
  auto* all = new QRadioButton(qs(text::kAllLogs), box);
  auto* errors = new QRadioButton(qs(text::kErrorLogs), box);
  all->setObjectName("_allLogOn_Btn");
  errors->setObjectName("_errorLogOn_Btn");
  auto* group = new QButtonGroup(box);
  double x = 5 + captionWidth + 5;
  for (QRadioButton* r : {all, errors}) {
    r->setStyleSheet("QRadioButton { color: rgb(192, 192, 192); }");
    r->setToolTip(r->text());
    group->addButton(r);
    double w = widthOf(r, r->text());
    place(r, x, typeY, w, 20);
    x += w;
  }
  (switching_.allLogsOn() ? all : errors)->setChecked(true);
  // clicked is not emitted by setChecked, so setting the initial choice above does not count as a
  // choice of the user.
  connect(all, &QRadioButton::clicked, this, [this] { switching_.chooseAllLogs(true); });
  connect(errors, &QRadioButton::clicked, this, [this] { switching_.chooseAllLogs(false); });

  double folderY = typeY + 19.44 + 16.67;
  auto* folderCaption = new QLabel(qs("运行日志路径:"), box);
  folderCaption->setFont(zo::shell::theme::font(13));
  folderCaption->setStyleSheet(grey);
  double folderCaptionWidth = widthOf(folderCaption, folderCaption->text());
  place(folderCaption, 5, folderY, folderCaptionWidth, 19.44);
  auto* path = new zo::shell::TbxTextField(box);
  path->setObjectName("_runLog_Path_Label");
  path->setReadOnly(true);
  path->setFrame(false);
  std::string folder = context_.services.runLog ? context_.services.runLog->folderPath() : std::string();
  path->setText(QString::fromStdString(folder));
  path->setToolTip(path->text());
  // setText leaves the cursor at the end, which would show the tail of a long path; position 0
  // shows its beginning.
  path->setCursorPosition(0);
  path->setStyleSheet("QLineEdit { color: black; background: rgba(255, 255, 255, 200); }");
  path->openMouseOverflowEvent();
  double pathX = 5 + folderCaptionWidth;
  place(path, pathX, folderY, std::max(0.0, width - 5 - pathX), 22.22);
  folderMenu_.attach(path, folder);
  box->show();
  for (QWidget* w : box->findChildren<QWidget*>()) w->show();
}

// switching_ and folderMenu_ are members and stay, so the next activate sets the radio buttons
// from allLogsOn again and attaches the menu to a new path field.
void RunLogViewController::deactivate() { dropContent(this); }

}  // namespace zo::settings
