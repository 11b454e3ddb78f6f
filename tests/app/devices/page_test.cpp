// The device-management page on the offscreen platform: its dialogs, notices and buttons over the
// page's core with an in-memory device table.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QJsonDocument>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QToolTip>
#include <QTreeView>

#include "app/devices/core/DeviceTexts.h"
#include "app/devices/qt/DeviceDialogs.h"
#include "app/devices/qt/DeviceManageViewController.h"
#include "app/devices/qt/DeviceTreeModel.h"
#include "app/shell/core/OneKeyAdd.h"
#include "app/shell/qt/CommonWidgets.h"
#include "app/shell/qt/Theme.h"
#include "app/shell/qt/ThemedTables.h"
#include "tests/app/devices/core/fakes.h"
#include "tests/app/qt_test_app.h"

namespace zo::devices::testing {
namespace {

QString qs(const char* s) { return QString::fromUtf8(s); }

// The page in a window, over fakes, with its refreshes counted.
struct PageFixture : FakeServices {
  std::unique_ptr<QWidget> window;
  DeviceManageViewController* page;

  explicit PageFixture(std::vector<ShellDevice> rows) : FakeServices(std::move(rows)) {
    zo::test::qtTestApp();
    window = std::make_unique<QWidget>();
    window->resize(1300, 760);
    page = new DeviceManageViewController(services, countRefreshes(), window.get());
    page->setGeometry(0, 0, 1300, 760);
    page->manager().setBackground([](std::function<void()> job) { job(); });
    window->show();
    settle();
  }
  ~PageFixture() {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible()) d->reject();
    settle();
  }
  static void settle() {
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
  }
  // The open dialog of that objectName (the top one when several), or null.
  static QDialog* dialog(const char* name) {
    QDialog* found = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->objectName() == name && w->isVisible()) found = qobject_cast<QDialog*>(w);
    return found;
  }
  static QString noticeText(const char* name) {
    QDialog* d = dialog(name);
    if (!d) return {};
    auto* label = d->findChild<QLabel*>("tipContentLabel");
    return label ? label->text() : QString();
  }
  static void click(QAbstractButton* b) {
    ASSERT_TRUE(b);
    QTest::mouseClick(b, Qt::LeftButton, {}, b->rect().center());
    settle();
  }
  // Presses the row that shows `text` in the tree (a press highlights it).
  void press(const std::string& text, bool doubleClick = false, Qt::MouseButton button = Qt::LeftButton) {
    auto* model = static_cast<DeviceTreeModel*>(page->outLineV()->model());
    Node node;
    for (const Node& n : page->manager().tree().totalItemArr())
      if ((n->isNodeAsRegion() ? n->regionName : n->dev_uid) == text) node = n;
    ASSERT_TRUE(node) << text;
    QRect r = page->outLineV()->visualRect(model->indexOf(node));
    QPoint at(std::min(r.left() + 50, r.right() - 2),
              r.center().y());  // on the text, away from the check mark
    QTest::mouseClick(page->outLineV()->viewport(), button, {}, at);
    if (doubleClick) QTest::mouseDClick(page->outLineV()->viewport(), Qt::LeftButton, {}, at);
    settle();
  }
  void closeNotice(const char* name) { click(dialog(name)->findChild<QPushButton*>("sureBtn")); }
};

TEST(DevicePageTest, AddsARegionUnderTheHighlightedOne) {
  PageFixture f({region("仓库")});
  f.press("仓库");
  f.click(f.page->button(0));
  QDialog* d = f.dialog("AddNewRegionWindowController");
  ASSERT_TRUE(d) << QJsonDocument(f.page->shotSection()).toJson().toStdString();
  EXPECT_EQ(d->findChild<QLineEdit*>("belongRegionTF")->text(), qs("仓库"));
  QTest::keyClicks(d->findChild<QLineEdit*>("regionNameTF"), "No#1 store");
  EXPECT_EQ(d->findChild<QLineEdit*>("regionNameTF")->text(), "No1 store");  // filtered as typed
  f.click(d->findChild<QPushButton*>("sureBtn"));
  EXPECT_FALSE(f.dialog("AddNewRegionWindowController"));
  EXPECT_EQ(f.store->rows.back().regionName, "No1 store");
  EXPECT_EQ(f.store->rows.back().fatherRegion, "仓库");
  EXPECT_EQ(f.refreshes, 1);
}

TEST(DevicePageTest, ARefusedNameKeepsTheDialogOpenWithTheFilteredText) {
  PageFixture f({region("A")});
  f.press("A");
  f.click(f.page->button(0));
  QDialog* d = f.dialog("AddNewRegionWindowController");
  ASSERT_TRUE(d);
  d->findChild<QLineEdit*>("regionNameTF")->setText(qs("【A】"));
  f.click(d->findChild<QPushButton*>("sureBtn"));
  EXPECT_EQ(f.noticeText("TipOfDevManageWindowController"), qs(text::kRegionNameTaken));
  f.closeNotice("TipOfDevManageWindowController");
  ASSERT_EQ(f.dialog("AddNewRegionWindowController"), d);
  EXPECT_EQ(d->findChild<QLineEdit*>("regionNameTF")->text(), qs("A"));
  EXPECT_EQ(f.refreshes, 0);
  EXPECT_EQ(f.store->rows.size(), 1u);
}

TEST(DevicePageTest, ARightClickHighlightsItsRowAndShowsNoMenu) {
  PageFixture f({region("A"), device("ABCD-123456-ABCDE", "A"), device("WXYZ-000001-ABCDE")});
  const DeviceTree& tree = f.page->manager().tree();
  f.press("ABCD-123456-ABCDE", false, Qt::RightButton);
  ASSERT_TRUE(tree.highlighted());
  EXPECT_EQ(tree.highlighted()->dev_uid, "ABCD-123456-ABCDE");
  for (QWidget* w : QApplication::topLevelWidgets()) EXPECT_FALSE(qobject_cast<QMenu*>(w) && w->isVisible());
  // Below the last row: nothing changes.
  QWidget* viewport = f.page->outLineV()->viewport();
  QTest::mouseClick(viewport, Qt::RightButton, {}, QPoint(20, viewport->height() - 3));
  f.settle();
  EXPECT_EQ(tree.highlighted()->dev_uid, "ABCD-123456-ABCDE");
  f.press("A", false, Qt::RightButton);
  EXPECT_EQ(tree.highlighted()->regionName, "A");
  EXPECT_TRUE(tree.checkList().empty());  // a right click ticks nothing
  EXPECT_EQ(f.refreshes, 0);
}

// A name wider than the column: the row ends in an ellipsis short of the column's edge, and its
// tooltip gives the whole name.
TEST(DevicePageTest, ANameTooLongForTheColumnIsElidedAndWholeInItsTooltip) {
  const std::string uid = "LONG-000001-ABCDE";
  const std::string name = "Entrance camera over the north loading dock";
  const QString shown = QString::fromStdString(uid + " (" + name + ")");
  PageFixture f({region("A"), region("B", "A"), device(uid, "B", name)});
  QTreeView* tree = f.page->outLineV();
  tree->expandAll();
  f.settle();
  auto* model = static_cast<DeviceTreeModel*>(tree->model());
  Node node;
  for (const Node& n : f.page->manager().tree().totalItemArr())
    if (n->dev_uid == uid) node = n;
  ASSERT_TRUE(node);
  const QRect row = tree->visualRect(model->indexOf(node));
  ASSERT_TRUE(row.isValid());
  ASSERT_GT(QFontMetrics(zo::shell::theme::font(15, false)).horizontalAdvance(shown), row.width())
      << "the name must not fit for this test";

  // The row's last two pixels carry no text: a clipped name runs into the edge, an ellipsis ends short.
  const QImage shot = tree->viewport()->grab().toImage();
  int textPixels = 0;
  for (int x = row.right() - 1; x <= row.right(); ++x)
    for (int y = row.top(); y <= row.bottom(); ++y)
      if (QColor(shot.pixel(x, y)).lightness() > 200) ++textPixels;
  EXPECT_EQ(textPixels, 0);

  const QPoint at(row.left() + 60, row.center().y());
  QHelpEvent help(QEvent::ToolTip, at, tree->viewport()->mapToGlobal(at));
  QApplication::sendEvent(tree->viewport(), &help);
  EXPECT_EQ(QToolTip::text(), shown);
  QToolTip::hideText();
}

TEST(DevicePageTest, ADoubleClickOnTheRootGivesTheNotice) {
  PageFixture f({region("A")});
  f.press("区域", true);
  EXPECT_EQ(f.noticeText("TipOfDevManageWindowController"), qs(text::kRegionNotEditable));
  EXPECT_FALSE(f.dialog("ModifyRegionWindowController"));
}

TEST(DevicePageTest, ALoggedInCameraLocksThePasswordField) {
  PageFixture f({device("ABCD-123456-ABCDE")});
  f.cameras->connectList["ABCD-123456-ABCDE"] = {true, 4, false};
  f.press("ABCD-123456-ABCDE", true);
  QDialog* d = f.dialog("ModifyDeviceWindowController");
  ASSERT_TRUE(d);
  auto* password = d->findChild<QLineEdit*>("password_TF");
  EXPECT_TRUE(password->isReadOnly());
  EXPECT_EQ(password->toolTip(), qs(text::kPasswordLocked));
  EXPECT_FALSE(d->findChild<QLineEdit*>("userName_TF")->isReadOnly());
}

TEST(DevicePageTest, ABusyDeviceIsRefusedWithTheLongNotice) {
  PageFixture f({device("AAAA-000001-AAAAA"), device("BBBB-000001-BBBBB")});
  f.cameras->connectList["AAAA-000001-AAAAA"] = {true, 0, true};
  const std::vector<Node> nodes = f.page->manager().tree().totalItemArr();
  for (const Node& n : nodes)
    if (!n->isNodeAsRegion()) f.page->manager().tick(n, true);
  f.click(f.page->button(5));
  QDialog* warn = f.dialog("WarnOfDevManageWindowController");
  ASSERT_TRUE(warn);
  f.click(warn->findChild<QPushButton*>("sureBtn"));
  f.scheduler.runDue();  // the cameras have stopped
  f.settle();
  EXPECT_EQ(f.noticeText("LongTipOfDevManageWindowController"), qs(text::kDeviceInUse));
  EXPECT_TRUE(f.store->has("AAAA-000001-AAAAA"));
  EXPECT_FALSE(f.store->has("BBBB-000001-BBBBB"));
  EXPECT_EQ(f.refreshes, 1);
}

// The refusal is still on show when the confirmation under it closes: the page stays veiled by the
// film until the refusal is dismissed, as under every other notice.
TEST(DevicePageTest, ARefusalOutlivingItsConfirmationKeepsThePageVeiled) {
  for (const int button : {2, 5}) {  // 删除区域, 删除设备
    SCOPED_TRACE(button);
    PageFixture f({device("AAAA-000001-AAAAA")});
    f.cameras->connectList["AAAA-000001-AAAAA"] = {true, 0, true};
    const std::vector<Node> nodes = f.page->manager().tree().totalItemArr();
    for (const Node& n : nodes) f.page->manager().tick(n, true);
    f.press("区域");
    f.click(f.page->button(button));
    QDialog* warn = f.dialog("WarnOfDevManageWindowController");
    ASSERT_TRUE(warn);
    f.click(warn->findChild<QPushButton*>("sureBtn"));
    f.scheduler.runDue();
    f.settle();
    ASSERT_EQ(f.noticeText("LongTipOfDevManageWindowController"), qs(text::kDeviceInUse));
    EXPECT_FALSE(f.dialog("WarnOfDevManageWindowController"));
    auto veiled = [&] {
      const QList<QWidget*> films = f.window->findChildren<QWidget*>("WindowFilm");
      return std::any_of(films.begin(), films.end(), [](QWidget* w) { return w->isVisible(); });
    };
    EXPECT_TRUE(veiled());
    f.closeNotice("LongTipOfDevManageWindowController");
    EXPECT_FALSE(veiled());
    EXPECT_TRUE(f.store->has("AAAA-000001-AAAAA"));
  }
}

TEST(DevicePageTest, ButtonsNeverStayCheckedAndRefusalsDoNotRefresh) {
  PageFixture f({region("A"), device("ABCD-123456-ABCDE", "A")});
  f.press("ABCD-123456-ABCDE");
  for (int tag = 0; tag < 9; ++tag) {
    f.click(f.page->button(tag));
    EXPECT_FALSE(f.page->button(tag)->isChecked()) << tag;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible()) d->reject();
    f.settle();
  }
  EXPECT_EQ(f.refreshes, 0);
  EXPECT_EQ(f.store->rows.size(), 2u);
}

// The forms by keyboard alone: each opens with the cursor in the field a person types into first,
// Tab walks the fields top to bottom and on to the buttons, and Return goes through the same checks
// as "确定" (a refusal keeps the form open behind its notice), once per press.
struct KeyedForm {
  int button;             // the page's button that opens it
  const char* highlight;  // the row highlighted first, or null
  const char* dialog;
  std::vector<const char*> tabOrder;  // from the field focused on opening
};

QWidget* openForm(PageFixture& f, const KeyedForm& form) {
  if (form.highlight) f.press(form.highlight);
  f.click(f.page->button(form.button));
  QDialog* d = f.dialog(form.dialog);
  if (!d || !QTest::qWaitForWindowActive(d)) return nullptr;
  return d;
}

TEST(DevicePageTest, FormsOpenInTheirFirstTypedFieldAndTabInScreenOrder) {
  const KeyedForm forms[] = {
      {0, "A", "AddNewRegionWindowController", {"regionNameTF", "belongRegionTF", "sureBtn", "cancelBtn"}},
      {1, "A", "ModifyRegionWindowController", {"regionNameTF", "belongRegionTF", "sureBtn", "cancelBtn"}},
      {3,
       nullptr,
       "AddNewDeviceWindowController",
       {"devUID_TF", "devName_TF", "userName_TF", "password_TF", "region_PopBtn", "sureBtn", "cancelBtn"}},
      {4,
       "ABCD-123456-ABCDE",
       "ModifyDeviceWindowController",
       {"devName_TF", "userName_TF", "password_TF", "region_PopBtn", "sureBtn", "cancelBtn", "devUID_TF"}},
  };
  for (const KeyedForm& form : forms) {
    PageFixture f({region("A"), device("ABCD-123456-ABCDE", "A")});
    QWidget* d = openForm(f, form);
    ASSERT_TRUE(d) << form.dialog;
    for (const char* name : form.tabOrder) {
      ASSERT_TRUE(QApplication::focusWidget()) << form.dialog;
      EXPECT_EQ(QApplication::focusWidget()->objectName().toStdString(), name) << form.dialog;
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
  }
}

TEST(DevicePageTest, ReturnInAFormIsItsOkButtonAndEscapeItsCancel) {
  struct Case {
    const char* typed;
    Qt::Key key;
    bool added;
    const char* notice;  // the refusal shown over the form, if any
  } cases[] = {
      {"Depot", Qt::Key_Return, true, nullptr},
      {"Depot", Qt::Key_Enter, true, nullptr},
      {"", Qt::Key_Return, false, text::kRegionNameEmpty},
      {"Depot", Qt::Key_Escape, false, nullptr},
  };
  for (const Case& c : cases) {
    PageFixture f({region("A")});
    QWidget* d = openForm(f, {0, "A", "AddNewRegionWindowController", {}});
    ASSERT_TRUE(d);
    QTest::keyClicks(QApplication::focusWidget(), c.typed);
    QTest::keyClick(QApplication::focusWidget(), c.key);
    f.settle();
    EXPECT_EQ(f.store->rows.size(), c.added ? 2u : 1u) << c.typed << " " << c.key;
    EXPECT_EQ(f.refreshes, c.added ? 1 : 0) << c.key;
    EXPECT_EQ(f.noticeText("TipOfDevManageWindowController").toStdString(), c.notice ? c.notice : "")
        << c.key;
    EXPECT_EQ(f.dialog("AddNewRegionWindowController") != nullptr, c.notice != nullptr) << c.key;
  }
}

// Return on the region pop-up of a half-filled device form runs the form's checks, which keep it
// open; it neither closes the form nor adds a device.
TEST(DevicePageTest, ReturnOnTheRegionPopUpKeepsAHalfFilledFormOpen) {
  PageFixture f({region("A")});
  QWidget* d = openForm(f, {3, nullptr, "AddNewDeviceWindowController", {}});
  ASSERT_TRUE(d);
  auto* popUp = d->findChild<QComboBox*>("region_PopBtn");
  popUp->setFocus();
  QTest::keyClick(popUp, Qt::Key_Return);
  f.settle();
  EXPECT_EQ(f.noticeText("TipOfDevManageWindowController"), qs(text::kUidEmpty));
  EXPECT_EQ(f.dialog("AddNewDeviceWindowController"), d);
  EXPECT_EQ(f.store->rows.size(), 1u);
}

// While the deleted devices' cameras stop, the blocking "正在删除" stays whatever keys are pressed:
// Escape closes the confirmation as its "取消" would, a second Return deletes nothing more, and the
// notice goes only when the cameras have stopped.
TEST(DevicePageTest, KeysAndClicksDuringTheDeletingWaitLeaveItsConfirmationAndNotice) {
  struct Notices : zo::app::Notices {
    void show(Owner, bool blocking, const std::string& message) override {
      if (blocking) blockingShown.push_back(message);
    }
    void showFor(Owner, double, bool, const std::string&) override {}
    void remove(Owner) override { ++removed; }
    std::vector<std::string> blockingShown;
    int removed = 0;
  } notices;
  PageFixture f({device("AAAA-000001-AAAAA"), device("BBBB-000001-BBBBB")});
  f.services.notices = &notices;
  std::vector<std::function<void()>> stopping;  // the cameras' stops, held back
  f.page->manager().setBackground([&](std::function<void()> job) { stopping.push_back(std::move(job)); });
  f.page->manager().tick(f.page->manager().tree().totalItemArr().back(), true);
  f.click(f.page->button(5));
  QWidget* warn = f.dialog("WarnOfDevManageWindowController");
  ASSERT_TRUE(warn && QTest::qWaitForWindowActive(warn));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  f.settle();
  ASSERT_EQ(notices.blockingShown, std::vector<std::string>{text::kDeleting});
  ASSERT_EQ(stopping.size(), 1u);
  // Neither keys nor a click on "取消" close the confirmation while the deletion runs: closing it
  // would cancel nothing.
  QTest::keyClick(warn, Qt::Key_Return);
  QTest::keyClick(warn, Qt::Key_Escape);
  QTest::mouseClick(warn->findChild<QPushButton*>("cancelBtn"), Qt::LeftButton);
  f.settle();
  EXPECT_EQ(f.dialog("WarnOfDevManageWindowController"), warn);
  EXPECT_EQ(notices.blockingShown.size(), 1u);
  EXPECT_EQ(notices.removed, 0);
  EXPECT_EQ(stopping.size(), 1u);
  for (auto& job : stopping) job();
  f.scheduler.runDue();
  f.settle();
  EXPECT_FALSE(f.dialog("WarnOfDevManageWindowController"));  // done: it closes by itself
  EXPECT_EQ(notices.removed, 1);
  EXPECT_EQ(f.store->rows.size(), 1u);
  EXPECT_EQ(f.refreshes, 1);
}

// A one-key LAN add that ends while the page is open stores its devices behind the page's back:
// the open tree shows them at once (not only at the next opening), with the operator's highlight,
// ticks and expanded regions as they were, and the live view is not told twice. An add that
// stored nothing leaves the tree alone.
TEST(DevicePageTest, AOneKeyAddEndingWhileThePageIsOpenShowsItsDevices) {
  PageFixture f({region("Hall"), device("DEV-000001-AAAAA", "Hall"), device("DEV-000002-BBBBB")});
  f.press("DEV-000001-AAAAA");
  f.page->manager().tick(f.page->manager().tree().currentHighlighted(), true);
  PageFixture::settle();
  zo::shell::LiveShowPage live;
  std::function<void(const zo::app::SearchAnswer&)> answer;
  struct Search : zo::app::LanSearch {
    std::function<void(const zo::app::SearchAnswer&)>* to;
    void start(std::function<void(const zo::app::SearchAnswer&)> onAnswer) override {
      *to = std::move(onAnswer);
    }
    void stop() override {}
  };
  zo::shell::OneKeyAdd add(f.scheduler,
                           [&] {
                             auto s = std::make_unique<Search>();
                             s->to = &answer;
                             return s;
                           },
                           *f.services.devices, live, {});
  struct Round {
    const char* what;
    std::vector<std::string> found;
    size_t rows;  // in the tree afterwards, the root included
    bool reloads;
  };
  for (const Round& r : {Round{"two new devices", {"NEW-000001-CCCCC", "NEW-000002-DDDDD"}, 6, true},
                         Round{"only known devices", {"DEV-000002-BBBBB", "NEW-000001-CCCCC"}, 6, false}}) {
    SCOPED_TRACE(r.what);
    QSignalSpy resets(f.page->outLineV()->model(), &QAbstractItemModel::modelReset);
    add.searchAllDevides();
    f.scheduler.runDue();
    ASSERT_TRUE(answer);
    for (const std::string& uid : r.found)
      answer(zo::app::SearchAnswer{uid, "192.168.1.9", 32108, "cam", "1.0"});
    f.scheduler.advance(zo::shell::OneKeyAdd::kSearchMs + zo::shell::OneKeyAdd::kSettleMs);
    PageFixture::settle();
    EXPECT_EQ(resets.count() > 0, r.reloads);
    DeviceTree& tree = f.page->manager().tree();
    ASSERT_EQ(tree.totalItemArr().size(), r.rows);
    auto* model = static_cast<DeviceTreeModel*>(f.page->outLineV()->model());
    for (const char* uid : {"NEW-000001-CCCCC", "NEW-000002-DDDDD"}) {
      Node shown;
      for (const Node& n : tree.totalItemArr())
        if (n->dev_uid == uid) shown = n;
      ASSERT_TRUE(shown) << uid;
      EXPECT_FALSE(f.page->outLineV()->visualRect(model->indexOf(shown)).isEmpty()) << uid;
    }
    Node highlighted = tree.currentHighlighted();
    ASSERT_TRUE(highlighted);
    EXPECT_EQ(highlighted->dev_uid, "DEV-000001-AAAAA");
    EXPECT_TRUE(tree.isTicked(highlighted));
    EXPECT_TRUE(f.page->outLineV()->isExpanded(model->indexOf(tree.regionNamed("Hall"))));
    EXPECT_EQ(f.refreshes, 0);
  }
}

}  // namespace
}  // namespace zo::devices::testing
