// The PTZ side panel and control-panel window, offscreen, clicked as a person would; screenshots
// of the open pad and of the window go to the build folder. Also the snapshot writer's file.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <QApplication>
#include <QEnterEvent>
#include <QFile>
#include <QFontMetrics>
#include <QImageReader>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QTest>
#include <csignal>
#include <filesystem>

#include "app/liveview/qt/ptz/ControlPanelWindowController.h"
#include "app/liveview/qt/ptz/LiveShowTempTwoBottomView.h"
#include "app/liveview/qt/recording/JpegSnapshotWriter.h"
#include "app/shell/qt/CommonWidgets.h"
#include "tests/app/qt_test_app.h"
#include "tests/app/scratch_dir.h"
#include "zo_test_paths.h"

namespace zo::liveview {
namespace {

struct Presses {
  std::vector<std::string> got;
  PtzBlocks blocks() {
    return {
        [this](int i) { got.push_back("pad " + std::to_string(i)); },
        [this](int i) { got.push_back("function " + std::to_string(i)); },
        [this](int b, int row) { got.push_back("preset " + std::to_string(b) + " " + std::to_string(row)); }};
  }
};

template <class T = QPushButton>
T* child(QWidget* w, const char* name) {
  auto* c = w->findChild<T*>(name);
  EXPECT_TRUE(c) << name;
  return c;
}

void click(QWidget* w, const char* name) {
  if (auto* b = child(w, name)) QTest::mouseClick(b, Qt::LeftButton);
}

TEST(PtzSidePanelWidget, StatesTagsAndPresses) {
  zo::test::qtTestApp();
  LiveShowTempTwoBottomView panel;
  Presses presses;
  panel.blocks = presses.blocks();
  std::vector<bool> edits;
  panel.editStateBlock = [&](bool open) { edits.push_back(open); };
  panel.show();
  EXPECT_EQ(panel.height(), 40);
  EXPECT_EQ(child(&panel, "ptzPadMode")->geometry(), QRect(0, 0, 200, 20));  // "云台" above "预置点"
  click(&panel, "ptzPadMode");
  EXPECT_EQ(panel.state().height(), 167.5);
  EXPECT_EQ(panel.height(), 168);
  auto* pad2 = child(&panel, "ptzPad2");
  EXPECT_EQ(pad2->property("tag").toInt(), 10002);
  EXPECT_EQ(pad2->text(), "右下");
  EXPECT_EQ(child(&panel, "ptzPad4")->text(), "");
  EXPECT_EQ(child(&panel, "ptzFunction5")->property("tag").toInt(), 11005);
  // The function buttons are too small for their four characters on one line: two lines of two,
  // each within the button, and the hover notice says the whole title on one.
  for (const char* name : {"ptzFunction0", "ptzFunction5"}) {
    auto* b = child<zo::shell::TbxButton>(&panel, name);
    ASSERT_TRUE(b);
    const QStringList lines = b->text().split('\n');
    EXPECT_EQ(lines.size(), 2) << name;
    EXPECT_EQ(lines.join(""), b->toolTip()) << name;
    for (const QString& line : lines)
      EXPECT_LE(QFontMetrics(b->font()).horizontalAdvance(line), b->width())
          << name << " " << line.toStdString();
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(b, &enter);
    ASSERT_TRUE(b->hoverLabel()) << name;
    EXPECT_EQ(b->hoverLabel()->text(), b->toolTip()) << name;
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(b, &leave);
  }
  EXPECT_EQ(child(&panel, "ptzFunction0")->text(), "焦点\n前调");
  click(&panel, "ptzPad8");
  click(&panel, "ptzFunction0");
  EXPECT_EQ(presses.got, (std::vector<std::string>{"pad 8", "function 0"}));
  const std::string shots = ZO_BINARY_DIR;
  QImage shot = panel.grab().toImage();
  EXPECT_TRUE(shot.save(QString::fromStdString(shots + "/ptz-side-panel-pad.png")));
  EXPECT_EQ(shot.pixelColor(100, 30), QColor(33, 50, 62));  // the pad page's ground

  click(&panel, "ptzPresetMode");
  auto* list = child<QTableView>(&panel, "ptzPresetList");
  ASSERT_TRUE(list);
  EXPECT_EQ(list->model()->rowCount(), 256);
  EXPECT_EQ(list->model()->index(0, 0).data().toString(), "001");
  EXPECT_EQ(list->model()->index(255, 1).data().toString(), "预置点256");
  EXPECT_EQ(list->model()->index(255, 0).data(Qt::ToolTipRole).toString(), "预置点256");
  click(&panel, "ptzPresetDelete");  // no row selected yet: the panel reports row 0
  list->selectRow(3);
  click(&panel, "ptzPresetDelete");
  EXPECT_EQ(presses.got.back(), "preset 2 4");
  click(&panel, "ptzPresetMode");  // collapse
  EXPECT_EQ(panel.height(), 40);
  click(&panel, "ptzPresetMode");  // reopened: the selected row is highlighted again
  list = child<QTableView>(&panel, "ptzPresetList");
  ASSERT_TRUE(list);
  EXPECT_TRUE(list->selectionModel()->isRowSelected(3, {}));
  EXPECT_EQ(edits, (std::vector<bool>{true, true, false, true}));
}

TEST(PtzControlPanelWidget, OneWindowGeometryAndEveryClose) {
  zo::test::qtTestApp();
  QWidget main;
  main.resize(1000, 700);
  main.show();
  ControlPanelHolder holder;
  Presses presses;
  for (int way = 0; way < 2; ++way) {
    auto* w = holder.open(&main, presses.blocks());
    ASSERT_TRUE(w);
    EXPECT_EQ(holder.open(&main, presses.blocks()), w);  // a second opening does nothing
    bool closed = false;
    w->onClosed = [&] { closed = true; };
    EXPECT_EQ(w->windowTitle(), "控制面板");
    EXPECT_EQ(w->width(), 380);
    EXPECT_EQ(child(w, "ptzPad0")->geometry().width(), 52);
    EXPECT_EQ(child(w, "ptzPad0")->geometry().x(), 42);
    EXPECT_EQ(child(w, "ptzPad1")->geometry().x(), 96);
    EXPECT_EQ(child(w, "ptzFunction0")->text(), "焦点前调");  // room for one line here
    click(w, "ptzPad8");
    EXPECT_EQ(presses.got.back(), "pad 8");
    if (way == 0) {
      EXPECT_TRUE(w->grab().toImage().save(
          QString::fromStdString(std::string(ZO_BINARY_DIR) + "/ptz-control-panel.png")));
      click(w, "ptzTabPresets");
      auto* list = child<QTableView>(w, "ptzPresetList");
      ASSERT_TRUE(list);
      list->selectRow(9);
      click(w, "ptzPresetCall");
      EXPECT_EQ(presses.got.back(), "preset 0 10");
      click(w, "ptzWindowClose");  // its own button
    } else {
      EXPECT_EQ(w->state().selectRowNum(), 0);  // a new window starts fresh
      holder.close();                           // full screen left
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(closed);
    EXPECT_FALSE(holder.window());
  }
}

// A press starts nothing: only a release on the same button reports it, so a move is never sent
// without the release that completes it. Presses that end elsewhere (released off the button, on
// another button, after the window lost focus, or with the control-panel window closed while held)
// report nothing, in either panel; a release back on the button reports the one press.
TEST(PtzPanelsWidget, APressThatEndsOffItsButtonSendsNothing) {
  zo::test::qtTestApp();
  QWidget main;
  main.resize(1000, 700);
  main.show();
  LiveShowTempTwoBottomView side;
  Presses presses;
  side.blocks = presses.blocks();
  side.show();
  click(&side, "ptzPadMode");
  ControlPanelHolder holder;
  enum class End { OffButton, OnAnother, FocusLost, WindowClosed, OnButton };
  struct Case {
    bool window;
    const char* pressed;
    End end;
    std::vector<std::string> got;
  } cases[] = {
      {false, "ptzFunction2", End::OffButton, {}}, {false, "ptzPad5", End::OnAnother, {}},
      {false, "ptzFunction0", End::FocusLost, {}}, {true, "ptzPad7", End::OffButton, {}},
      {true, "ptzFunction3", End::FocusLost, {}},  {true, "ptzFunction4", End::WindowClosed, {}},
      {true, "ptzPad1", End::OnButton, {"pad 1"}},
  };
  for (const Case& c : cases) {
    presses.got.clear();
    QWidget* panel = c.window ? static_cast<QWidget*>(holder.open(&main, presses.blocks())) : &side;
    ASSERT_TRUE(panel);
    QPointer<QPushButton> b = child(panel, c.pressed);
    ASSERT_TRUE(b);
    QTest::mousePress(b, Qt::LeftButton, {}, b->rect().center());
    EXPECT_TRUE(b->isDown()) << c.pressed;
    switch (c.end) {
      case End::OffButton:
        QTest::mouseRelease(b, Qt::LeftButton, {}, QPoint(-40, b->height() + 40));
        break;
      case End::OnAnother: {
        QPushButton* other = child(panel, "ptzPad3");
        QTest::mouseRelease(b, Qt::LeftButton, {},
                            b->mapFromGlobal(other->mapToGlobal(other->rect().center())));
        break;
      }
      case End::FocusLost: {
        QFocusEvent out(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
        QApplication::sendEvent(b, &out);
        QTest::mouseRelease(b, Qt::LeftButton, {}, QPoint(-40, -40));
        break;
      }
      case End::WindowClosed:
        holder.close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(b);
        break;
      case End::OnButton:
        QTest::mouseRelease(b, Qt::LeftButton, {}, b->rect().center());
        break;
    }
    EXPECT_EQ(presses.got, c.got) << c.pressed;
    holder.close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

TEST(JpegSnapshotWriter, JpegUnderThePngName) {
  zo::test::qtTestApp();
  const zo::test::ScratchDir scratch;
  ASSERT_FALSE(scratch.path().empty());
  const std::string path = scratch.path() + "/SnapAt_20260301_100000.png";
  ZoRgbImage picture{64, 48, std::vector<uint8_t>(64 * 48 * 3, 200)};
  ASSERT_TRUE(writeJpegSnapshot(picture, path));
  QFile f(QString::fromStdString(path));
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.read(3).toHex(), "ffd8ff");
  QImageReader reader(QString::fromStdString(path));
  EXPECT_EQ(reader.format(), "jpeg");
  EXPECT_EQ(reader.size(), QSize(64, 48));
  picture.rgb.resize(100);  // bytes short of the size: refused
  EXPECT_FALSE(writeJpegSnapshot(picture, path + ".short.png"));
  EXPECT_FALSE(std::filesystem::exists(path + ".short.png"));
}

// A folder without room: the writer must say so and leave nothing, not an empty file reported as
// saved (the image encoder does not pass its device's write errors on). The process's file-size
// limit stands in for the full disk; SIGXFSZ is ignored so the write fails instead of killing us.
TEST(JpegSnapshotWriter, NoRoomIsAFailureAndLeavesNoFile) {
  zo::test::qtTestApp();
  const zo::test::ScratchDir scratch;
  ASSERT_FALSE(scratch.path().empty());
  const std::filesystem::path dir = scratch.path();
  const std::string path = (dir / "Snap.jpg").string();
  ZoRgbImage picture{64, 48, std::vector<uint8_t>(64 * 48 * 3)};
  for (size_t i = 0; i < picture.rgb.size(); ++i) picture.rgb[i] = uint8_t(i * 7919 % 251);

  rlimit old{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  rlimit tight = old;
  tight.rlim_cur = 200;  // far below the picture's JPEG
  auto* oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tight), 0);
  const bool saved = writeJpegSnapshot(picture, path);
  setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, oldHandler);

  EXPECT_FALSE(saved);
  EXPECT_TRUE(std::filesystem::is_empty(dir)) << "a part or empty file was left";
  EXPECT_TRUE(writeJpegSnapshot(picture, path)) << "with room again the same name saves";
  EXPECT_GT(std::filesystem::file_size(path), 200u);
}

}  // namespace
}  // namespace zo::liveview
