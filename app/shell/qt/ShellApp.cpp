/*
 * Assembles the desktop client from the application's services and a page table, then drives its
 * start, quit and end. The constructor builds in order of need: platform services, delegate and
 * run log, window and notices, pages, controller, and last the one-key add. start() is called
 * afterwards to launch the delegate and show the window. Activation changes go from Qt to the
 * delegate, whose notifications lead to the controller. For test runs, the first normal paint can
 * end the program or save a picture with a JSON description.
 */
#include "app/shell/qt/ShellApp.h"

#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <cstdio>

#include "app/shell/core/Texts.h"
#include "app/shell/qt/Overlays.h"
#include "app/shell/qt/WorkWhileDrawn.h"
#include "platform/folders.h"
#include "platform/qt/display_awake.h"
#include "platform/qt/system_volume.h"

namespace zo::shell {

namespace {

// Long enough to be read at start-up, among the first pictures.
constexpr double kStartNoticeSeconds = 15.0;

// Holds references to the volume and display objects ShellApp owns. ShellApp declares those before
// system_, so they are destroyed after this object.
class PlatformServices : public SystemServices {
 public:
  PlatformServices(zo::qt::SystemVolume& volume, zo::qt::DisplayAwake& awake)
      : volume_(volume), awake_(awake) {}
  float systemVolume() override { return volume_.get(); }
  // The client never writes the desktop's volume, so there is nothing to put back.
  void restoreSystemVolume(float) override {}
  void preventSystemSleep() override { awake_.take(text::kDisplayName, "Describe Activity Type"); }
  std::string homeFolder() override { return zo::folders::home(); }

 private:
  zo::qt::SystemVolume& volume_;
  zo::qt::DisplayAwake& awake_;
};

// The run-log switch as the settings pages use it, over the application delegate's run log.
class RunLogSwitch : public zo::app::RunLogControl {
 public:
  explicit RunLogSwitch(RunLog& log) : log_(log) {}
  bool isOn() const override { return log_.isOpenLogToDoc(); }
  int type() const override { return static_cast<int>(log_.inLogDocType()); }
  OpenResult openFromVersionPage() override {
    if (!log_.openFromVersionPage()) return OpenResult::AlreadyOn;
    // openFromVersionPage() accepting the request is not enough: capturing() tells whether output
    // really goes to a file.
    if (log_.capturing()) return OpenResult::Opened;
    log_.switchOff();  // no folder or file: the switch stays off
    return OpenResult::Failed;
  }
  void chooseType(int type) override {
    // Other numbers are ignored and leave the type as it was, so 0 or 3 never reaches the cast.
    if (type == 1 || type == 2) log_.chooseType(static_cast<LogDocType>(type));
  }
  void switchOff() override { log_.switchOff(); }
  std::string folderPath() const override { return log_.folderPath(); }

 private:
  RunLog& log_;
};

}  // namespace

ShellApp::ShellApp(ShellOptions options, zo::app::AppServices& services, PageTable pages)
    : options_(std::move(options)), services_(services) {
  Scheduler& scheduler = *services_.scheduler;
  zo::UserDefaults& defaults = *services_.preferences;
  overlays_.setScheduler(&scheduler);
  displayAwake_ = std::make_unique<zo::qt::DisplayAwake>();
  volume_ = std::make_unique<zo::qt::SystemVolume>();
  system_ = std::make_unique<PlatformServices>(*volume_, *displayAwake_);

  // Filled by position, so the order must follow AppDelegate::Deps. The raw pointers stay owned by
  // the services and by system_.
  AppDelegate::Deps deps{
      scheduler,         *services_.clock,
      defaults,          services_.sdk.get(),
      system_.get(),     services_.shutdownCameras.get(),
      *services_.sdkLog, RunLog::Options{zo::folders::downloads(), text::kDisplayName, {1, 2}},
      workWhileDrawn};
  delegate_ = std::make_unique<AppDelegate>(deps);
  runLogSwitch_ = std::make_unique<RunLogSwitch>(delegate_->runLog());
  // Published before the page makers run, since they receive the same services; the notices below
  // are set early for the same reason.
  services_.runLog = runLogSwitch_.get();
  // Switched on ahead of the window and pages, so that their construction can be captured as well.
  if (options_.runLog) runLogSwitch_->openFromVersionPage();

  window_ = std::make_unique<MainWindow>(nullptr, &overlays_);
  notices_ = std::make_unique<WindowNotices>(overlays_, window_.get());
  services_.notices = notices_.get();
  for (PageRow& row : pages) {
    MadePage made = row.make(services_);
    // A row whose maker gives no widget is left out, along with its interfaces.
    if (!made.widget) continue;
    window_->addPage(row.page, made.widget);
    // An interface the page lacks must not overwrite one found earlier. If two rows offer the same
    // interface, the later row wins.
    if (made.live) pages_.live = made.live;
    if (made.local) pages_.local = made.local;
    if (made.online) pages_.online = made.online;
    if (made.setting) pages_.setting = made.setting;
  }

  controller_ = std::make_unique<ViewController>(
      ViewController::Deps{scheduler, *services_.clock, defaults, *services_.users, *window_, pages_,
                           services_.cameras.get(), services_.generalSets});
  controller_->setSplashMs(options_.splashMs);
  window_->setController(controller_.get());

  OneKeyAdd::Hooks hooks;
  // The hooks reach the controller and window through `this`, so neither may be gone while the
  // one-key add can still call them.
  hooks.liveIsCurrent = [this] { return controller_->currentVC() == Page::LiveShow; };
  hooks.timedNotice = [this](double seconds, bool canTouch, const std::string& message) {
    window_->addTimedProgressView(seconds, canTouch, message);
  };
  // Takes a reference to a live view, so a table without one gets the noLiveShow_ member instead
  // of a null.
  oneKeyAdd_ = std::make_unique<OneKeyAdd>(scheduler, services_.lanSearch, *services_.devices,
                                           pages_.live ? *pages_.live : noLiveShow_, hooks);
  controller_->setOneKeyAdd(oneKeyAdd_.get());

  delegate_->notifications().addObserver(kWillBecomeActive, [this] { controller_->appWillBecomeActive(); });
  delegate_->notifications().addObserver(kWillResignActive, [this] { controller_->appWillResignActive(); });
  // Inactive, hidden and suspended all count as resigning; the active state alone counts as
  // becoming active.
  connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
    if (state == Qt::ApplicationActive)
      delegate_->applicationWillBecomeActive();
    else
      delegate_->applicationWillResignActive();
  });

  if (!options_.screenshotPath.isEmpty() || options_.exitAfterFirstPaint)
    window_->setAfterNormalPaint([this] { afterFirstNormalPaint(); });
  // Posted rather than called, so the notice is not put up while the shell is still being
  // constructed.
  if (!options_.startNotice.empty())
    scheduler.post(
        [this] { window_->addTimedProgressView(kStartNoticeSeconds, true, options_.startNotice); });
}

// The services outlive the shell, so pointers into it are cleared first, but just where they still
// point at this shell's objects; a replacement set by someone else stays. The controller goes
// before the one-key add it was given a pointer to, and the window goes last of the three because
// the one-key add's notice hook uses it. Plain member destruction would take the one-key add
// before the controller.
ShellApp::~ShellApp() {
  overlays_.setScheduler(nullptr);
  if (services_.notices == notices_.get()) services_.notices = nullptr;
  if (services_.runLog == runLogSwitch_.get()) services_.runLog = nullptr;
  controller_.reset();
  oneKeyAdd_.reset();
  window_.reset();
}

void ShellApp::start() {
  delegate_->applicationDidFinishLaunching();
  controller_->viewDidLoad();
  controller_->viewWillAppear();
  // Showing creates the native window. Before that windowHandle() is null and the visibility
  // connection below would be skipped.
  window_->show();
  // The window becoming hidden, minimised or shown again stands for the occlusion change.
  if (QWindow* handle = window_->windowHandle())
    connect(handle, &QWindow::visibilityChanged, this,
            [this] { delegate_->applicationDidChangeOcclusionState(); });
}

void ShellApp::quitBySignal(bool insist) {
  // Separates a first signal, which starts the quit below, from one that arrives while a quit is
  // under way.
  if (controller_->quitting()) {
    if (!insist) return;
    window_->terminate();  // a second signal does not wait
    return;
  }
  controller_->quitNow();
}

void ShellApp::terminate() { delegate_->applicationWillTerminate(); }

void ShellApp::afterFirstNormalPaint() {
  // With a screenshot path set this early exit is skipped, since the picture has to be taken first
  // and that path ends the program itself.
  if (options_.exitAfterFirstPaint && options_.screenshotPath.isEmpty()) {
    QCoreApplication::exit(0);  // not quit(): that asks the window, which would ask the operator
    return;
  }
  // Give the display server a moment to show the frame, then read the pixels back from it.
  QTimer::singleShot(300, this, [this] {
    MainWindow& w = *window_;
    QPixmap shot;
    // The screen grab shows what the display really holds, but some platforms refuse it and return
    // a null pixmap. That case, or a size in pixels unlike the window's, falls back to having the
    // widget render itself.
    if (QScreen* screen = w.screen()) shot = screen->grabWindow(w.winId());
    if (shot.isNull() || shot.size() != w.size()) shot = w.grab();
    bool saved = shot.save(options_.screenshotPath, "PNG");
    // Sizes and positions are in Qt's device-independent pixels, the label's position being
    // relative to the window. Screen sizes are 0 when the window has no screen.
    QJsonObject info{
        {"width", w.width()},
        {"height", w.height()},
        {"minWidth", w.minimumWidth()},
        {"minHeight", w.minimumHeight()},
        {"maxWidth", w.maximumWidth()},
        {"maxHeight", w.maximumHeight()},
        {"screenWidth", w.screen() ? w.screen()->availableGeometry().width() : 0},
        {"screenHeight", w.screen() ? w.screen()->availableGeometry().height() : 0},
        {"userLabel", QJsonObject{{"x", w.userLabel()->mapTo(&w, QPoint(0, 0)).x()},
                                  {"y", w.userLabel()->mapTo(&w, QPoint(0, 0)).y()},
                                  {"width", w.userLabel()->width()},
                                  {"height", w.userLabel()->height()},
                                  {"text", w.userLabel()->text()},
                                  {"font", w.userLabel()->font().toString()}}},
        {"platform", QGuiApplication::platformName()},
        // The display answers the pages were given.
        {"render", QJsonObject{{"liveVideoAllowed", services_.render.liveVideoAllowed},
                               {"highDensity", services_.render.highDensity},
                               {"objectsValid", services_.render.objects.valid()}}},
    };
    // The suffix is appended, not swapped: shot.png gets shot.png.json.
    QFile sidecar(options_.screenshotPath + ".json");
    if (sidecar.open(QIODevice::WriteOnly)) sidecar.write(QJsonDocument(info).toJson());
    std::fprintf(stderr, "screenshot: %s %s\n", qPrintable(options_.screenshotPath),
                 saved ? "saved" : "FAILED");
    // The exit code reports the picture alone: 0 when saved, 3 when not. A sidecar that cannot be
    // opened does not change it.
    QCoreApplication::exit(saved ? 0 : 3);
  });
}

}  // namespace zo::shell
