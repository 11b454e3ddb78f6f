// Steps go on inside a context menu's own event loop: `right-click` opens a menu with QMenu::exec,
// `menu TEXT` picks its item while that loop still runs, and the script carries on afterwards.
#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QElapsedTimer>
#include <QMenu>
#include <QStackedWidget>

#include "app/shell/qt/ShellApp.h"
#include "platform/qt/main_queue.h"
#include "tools/zo-drive/Runner.h"

namespace {

// A widget whose context menu runs in its own event loop, as the pages' menus do.
class MenuHost : public QWidget {
 public:
  explicit MenuHost(QWidget* parent) : QWidget(parent) {
    setObjectName("menuHost");
    setGeometry(10, 10, 200, 100);
  }
  bool insideExec = false;
  QString picked;
  bool pickedInsideExec = false;

 protected:
  void contextMenuEvent(QContextMenuEvent* event) override {
    QMenu menu;
    for (const char* text : {"One", "Two", "Three"}) {
      QAction* action = menu.addAction(text);
      connect(action, &QAction::triggered, this, [this, text] {
        picked = text;
        pickedInsideExec = insideExec;
      });
    }
    insideExec = true;
    menu.exec(event->globalPos());
    insideExec = false;
  }
};

TEST(DriveMenu, StepsRunInsideTheMenusEventLoop) {
  static int argc = 1;
  static char name[] = "zo_drive_menu_test";
  static char* argv[] = {name, nullptr};
  QApplication app(argc, argv);
  zo::qt::bindMainQueue(&app);
  {
    zo::UserDefaults defaults(::testing::TempDir() + "/menu_defaults.json");
    zo::shell::ShellOptions options;
    options.splashMs = 0;
    zo::shell::ShellApp shell(std::move(options), zo::shell::ShellBackends{}, defaults);
    shell.start();
    auto* host = new MenuHost(shell.window().page(zo::shell::Page::LiveShow));
    host->show();

    auto parsed = zo::drive::parseScript(
        "wait-for menuHost visible 10\n"
        "right-click menuHost\n"
        "menu Two\n"
        "wait-for menuHost enabled 10\n");
    ASSERT_EQ(parsed.errorLine, 0) << parsed.error;
    zo::drive::Runner runner(shell, parsed.steps, 10, {});
    runner.start();
    QElapsedTimer t;
    t.start();
    while (!runner.finished() && t.elapsed() < 20000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_TRUE(runner.finished()) << "the script did not get past the menu";
    EXPECT_EQ(host->picked, "Two");
    EXPECT_TRUE(host->pickedInsideExec) << "the item was not picked inside QMenu::exec";
    EXPECT_FALSE(host->insideExec) << "the menu's loop did not end";
  }
  zo::qt::unbindMainQueue();
}

}  // namespace
