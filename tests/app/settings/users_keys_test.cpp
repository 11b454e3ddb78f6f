// The users page's form by keyboard, offscreen: Return in any of its fields is "保存", with its
// checks, and nothing while "保存" is off.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <filesystem>

#include "app/settings/core/SettingTexts.h"
#include "app/settings/qt/UserManageViewController.h"
#include "app/shell/qt/Dialogs.h"
#include "fakes.h"
#include "tests/app/qt_test_app.h"

namespace zo::settings::testing {
namespace {

void settle() {
  for (int i = 0; i < 3; ++i) QApplication::processEvents();
}

// The notices' texts of the dialogs on show, which are then closed.
std::vector<std::string> takeTips() {
  std::vector<std::string> texts;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* d = qobject_cast<zo::shell::DialogWindowTemplate*>(w); d && d->isVisible()) {
      texts.push_back(d->tipContentLabel() ? d->tipContentLabel()->text().toStdString() : "");
      d->close();
    }
  settle();
  return texts;
}

// The users page over a store with one user besides the administrator.
struct UsersPage {
  UsersPage() {
    zo::test::qtTestApp();
    auto store = std::make_unique<FakeUserStore>();
    users = store.get();
    users->put("admin", "admin", "");
    users->put("guard", "user", "old");
    services.users = std::move(store);
    const std::string path = (std::filesystem::path(::testing::TempDir()) / "users_keys.json").string();
    std::filesystem::remove(path);
    defaults = std::make_unique<zo::UserDefaults>(path);
    services.preferences = defaults.get();
    page = std::make_unique<UserManageViewController>(SettingContext{services, [this] { ++relays; }, {}, {}});
    page->resize(1000, 600);
    page->show();
    page->activate();
    settle();
  }
  ~UsersPage() { takeTips(); }
  QLineEdit* field(const char* name) { return page->findChild<QLineEdit*>(name); }
  void chooseGuard() {
    auto* table = page->findChild<QTableView*>("LeftSearchDevTabV");
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {},
                      table->visualRect(table->model()->index(1, 0)).center());
    settle();
  }

  zo::app::AppServices services;
  FakeUserStore* users = nullptr;
  std::unique_ptr<zo::UserDefaults> defaults;
  std::unique_ptr<UserManageViewController> page;
  int relays = 0;
};

TEST(UsersKeys, ReturnInTheUsersFormIsItsSaveButton) {
  struct Case {
    const char* returnIn;
    const char* password;
    const char* sure;
    bool saved;
    const char* tip;  // the refusal, if any
  } cases[] = {
      {"surePwdTF", "fresh", "fresh", true, nullptr},
      {"passwordTF", "fresh", "fresh", true, nullptr},
      {"userNameTF", "fresh", "fresh", true, nullptr},
      {"surePwdTF", "fresh", "frish", false, text::kPasswordsDiffer},
  };
  for (const Case& c : cases) {
    UsersPage f;
    f.chooseGuard();
    QTest::mouseClick(f.page->findChild<QPushButton*>("modifyDeviceBtn"), Qt::LeftButton);
    settle();
    QTest::keyClicks(f.field("passwordTF"), c.password);
    QTest::keyClicks(f.field("surePwdTF"), c.sure);
    QTest::keyClick(f.field(c.returnIn), Qt::Key_Return);
    settle();
    EXPECT_EQ(f.users->verifyPassword("guard", "fresh"), c.saved) << c.returnIn << " " << c.sure;
    EXPECT_EQ(f.relays, c.saved ? 1 : 0) << c.returnIn;
    EXPECT_EQ(takeTips(), c.tip ? std::vector<std::string>{c.tip} : std::vector<std::string>{}) << c.returnIn;
  }
}

// Out of the modify mode "保存" is off: Return in the (read-only) name saves nothing.
TEST(UsersKeys, ReturnSavesNothingWhileSaveIsOff) {
  UsersPage f;
  f.chooseGuard();
  ASSERT_FALSE(f.page->findChild<QPushButton*>("saveBtn")->isEnabled());
  QTest::keyClick(f.field("userNameTF"), Qt::Key_Return);
  settle();
  EXPECT_TRUE(f.users->verifyPassword("guard", "old"));
  EXPECT_EQ(f.relays, 0);
  EXPECT_TRUE(takeTips().empty());
}

}  // namespace
}  // namespace zo::settings::testing
