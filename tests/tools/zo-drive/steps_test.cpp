// zo-drive's steps in the client's own process, on widgets a test puts on the live page: clicks,
// presses, drags, keys, pop-ups and rows reach their widgets, and steps go on inside a context
// menu's own event loop (`right-click` opens a menu with QMenu::exec, `menu TEXT` picks its item
// while that loop still runs, and the script carries on afterwards); a date field takes its day,
// a script waits for a text to appear in a file as often as asked, and for a colour on the screen.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDateEdit>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <fstream>

#include "app/shell/adapters/ShellServices.h"
#include "app/shell/qt/ShellApp.h"
#include "app/shell/qt/ShotSource.h"
#include "platform/qt/main_queue.h"
#include "tests/app/qt_test_app.h"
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

// A page's part that describes itself for `shot`, as the screens do.
class DescribedPane : public QWidget, public zo::shell::ShotSource {
 public:
  explicit DescribedPane(QWidget* parent) : QWidget(parent) {}
  QString shotSectionName() const override { return "panes"; }
  QJsonObject shotSection() const override { return {{"drawn", drawn}}; }
  int drawn = 0;
};

class DriveSteps : public testing::Test {
 protected:
  static void SetUpTestSuite() { app_ = &zo::test::qtTestApp({.bindMainQueue = true}); }
  void SetUp() override {
    defaults_ = std::make_unique<zo::UserDefaults>(::testing::TempDir() + "/steps_defaults.json");
    zo::shell::ShellOptions options;
    options.splashMs = 0;
    services_ = std::make_unique<zo::shell::ShellServices>(*defaults_);
    services_->completeWithStandIns();
    shell_ =
        std::make_unique<zo::shell::ShellApp>(std::move(options), *services_, zo::shell::standardPageTable());
    shell_->start();
    page_ = shell_->window().page(zo::shell::Page::LiveShow);
  }
  void TearDown() override {
    shell_.reset();
    services_.reset();
    defaults_.reset();
  }
  // Runs the script to its end (a failing step ends the test program with its exit code).
  void run(const char* script) {
    auto parsed = zo::drive::parseScript(script);
    ASSERT_EQ(parsed.errorLine, 0) << parsed.error;
    zo::drive::Runner runner(*shell_, parsed.steps, 10, {});
    runner.start();
    EXPECT_TRUE(QTest::qWaitFor([&] { return runner.finished(); }, 20000))
        << "the script did not reach its end";
  }

  static QApplication* app_;
  std::unique_ptr<zo::UserDefaults> defaults_;
  std::unique_ptr<zo::shell::ShellServices> services_;
  std::unique_ptr<zo::shell::ShellApp> shell_;
  QWidget* page_ = nullptr;
};
QApplication* DriveSteps::app_ = nullptr;

TEST_F(DriveSteps, StepsRunInsideTheMenusEventLoop) {
  auto* host = new MenuHost(page_);
  host->show();
  run("wait-for menuHost visible 10\n"
      "right-click menuHost\n"
      "menu Two\n"
      "wait-for menuHost enabled 10\n");
  EXPECT_EQ(host->picked, "Two");
  EXPECT_TRUE(host->pickedInsideExec) << "the item was not picked inside QMenu::exec";
  EXPECT_FALSE(host->insideExec) << "the menu's loop did not end";
}

TEST_F(DriveSteps, EachStepReachesItsWidget) {
  auto* button = new QPushButton("Apply", page_);
  button->setGeometry(10, 10, 100, 30);
  int clicks = 0, pressedMs = 0;
  QElapsedTimer held;
  QObject::connect(button, &QPushButton::clicked, [&] { ++clicks; });
  QObject::connect(button, &QPushButton::pressed, [&] { held.start(); });
  QObject::connect(button, &QPushButton::released, [&] { pressedMs = int(held.elapsed()); });
  auto* field = new QLineEdit(page_);
  field->setObjectName("nameField");
  field->setGeometry(10, 50, 200, 30);
  auto* popup = new QComboBox(page_);
  popup->setObjectName("modePopup");
  popup->addItems({"one", "four", "nine"});
  popup->setGeometry(10, 90, 120, 30);
  QString activated;
  QObject::connect(popup, &QComboBox::textActivated, [&](const QString& t) { activated = t; });
  auto* tree = new QTreeWidget(page_);
  tree->setObjectName("deviceTree");
  tree->setGeometry(250, 10, 300, 200);
  auto* region = new QTreeWidgetItem(tree, {"Region A"});
  new QTreeWidgetItem(region, {"Front door"});
  new QTreeWidgetItem(region, {"Back yard"});
  QString doubleClicked;
  QObject::connect(tree, &QTreeWidget::itemDoubleClicked,
                   [&](QTreeWidgetItem* item, int) { doubleClicked = item->text(0); });
  auto* slider = new QSlider(Qt::Horizontal, page_);
  slider->setObjectName("volumeSlider");
  slider->setRange(0, 100);
  slider->setGeometry(10, 130, 200, 30);
  auto* status = new QLabel(page_);
  status->setObjectName("statusLabel");
  status->setGeometry(10, 170, 200, 30);
  auto* day = new QDateEdit(QDate(2026, 12, 13), page_);
  day->setObjectName("dayField");
  day->setGeometry(10, 210, 120, 30);
  QDate changedTo;
  QObject::connect(day, &QDateEdit::dateChanged, [&](const QDate& d) { changedTo = d; });
  auto* described = new DescribedPane(page_);
  described->drawn = 7;
  for (QWidget* w : page_->findChildren<QWidget*>()) w->show();
  described->hide();  // a part off screen still describes itself

  const QString shot = QString::fromStdString(::testing::TempDir()) + "/steps.png";
  run(("click Apply\n"
       "double-click Apply\n"
       "press Apply 300\n"
       "type nameField 前门 cam 1\n"
       "choose modePopup four\n"
       "row deviceTree Back yard\n"
       "double-click-row deviceTree Front door\n"
       "drag volumeSlider 2 15 198 15\n"
       "invoke statusLabel setText 已保存 2\n"
       "set-date dayField 2026-05-03\n"
       "shot \"" +
       shot.toStdString() + "\"\n")
          .c_str());
  EXPECT_EQ(clicks, 4);  // one click, the double click's two, the press
  EXPECT_GE(pressedMs, 290);
  EXPECT_EQ(field->text(), QString::fromUtf8("前门 cam 1"));
  EXPECT_EQ(activated, "four");
  EXPECT_EQ(status->text(), QString::fromUtf8("已保存 2"));  // by its slot
  ASSERT_TRUE(tree->currentItem());
  EXPECT_EQ(doubleClicked, "Front door");
  EXPECT_GT(slider->value(), 90);
  EXPECT_EQ(changedTo, QDate(2026, 5, 3)) << "the field announces the day it was given";

  QFile json(shot + ".json");
  ASSERT_TRUE(json.open(QIODevice::ReadOnly));
  QJsonObject doc = QJsonDocument::fromJson(json.readAll()).object();
  bool sawRows = false, sawItems = false;
  for (const QJsonValue& v : doc["widgets"].toArray()) {
    QJsonObject w = v.toObject();
    if (w["objectName"] == "deviceTree") {
      QJsonArray rows = w["rows"].toArray();
      ASSERT_EQ(rows.size(), 3);
      EXPECT_EQ(rows[1].toObject()["depth"].toInt(), 1);
      EXPECT_EQ(rows[2].toObject()["texts"].toArray()[0].toString(), "Back yard");
      sawRows = true;
    }
    if (w["objectName"] == "modePopup") {
      EXPECT_EQ(w["items"].toArray().size(), 3);
      EXPECT_EQ(w["text"].toString(), "four");
      sawItems = true;
    }
  }
  EXPECT_TRUE(sawRows && sawItems);
  EXPECT_EQ(doc["pages"].toObject()["panes"].toObject()["drawn"].toInt(), 7);
}

// `slide` moves the handle as a drag does: a widget that listens only to the operator's moves (as
// the control bars do, never to values the page sets) hears them, and ends released at the value.
TEST_F(DriveSteps, SlideDragsTheHandleToTheValue) {
  auto* seek = new QSlider(Qt::Horizontal, page_);
  seek->setObjectName("seekSlider");
  seek->setRange(0, 1000);
  seek->setValue(900);
  seek->setGeometry(10, 10, 300, 30);
  auto* balance = new QSlider(Qt::Vertical, page_);
  balance->setObjectName("balanceSlider");
  balance->setRange(-50, 50);
  balance->setGeometry(10, 50, 30, 200);
  seek->show();
  balance->show();
  struct Heard {
    int pressed = 0, released = 0, lastMoved = -1000, moves = 0;
  } heardSeek, heardBalance;
  for (auto [slider, heard] : {std::pair{seek, &heardSeek}, std::pair{balance, &heardBalance}}) {
    QObject::connect(slider, &QSlider::sliderPressed, [heard] { ++heard->pressed; });
    QObject::connect(slider, &QSlider::sliderReleased, [heard] { ++heard->released; });
    QObject::connect(slider, &QSlider::sliderMoved, [heard](int v) { heard->lastMoved = v, ++heard->moves; });
  }
  run("slide seekSlider 50%\n"
      "slide balanceSlider 40\n"
      "slide balanceSlider 30%\n");
  EXPECT_EQ(seek->value(), 500);
  EXPECT_EQ(heardSeek.lastMoved, 500);
  EXPECT_GT(heardSeek.moves, 1) << "one jump, not a drag";
  EXPECT_EQ(heardSeek.pressed, 1);
  EXPECT_EQ(heardSeek.released, 1);
  EXPECT_FALSE(seek->isSliderDown());
  EXPECT_EQ(balance->value(), -20);  // 30 % of the way from -50 to 50
  EXPECT_EQ(heardBalance.lastMoved, -20);
  EXPECT_EQ(heardBalance.pressed, 2);
  EXPECT_EQ(heardBalance.released, 2);
}

TEST_F(DriveSteps, WaitFileGoesOnOnceTheTextIsThereAsOftenAsAsked) {
  const std::string path = ::testing::TempDir() + "/steps_wait_file.log";
  std::ofstream(path) << "1 conn 0 cmd 0x1001 status 0\n1 conn 0 cmd 0x1002 status 0\n";
  // The second live start is written while the script already waits; a third never comes.
  int appended = 0;
  QTimer::singleShot(300, page_, [&] {
    std::ofstream(path, std::ios::app) << "2 conn 1 cmd 0x1001 status 0\n";
    ++appended;
  });
  run(("wait-file \"" + path + "\" \"cmd 0x1001 \" 2 10\n").c_str());
  EXPECT_EQ(appended, 1) << "the wait ended before the text was there twice";
}

// A read-out that jumps a second (its looks 20 ms apart both fell on one side of it) still ends a
// wait for a point it passed; a longer text that sorts after it does not, nor an earlier time.
TEST_F(DriveSteps, WaitForTextAtOrPastGoesOnOnceTheReadOutHasPassed) {
  auto* readout = new QLabel("99", page_);
  readout->setObjectName("readout");
  readout->setGeometry(10, 10, 200, 30);
  readout->show();
  int step = 0;
  for (auto [ms, text] : {std::pair{300, "00:00:00/00:01:00"}, {600, "00:00:02/00:01:00"}})
    QTimer::singleShot(ms, page_, [&step, readout, text = QString(text)] {
      readout->setText(text);
      ++step;
    });
  run("wait-for readout text>=00:00:01/00:01:00 10\n");
  EXPECT_EQ(step, 2) << "the wait ended before the read-out had passed the point";
  EXPECT_EQ(readout->text(), "00:00:02/00:01:00");
}

TEST_F(DriveSteps, WaitColourGoesOnOnceTheScreenShowsTheColour) {
  auto* box = new QWidget(page_);
  box->setObjectName("colourBox");
  box->setAttribute(Qt::WA_StyledBackground, true);
  box->setStyleSheet("background-color: #ff0000;");
  box->setGeometry(20, 20, 100, 60);
  box->show();
  auto* after = new QPushButton("after", page_);
  after->setObjectName("afterWait");
  after->setGeometry(20, 100, 80, 30);
  after->show();
  bool turned = false;
  int clicks = 0;
  bool clickedAfterTurn = false;
  QObject::connect(after, &QPushButton::clicked, [&] {
    ++clicks;
    clickedAfterTurn = turned;
  });
  // The box turns green while the script already waits; the wanted colour is near green, not it.
  QTimer::singleShot(300, page_, [&] {
    box->setStyleSheet("background-color: #00ff00;");
    turned = true;
  });
  run("wait-colour colourBox #20e020 10\nclick afterWait\n");
  EXPECT_EQ(clicks, 1);
  EXPECT_TRUE(clickedAfterTurn) << "the wait ended before the box was green";
}

// The pane draws a picture every 50 ms: the wait goes on once three more are drawn than when it
// began, not before.
TEST_F(DriveSteps, WaitMoreGoesOnOnceTheNumberHasGrownEnough) {
  auto* described = new DescribedPane(page_);
  described->drawn = 7;
  QTimer drawing;
  QObject::connect(&drawing, &QTimer::timeout, [&] { ++described->drawn; });
  drawing.start(50);
  int drawnAtClick = -1;
  auto* after = new QPushButton("after", page_);
  after->setObjectName("afterMore");
  after->setGeometry(20, 100, 80, 30);
  after->show();
  QObject::connect(after, &QPushButton::clicked, [&] { drawnAtClick = described->drawn; });
  run("wait-more panes/drawn 3 10\nclick afterMore\n");
  EXPECT_GE(drawnAtClick, 10) << "the wait ended before three more were drawn";
}

}  // namespace
