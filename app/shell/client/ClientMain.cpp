// The client's start-up: starts the shell, runs Qt's event loop, and shuts down the same way whether
// the operator quits, closes the window or the process gets SIGINT/SIGTERM/SIGHUP.
#include "app/shell/client/ClientMain.h"

#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QCommandLineParser>
#include <QPainter>
#include <QSocketNotifier>
#include <QTimer>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "app/gpu/ZoRenderStart.h"
#include "app/model/DataBase.h"
#include "app/shell/adapters/ModelBackends.h"
#include "app/shell/adapters/ShellServices.h"
#include "app/shell/client/OtherStarts.h"
#include "app/shell/core/GeneralSetsSingleClass.h"
#include "app/shell/core/MemoryStores.h"
#include "app/shell/core/StartNotice.h"
#include "app/shell/core/Texts.h"
#include "app/shell/qt/ShellApp.h"
#include "platform/folders.h"
#include "platform/heap.h"
#include "platform/instance_lock.h"
#include "platform/qt/main_queue.h"
#include "platform/std_streams.h"
#include "platform/user_defaults.h"

namespace {

int signalPipe[2] = {-1, -1};

// The byte a signal leaves for the GUI thread: a hang-up only starts the quit.
constexpr char kInsistingSignal = 1, kHangUp = 2;

void onSignal(int signal) {
  char c = signal == SIGHUP ? kHangUp : kInsistingSignal;
  [[maybe_unused]] ssize_t n = ::write(signalPipe[1], &c, 1);
}

// A window that draws once and quits: the reference for the start-up measurement.
class MinimalWindow : public QWidget {
 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter(this).fillRect(rect(), Qt::black);
    if (!quitting_) QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    quitting_ = true;
  }

 private:
  bool quitting_ = false;
};

bool haveDisplay() {
  if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) return true;
  return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

// --help and --version answer without a display.
bool wantsOnlyText(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "-h" || a == "--help" || a == "--help-all" || a == "-v" || a == "--version") return true;
  }
  return false;
}

// The client's options, shared by the help-only parse and the real one.
struct Options {
  QCommandLineOption screenshot{
      "screenshot", "Save a picture of the main window after the splash to <file>, then quit.", "file"};
  QCommandLineOption splashMs{"splash-ms", "Length of the launch splash in milliseconds (default 5000).",
                              "ms"};
  QCommandLineOption firstPaint{"exit-after-first-paint", "Quit once the main window has been drawn."};
  QCommandLineOption minimal{"minimal-window", "Show a bare window that quits after its first paint."};
  QCommandLineOption noSdk{"no-sdk", "Do not start the camera SDK's transports (no network traffic)."};
  QCommandLineOption runLog{"run-log",
                            "Capture the run log from the start (as the version page switches it on)."};
  QCommandLineOption segment{"record-segment-seconds",
                             "Length of a live recording's file in seconds (default 300).", "seconds"};
};

void describe(QCommandLineParser& parser, const Options& o, const zo::shell::ClientHooks& hooks) {
  parser.setApplicationDescription("Desktop client for networked IP cameras.");
  parser.addHelpOption();
  parser.addVersionOption();
  parser.addOptions({o.screenshot, o.splashMs, o.firstPaint, o.minimal, o.noSdk, o.runLog, o.segment});
  if (hooks.addOptions) hooks.addOptions(parser);
}

}  // namespace

namespace zo::shell {

int runClient(int argc, char** argv, const ClientHooks& hooks) {
  // Before any thread: a camera that drops and comes back leaves nothing with the heap.
  zo::heap::giveLargeBlocksBack();
  // Before Qt opens the display's connection: a closed standard descriptor would be given to it.
  zo::fillStandardDescriptors();
  const Options o;
  if (wantsOnlyText(argc, argv)) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(hooks.programName);
    QCoreApplication::setApplicationVersion(ZO_APP_VERSION);
    QCommandLineParser parser;
    describe(parser, o, hooks);
    parser.process(app);  // prints and exits
    return 0;
  }
  if (!haveDisplay()) {
    std::fprintf(stderr, "%s: no display (DISPLAY/WAYLAND_DISPLAY unset); the desktop client needs one\n",
                 hooks.programName);
    return 2;
  }
  // Every video pane's context shares the render objects made at start-up.
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QApplication app(argc, argv);
  QCoreApplication::setApplicationName(hooks.programName);
  QCoreApplication::setApplicationVersion(ZO_APP_VERSION);
  QGuiApplication::setApplicationDisplayName(QString::fromUtf8(zo::shell::text::kDisplayName));
  QGuiApplication::setDesktopFileName("org.mirvane.Mirvane");
  QGuiApplication::setQuitOnLastWindowClosed(true);

  QCommandLineParser parser;
  describe(parser, o, hooks);
  parser.process(app);

  if (parser.isSet(o.minimal)) {
    MinimalWindow window;
    window.resize(640, 480);
    window.show();
    return app.exec();
  }

  // One client per data folder: a second start shows the running client's window instead.
  const std::string dataFolder = zo::folders::library();
  int otherStartCode = -1;
  const std::unique_ptr<zo::InstanceLock> lock =
      zo::shell::takeDataFolder(dataFolder, hooks.programName, hooks.showRunningClient, &otherStartCode);
  if (otherStartCode >= 0) return otherStartCode;

  zo::qt::bindMainQueue(&app);

  zo::shell::ShellOptions options;
  if (parser.isSet(o.splashMs)) {
    bool ok = false;
    long long ms = parser.value(o.splashMs).toLongLong(&ok);
    if (!ok || ms < 0) {
      std::fprintf(stderr, "%s: --splash-ms wants a number of milliseconds\n", hooks.programName);
      return 1;
    }
    options.splashMs = ms;
  }
  options.screenshotPath = parser.value(o.screenshot);
  options.exitAfterFirstPaint = parser.isSet(o.firstPaint);
  options.runLog = parser.isSet(o.runLog);

  zo::shell::ShellServices services(zo::UserDefaults::standard());
  zo::shell::StartState startState;
  startState.databaseOpened = zo::shell::connectModelBackends(services);
  startState.databaseFolder = zo::folders::library();
  startState.databaseFile = startState.databaseFolder + "/" + DataBase::kFileName;
  startState.settingsFolder = zo::folders::config();
  startState.settingsAside = zo::UserDefaults::standard().setAsidePath();
  if (!startState.databaseOpened) {
    // Without its database the client has no users to check a login against: nobody is let in
    // (a first run's login takes no password).
    auto users = std::make_unique<zo::shell::MemoryUserStore>();
    users->unreadable = true;
    services.users = std::move(users);
  }
  options.startNotice = zo::shell::startNotice(startState);
  if (!startState.databaseOpened) services.startNotice = options.startNotice;
  if (parser.isSet(o.noSdk)) services.sdk.reset();
  services.completeWithStandIns();
  // Cameras that could not log in while the host had no network connect once it has one.
  services.watchNetwork();
  if (parser.isSet(o.segment)) {
    bool ok = false;
    const long long seconds = parser.value(o.segment).toLongLong(&ok);
    if (!ok || seconds <= 0) {
      std::fprintf(stderr, "%s: --record-segment-seconds wants a positive number of seconds\n",
                   hooks.programName);
      return 1;
    }
    services.recordSegmentSeconds = seconds;
  }
  // The shared render objects and the "IsSupportMetal"/"IsSupportRetina" answers, made once
  // before any page is made, and offered to the pages with the services.
  ZoRenderSupport render = ZoMakeRenderSupport(zo::UserDefaults::standard());
  auto& sets = zo::shell::GeneralSetsSingleClass::shareGeneralSetsSingleClass();
  sets.mzomainmtkview = render.mainView;
  sets.renderObjects = render.objects;
  services.render = {render.objects, render.isSupportMetal, render.isSupportRetina};
  zo::shell::ShellApp shell(std::move(options), services, zo::shell::standardPageTable());

  // SIGINT, SIGTERM and SIGHUP (a closed terminal, a session's end) take the quit path on the GUI
  // thread.
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) == 0) {
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [&shell] {
      char buffer[16];
      const ssize_t n = ::read(signalPipe[0], buffer, sizeof buffer);
      bool insist = false;
      for (ssize_t i = 0; i < n; ++i) insist = insist || buffer[i] == kInsistingSignal;
      shell.quitBySignal(insist);
    });
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGHUP, &action, nullptr);
  }

  std::unique_ptr<zo::shell::OtherStarts> otherStarts;
  if (lock) {
    otherStarts = std::make_unique<zo::shell::OtherStarts>(dataFolder, [&shell, &hooks] {
      QWidget& window = shell.window();
      std::fprintf(stderr, "%s: another start of the client: bringing the window to the front\n",
                   hooks.programName);
      if (!window.isVisible()) return;  // still on the splash, which is in front already
      if (window.isMinimized()) window.showNormal();
      window.raise();
      window.activateWindow();
    });
    if (!otherStarts->listening())
      std::fprintf(stderr, "%s: cannot listen for later starts of the client\n", hooks.programName);
  }

  shell.start();
  if (hooks.started) {
    if (int code = hooks.started(parser, shell)) {
      std::fflush(nullptr);
      std::_Exit(code);
    }
  }
  int result = app.exec();
  otherStarts.reset();  // takes its socket file away; the lock goes with the process
  // Nothing queued for the main thread runs after the event loop, also while the window still draws
  // during the termination: the pages see no camera closing.
  zo::qt::unbindMainQueue();
  shell.terminate();
  // The SDK is left running at exit (its transports are not shut down, as the quit path has it);
  // end the process here rather than run static destructors over its live threads.
  std::fflush(nullptr);
  std::_Exit(result);
}

}  // namespace zo::shell
