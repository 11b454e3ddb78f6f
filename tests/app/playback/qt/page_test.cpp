// The local playback page on the offscreen platform, over stand-ins for its services: the list
// shows what the search found and empties when the page goes; the row menu shows the file through
// the file manager (a failure says so); the panes' clicks reach the title; full screen from the
// bar and back from the pane menu hides and brings back the list and the bar; the volume slider
// starts at the stored volume.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QSlider>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/playback/qt/LocalPlayBackViewController.h"
#include "app/playback/qt/LocalVideoPlayBackView.h"
#include "platform/main_queue_scheduler.h"
#include "platform/qt/file_manager.h"
#include "tests/app/playback/qt/today.h"
#include "tests/app/qt_test_app.h"

namespace zo::playback {
namespace {

// Drives a real LocalPlayBackViewController through simulated clicks and checks what its widgets
// then show. Each test gets a new fixture: SetUp wipes a home folder, writes two recordings with
// matching index rows, wires the fakes into AppServices and builds the page last, so that
// everything the page may read already exists. search() takes the rows from the index to the list,
// and the tests then look at the list, the panes or the fakes' records. Context menus need
// pickInNextMenu() called before the event that opens them.
const char* const kUid = "SIMR-000001-ABCDE";

class FakeDevices : public zo::app::DeviceStore {
 public:
  bool existsInDevices(const std::string&) override { return true; }
  bool insertDevice(const zo::app::ShellDevice&) override { return false; }
  bool existsInNeedConnect(const std::string&) override { return false; }
  bool insertNeedConnect(const zo::app::ShellDevice&) override { return false; }
  std::vector<zo::app::ShellDevice> allDeviceRows() override {
    zo::app::ShellDevice device;
    device.dev_uid = kUid;
    device.dev_nickname = "door";
    return {device};
  }
};

// The index in memory: the rows the test put there.
class FakeIndex : public zo::app::RecordingsIndex {
 public:
  bool insert(const zo::app::RecordingRow& row) override {
    rows.push_back(row);
    return true;
  }
  // Compares whole rows, so a row that differs in a single field counts as absent.
  bool contains(const zo::app::RecordingRow& row) override {
    return std::find(rows.begin(), rows.end(), row) != rows.end();
  }
  std::optional<zo::app::RecordingRow> find(const std::string&, const std::string&) override { return {}; }
  // Keeps the order of insertion and does not sort. SetUp inserts 090000 before 080000, so the
  // ascending list the tests expect cannot come from here.
  std::vector<zo::app::RecordingRow> rowsOf(const std::string& uid, const std::string& day,
                                            bool downloaded) override {
    std::vector<zo::app::RecordingRow> out;
    for (const auto& r : rows)
      if (r.uid == uid && r.day == day && r.downloaded == downloaded) out.push_back(r);
    return out;
  }
  std::vector<std::pair<std::string, std::string>> keysOf(bool downloaded) override {
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& r : rows)
      if (r.downloaded == downloaded) out.emplace_back(r.uid, r.dayAndStart);
    return out;
  }
  // Reports success but leaves `rows` as it was; a test of deletion could not rely on this fake.
  bool remove(const std::string&, const std::string&, bool) override { return true; }
  std::vector<zo::app::RecordingRow> rows;
};

class FakeNotices : public zo::app::Notices {
 public:
  // Only the text is kept. The owner, the blocking flag and, in showFor, the duration are dropped,
  // so tests can check wording and order but not those.
  void show(Owner, bool, const std::string& message) override { shown.push_back(message); }
  void showFor(Owner, double, bool, const std::string& message) override { shown.push_back(message); }
  void remove(Owner) override { ++removed; }
  std::vector<std::string> shown;
  int removed = 0;
};

// Picks the item `text` of the next context menu once its own event loop runs.
void pickInNextMenu(const QString& text) {
  // The function is held on the heap because the polling goes on after this helper has returned.
  auto poll = std::make_shared<std::function<void()>>();
  *poll = [text, poll] {
    // Null while no popup is open, and also when the popup is not a QMenu; both cases lead to
    // another try in 10 ms, with no limit on the number of tries.
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!menu) {
      QTimer::singleShot(10, *poll);
      return;
    }
    for (QAction* action : menu->actions())
      if (action->text() == text) action->trigger();
    // Closes the menu even when no item had the text, so a wrong caption shows up as a failed
    // expectation and not as a test stuck in an open menu.
    menu->close();
  };
  // The timer fires only once an event loop runs. That is why the call must come before the menu
  // opens: the code after the opening event does not run until the menu is closed.
  QTimer::singleShot(0, *poll);
}

class LocalPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    zo::test::qtTestApp({.bindMainQueue = true});
    home = std::filesystem::path(::testing::TempDir()) / "local_page_home";
    // The folder has the same name for every test, so files and stored preferences of an earlier
    // one must go first.
    std::filesystem::remove_all(home);
    setenv("ZO_HOME", home.c_str(), 1);
    defaults = std::make_unique<zo::UserDefaults>((home / "defaults.json").string());
    defaults->set("LocalPlayVoiceNumber", 0.25);
    services.scheduler = &scheduler;
    services.clock = &zo::clock::source();
    services.preferences = defaults.get();
    services.notices = &notices;
    services.devices = std::make_unique<FakeDevices>();
    auto owned = std::make_unique<FakeIndex>();
    // The raw pointer is taken before the move; from then on `services` owns the index, and
    // `index` is valid only as long as it does.
    index = owned.get();
    services.recordings = std::move(owned);
    // search() sets no date in the search bar, so the recordings have to carry the current day to
    // be found.
    day = zo::test::today();
    folder = home / "Movies/Mirvane/Folder_RecordVideo_LiveShow" / kUid / day;
    std::filesystem::create_directories(folder);
    for (const char* start : {"090000", "080000"}) {
      // The temporary stream closes at the end of the statement, so the file is complete on disk
      // before the page is built.
      std::ofstream(folder / (day + "_" + start + ".mp4")) << "not played here";
      // The end time is the start with its minutes replaced: in "080000" the two characters at
      // position 2 become "10", giving "081000", a ten-minute recording.
      index->insert({kUid, day, start, std::string(start).replace(2, 2, "10"), day + start, 0, "mp4", false});
    }
    page = std::make_unique<LocalPlayBackViewController>(services);
    page->resize(1200, 700);
    page->show();
  }
  void TearDown() override {
    // The page goes first, while the services it was given and ZO_HOME are still in place.
    page.reset();
    unsetenv("ZO_HOME");
  }
  // The wait runs the event loop, which lets the search finish. A failed ASSERT here leaves only
  // this helper, not the test that called it, so later expectations still run.
  void search() {
    QTest::mouseClick(page->findChild<QWidget*>("localSearchSearch"), Qt::LeftButton);
    ASSERT_TRUE(page->isInSearchState());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page->isInSearchState(); }, 20000));
  }
  QStringList listTexts() const {
    QStringList texts;
    for (int r = 0; r < page->list()->model()->rowCount(); ++r)
      texts << page->list()->model()->index(r, 0).data().toString();
    return texts;
  }
  // The click goes to the area, not to the pane, at the pane's centre as given by its geometry.
  // `k` counts from zero.
  void clickPane(int k, Qt::MouseButton button) {
    QWidget* pane = page->area()->pane(k);
    QTest::mouseClick(page->area(), button, {}, pane->geometry().center());
  }

  std::filesystem::path home, folder;
  std::string day;
  zo::MainQueueScheduler scheduler;
  FakeNotices notices;
  FakeIndex* index = nullptr;
  std::unique_ptr<zo::UserDefaults> defaults;
  // Holds plain pointers to the scheduler, the notices and the defaults, so it is declared after
  // them and destroyed before them; the page, declared last, goes before all of these.
  zo::app::AppServices services;
  std::unique_ptr<LocalPlayBackViewController> page;
};

TEST_F(LocalPageTest, TheListShowsTheSearchAndEmptiesWhenThePageGoes) {
  search();
  const QString first = QString::fromStdString("N" + day + "_080000_081000.mp4");
  const QString second = QString::fromStdString("N" + day + "_090000_091000.mp4");
  EXPECT_EQ(listTexts(), QStringList({first, second}));
  ASSERT_EQ(page->listed().size(), 2u);
  // The path has only the day and the start in its name, whereas the listed text also carries the
  // end.
  EXPECT_EQ(page->listed()[0].path, (folder / (day + "_080000.mp4")).string());
  EXPECT_EQ(notices.shown.front(), "搜索中……");
  EXPECT_GE(notices.removed, 1);

  page->hide();
  page->show();
  // Checked after the page is shown again, so this also proves that coming back does not refill
  // the list by itself.
  EXPECT_TRUE(listTexts().isEmpty());
  EXPECT_TRUE(page->listed().empty());
}

TEST_F(LocalPageTest, TheRowMenuShowsTheFileInTheFileManager) {
  struct StandIn {
    zo::qt::RecordingFileManager calls;
    // Installed and removed by a local object, so the global file manager is reset even when an
    // ASSERT ends the test early.
    StandIn() { zo::qt::setFileManager(&calls); }
    ~StandIn() { zo::qt::setFileManager(nullptr); }
  } standIn;
  search();
  QTableView* list = page->list();
  const QString item = QString::fromUtf8("在文件管理器中显示");
  for (bool answer : {true, false}) {
    SCOPED_TRACE(answer);
    standIn.calls.answer = answer;
    // The search left its own notice here; without clearing, the comparison below would include
    // it, and the second round would also see the first's.
    notices.shown.clear();
    pickInNextMenu(item);
    // visualRect() is in the viewport's coordinates, as is the signal's point. Row 1 is the 090000
    // recording, which was inserted first but is listed second.
    emit list->customContextMenuRequested(list->visualRect(list->model()->index(1, 0)).center());
    ASSERT_FALSE(standIn.calls.shownFiles.empty());
    EXPECT_EQ(standIn.calls.shownFiles.back(), page->listed()[1].path);
    EXPECT_EQ(list->currentIndex().row(), 1);
    EXPECT_EQ(notices.shown,
              answer ? std::vector<std::string>{} : std::vector<std::string>{"无法在文件管理器中显示该文件"});
  }
  // Below the last row there is no file, and no menu.
  const size_t before = standIn.calls.shownFiles.size();
  emit list->customContextMenuRequested(QPoint(5, list->viewport()->height() - 2));
  EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
  EXPECT_EQ(standIn.calls.shownFiles.size(), before);
}

TEST_F(LocalPageTest, PaneClicksAndFullScreenFollowTheController) {
  clickPane(1, Qt::LeftButton);
  EXPECT_EQ(page->controller().selected(), 1);
  // Pane index 1 reads as channel 02, since the title counts from one.
  EXPECT_EQ(page->area()->title(), QString::fromUtf8("[本地回放] [通道 02]"));

  // The main window's part of a full-screen request, as it answers it.
  int requests = 0;
  page->clickTheItemFullScreen = [&] {
    ++requests;
    // Flips the present state, so the same callback serves both entering and leaving full screen.
    page->showOrHideViewsOfLiveShowForFullScreenIsShow(!page->isFullScreenItemState());
    page->setIsDealingFullScreenBlock(false);
  };
  QWidget* left = page->findChild<QWidget*>("localLeftV");
  QWidget* bar = page->findChild<QWidget*>("localBarBar");
  QTest::mouseClick(page->findChild<QWidget*>("localBarFullScreen"), Qt::LeftButton);
  EXPECT_EQ(requests, 1);
  EXPECT_TRUE(page->isFullScreenItemState());
  EXPECT_FALSE(left->isVisible());
  EXPECT_FALSE(bar->isVisible());
  // Asking again while in full screen changes nothing.
  QTest::mouseClick(bar->findChild<QWidget*>("localBarFullScreen"), Qt::LeftButton);
  // A second request would have flipped the page back out of full screen through the callback
  // above.
  EXPECT_EQ(requests, 1);

  pickInNextMenu(QString::fromUtf8("全屏"));
  clickPane(2, Qt::RightButton);
  EXPECT_EQ(requests, 2);
  EXPECT_FALSE(page->isFullScreenItemState());
  EXPECT_TRUE(left->isVisible());
  EXPECT_TRUE(bar->isVisible());
  // The right click that opened the menu also selected its pane.
  EXPECT_EQ(page->controller().selected(), 2);
}

// The players may give pictures no larger than their panes draw them.
TEST_F(LocalPageTest, EachPaneSaysHowLargeItDrawsItsPlayersPictures) {
  auto* area = page->area();
  auto drawn = [&](int k) {
    const ZoDrawnSize d = area->drawnSize(k);
    return QSize(d.width, d.height);
  };
  // drawnSize() is compared in device pixels, so the pane's logical size is multiplied by the
  // pixel ratio.
  const QSize pane = area->pane(0)->size() * area->devicePixelRatioF();
  ASSERT_FALSE(pane.isEmpty());
  area->fitPicture(0, 1920, 1080, false);  // stretched over the pane
  EXPECT_EQ(drawn(0), pane);
  area->fitPicture(0, 1080, 1920, true);  // portrait, kept: the pane's height
  EXPECT_EQ(drawn(0).height(), pane.height());
  EXPECT_LT(drawn(0).width(), pane.width());
  // A 9:16 picture in a pane 600 pixels high is 337.5 wide; rounded to 338 it gives back 600.9, so
  // a tolerance of 2 absorbs the rounding.
  EXPECT_NEAR(drawn(0).width() * 16.0 / 9, pane.height(), 2);
}

// The search bar's captions read on the bar as the page draws it: light text on the bar's own dark
// background (they were black on the page's black, not seen at all).
TEST_F(LocalPageTest, TheSearchBarCaptionsCanBeRead) {
  auto* bar = page->findChild<QWidget*>("localSearchSearchBar");
  ASSERT_NE(bar, nullptr);
  // One picture of the whole page, so label positions are mapped to the page before pixels are
  // read.
  const QImage shot = page->grab().toImage();
  const QPoint barAt = bar->mapTo(page.get(), QPoint(0, 0));
  QStringList captions;
  for (QLabel* label : bar->findChildren<QLabel*>()) {
    if (!label->isVisible()) continue;
    captions << label->text();
    const QRect r(label->mapTo(page.get(), QPoint(0, 0)), label->size());
    // Background: the bar's colour just left of the caption; ink: pixels far from it.
    const QColor background = shot.pixelColor(barAt.x() + 1, r.center().y());
    int ink = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
      for (int x = r.left(); x <= r.right(); ++x) {
        const QColor c = shot.pixelColor(x, y);
        // The sum of the three channel differences runs from 0 to 765. Text at 220 on a background
        // of 40 per channel gives 540 and counts; a dim 110 gives 210 and does not.
        if (std::abs(c.red() - background.red()) + std::abs(c.green() - background.green()) +
                std::abs(c.blue() - background.blue()) >
            240)
          ++ink;
      }
    EXPECT_GE(ink, 20) << label->text().toStdString() << " is not seen on the bar";
    // Lightness runs from 0 to 1: a grey of 12 per channel (0.047) fails, one of 13 (0.051)
    // passes.
    EXPECT_GT(background.lightnessF(), 0.05) << "the bar is drawn black";
  }
  // Also guards the loop: with no visible label, none of the checks inside it would have run.
  EXPECT_EQ(captions, QStringList({"选择通道:", "选择日期:", "起始时间:", "结束时间:"}));
}

TEST_F(LocalPageTest, TheVolumeSliderStartsAtTheStoredVolume) {
  auto* volume = page->findChild<QSlider*>("localBarVolume");
  ASSERT_NE(volume, nullptr);
  // SetUp stored 0.25, hence a quarter of the slider's range above its minimum: on a range of 0 to
  // 100 that would be 25.
  EXPECT_EQ(volume->value(), volume->minimum() + (volume->maximum() - volume->minimum()) / 4);
}

}  // namespace
}  // namespace zo::playback
