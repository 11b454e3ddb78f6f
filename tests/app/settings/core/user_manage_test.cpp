// The users page's states and transitions over an in-memory store: what each button does in each
// state, what the fields show (never a password), the relay after every store call, and an edit
// that finds its row changed.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/settings/core/SettingTexts.h"
#include "app/settings/core/UserManage.h"
#include "tests/app/settings/fakes.h"

namespace zo::settings {
namespace {

using zo::app::AppUser;
using zo::settings::testing::FakeUserStore;

struct View : UserManage::View {
  std::vector<std::string> shown;
  bool confirmOpen = false;
  void showTip(const std::string& m) override { shown.push_back("tip " + m); }
  void showLongTip(const std::string& m) override { shown.push_back("long " + m); }
  void showTimed(const std::string& m, double s) override {
    shown.push_back("timed " + m + " " + std::to_string(int(s * 1000)));
  }
  void askToDelete() override { confirmOpen = true; }
  void closeDeleteConfirmation() override { confirmOpen = false; }
};

class UserManageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    store = FakeUserStore{};
    view = View{};
    relays = 0;
    std::filesystem::path p = std::filesystem::path(::testing::TempDir()) / "users.defaults.json";
    std::filesystem::remove(p);
    defaults = std::make_unique<zo::UserDefaults>(p.string());
    defaults->set("DefaultUserInformation", "admin");
    store.put("admin", "admin", "");
    store.put("guard", "user", "old");
    page = std::make_unique<UserManage>(UserManage::Deps{view, &store, *defaults, [this] { ++relays; }});
    page->appear();
  }

  FakeUserStore store;
  View view;
  std::unique_ptr<zo::UserDefaults> defaults;
  int relays = 0;
  std::unique_ptr<UserManage> page;
};

TEST_F(UserManageTest, AppearsIdleWithNothingChosenAndNeverShowsAPassword) {
  EXPECT_EQ(page->users().size(), 2u);
  EXPECT_EQ(page->mode(), UserManage::Mode::Idle);
  EXPECT_FALSE(page->selected());
  const UserManage::Enabled& e = page->enabled();
  EXPECT_TRUE(e.modify);
  EXPECT_FALSE(e.save || e.cancel || e.add || e.remove || e.fields);
  page->selectRow(1);
  EXPECT_EQ(page->fields.userName, "guard");
  EXPECT_EQ(page->fields.rights, "user");
  EXPECT_EQ(page->fields.password, "");
  EXPECT_EQ(page->fields.surePassword, "");
  page->selectRow(7);  // beyond the list: the first user
  EXPECT_EQ(page->fields.userName, "admin");
}

TEST_F(UserManageTest, ModifyAndSaveTable) {
  struct Case {
    const char* what;
    size_t row;
    std::string password, sure;
    std::vector<std::string> shown;
    UserManage::Mode after;
    std::string storedFor;  // the password "guard" or "admin" logs in with afterwards
  };
  const Case cases[] = {
      {"new password",
       1,
       "new",
       "new",
       {std::string("timed ") + text::kUserEdited + " 1500"},
       UserManage::Mode::Idle,
       "new"},
      {"empty fields keep the stored one",
       1,
       "",
       "",
       {std::string("timed ") + text::kUserEdited + " 1500"},
       UserManage::Mode::Idle,
       "old"},
      {"passwords differ in case",
       1,
       "New",
       "new",
       {std::string("long ") + text::kPasswordsDiffer},
       UserManage::Mode::Modifying,
       "old"},
      {"the current user may change its own",
       0,
       "pw",
       "pw",
       {std::string("timed ") + text::kUserEdited + " 1500"},
       UserManage::Mode::Idle,
       "pw"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    page->selectRow(c.row);
    page->clickModify();
    EXPECT_EQ(page->mode(), UserManage::Mode::Modifying);
    EXPECT_TRUE(page->enabled().nameReadOnly);
    EXPECT_FALSE(page->enabled().rightsEnabled);
    page->fields.password = c.password;
    page->fields.surePassword = c.sure;
    int relaysBefore = relays;
    page->clickSave();
    EXPECT_EQ(view.shown, c.shown);
    EXPECT_EQ(page->mode(), c.after);
    const std::string name = c.row == 0 ? "admin" : "guard";
    EXPECT_TRUE(store.verifyPassword(name, c.storedFor));
    // A store call (and only a store call) is followed by the relay.
    EXPECT_EQ(relays - relaysBefore, c.password == c.sure ? 1 : 0);
    if (c.after == UserManage::Mode::Idle) {
      ASSERT_TRUE(page->selected());
      EXPECT_EQ(page->selected()->userName, name);  // the choice stays on the edited user
      EXPECT_EQ(page->fields.password, "");
    }
    view.shown.clear();
  }
}

TEST_F(UserManageTest, AnEditOfARowChangedSinceItWasReadFailsAndReloads) {
  page->selectRow(1);
  page->clickModify();
  // Someone else changes guard's password meanwhile.
  store.rows[1].password = "theirs";
  store.rows[1].user.storedPassword = store.hash("theirs");
  page->fields.password = page->fields.surePassword = "mine";
  page->clickSave();
  EXPECT_EQ(view.shown, std::vector<std::string>{std::string("tip ") + text::kUserEditFailed});
  EXPECT_EQ(relays, 1);
  EXPECT_TRUE(store.verifyPassword("guard", "theirs"));
  // The list was read again: a second try works on the row as it is now.
  page->fields.password = page->fields.surePassword = "mine";
  page->clickSave();
  EXPECT_TRUE(store.verifyPassword("guard", "mine"));
  EXPECT_EQ(page->mode(), UserManage::Mode::Idle);
}

// A modification never offers the rights: whatever the pop-up hands back (here its first word),
// they are written back as stored.
TEST_F(UserManageTest, AModificationKeepsTheStoredRights) {
  for (const std::string stored : {"visitor", "", "user"}) {
    SCOPED_TRACE("rights \"" + stored + "\"");
    store.rows[1].user.rights = stored;
    page->appear();
    page->selectRow(1);
    page->clickModify();
    EXPECT_FALSE(page->enabled().rightsEnabled);
    page->fields.rights = "admin";
    page->fields.password = page->fields.surePassword = "new";
    page->clickSave();
    EXPECT_TRUE(store.verifyPassword("guard", "new"));
    EXPECT_EQ(store.rows[1].user.rights, stored);
  }
}

// The rights pop-up shows a user's rights as stored. Stored rights that are none of its three
// words (an older or damaged file) are shown as they stand, after the three, never as a word the
// user does not hold; cleared fields show the first word again, with the three words alone.
TEST_F(UserManageTest, TheRightsPopUpShowsTheStoredWord) {
  const std::vector<std::string> words{"admin", "user", "guest"};
  const struct {
    std::string stored;
    std::vector<std::string> items;
    int shown;
  } cases[] = {
      {"admin", words, 0},
      {"user", words, 1},
      {"guest", words, 2},
      {"visitor", {"admin", "user", "guest", "visitor"}, 3},
      {"Admin", {"admin", "user", "guest", "Admin"}, 3},
      {"", {"admin", "user", "guest", ""}, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("rights \"" + c.stored + "\"");
    store.rows[1].user.rights = c.stored;
    page->appear();
    EXPECT_EQ(page->rightsChoice().items, words);  // nothing chosen: the first word
    EXPECT_EQ(page->rightsChoice().shown, 0);
    page->selectRow(1);
    const UserManage::RightsChoice choice = page->rightsChoice();
    EXPECT_EQ(choice.items, c.items);
    EXPECT_EQ(choice.shown, c.shown);
    ASSERT_LT(size_t(choice.shown), choice.items.size());
    EXPECT_EQ(choice.items[size_t(choice.shown)], c.stored);
    page->selectRow(0);
    EXPECT_EQ(page->rightsChoice().items, words);
    EXPECT_EQ(page->rightsChoice().shown, 0);
  }
}

TEST_F(UserManageTest, ChoicesAndRefusals) {
  page->clickModify();  // nothing chosen
  page->clickDelete();
  page->selectRow(0);
  page->clickDelete();  // the current user
  EXPECT_EQ(view.shown, (std::vector<std::string>{std::string("tip ") + text::kChooseUser,
                                                  std::string("tip ") + text::kChooseUser,
                                                  std::string("tip ") + text::kCannotDeleteSelf}));
  EXPECT_FALSE(view.confirmOpen);
  EXPECT_EQ(relays, 0);

  // Cancel drops what was typed and shows the chosen user again.
  page->selectRow(1);
  page->clickModify();
  page->fields.password = "typed";
  page->clickCancel();
  EXPECT_EQ(page->mode(), UserManage::Mode::Idle);
  EXPECT_EQ(page->fields.userName, "guard");
  EXPECT_EQ(page->fields.password, "");
  // Cancel from adding with nothing chosen leaves the fields empty.
  page->appear();
  page->clickAdd();
  page->fields.userName = "x";
  page->clickCancel();
  EXPECT_EQ(page->fields.userName, "");
}

TEST_F(UserManageTest, AddAndDeleteKeepTheirChecksAndRelay) {
  struct Case {
    std::string name, password, sure;
    std::string shown;
  };
  for (const Case& c : {Case{"", "a", "a", std::string("tip ") + text::kEmptyUserName},
                        Case{"new", "a", "b", std::string("long ") + text::kPasswordsDiffer},
                        Case{"guard", "a", "a", std::string("tip ") + text::kUserExists}}) {
    view.shown.clear();
    page->clickAdd();
    page->fields.userName = c.name;
    page->fields.password = c.password;
    page->fields.surePassword = c.sure;
    page->clickSave();
    EXPECT_EQ(view.shown, std::vector<std::string>{c.shown});
    EXPECT_EQ(page->mode(), UserManage::Mode::Adding);
  }
  EXPECT_EQ(relays, 0);
  // An add the store refuses (the database busy or full) says so and stays in adding.
  view.shown.clear();
  store.failInsert = true;
  page->fields = {"Guard", "", "", "guest"};  // differs in case only: a new user
  page->clickSave();
  EXPECT_EQ(view.shown, std::vector<std::string>{std::string("tip ") + text::kUserAddFailed});
  EXPECT_EQ(page->mode(), UserManage::Mode::Adding);
  EXPECT_EQ(page->users().size(), 2u);
  store.failInsert = false;
  relays = 0;
  page->clickSave();
  EXPECT_EQ(relays, 1);
  EXPECT_EQ(page->users().size(), 3u);
  EXPECT_FALSE(page->selected());
  EXPECT_TRUE(page->enabled().add && page->enabled().remove);

  page->selectRow(2);
  page->clickDelete();
  ASSERT_TRUE(view.confirmOpen);
  page->deleteTheUserReally();
  EXPECT_FALSE(view.confirmOpen);
  EXPECT_EQ(relays, 2);
  EXPECT_EQ(page->users().size(), 2u);
  EXPECT_FALSE(page->selected());
  // A delete the store refuses keeps the confirmation open and says so; the relay runs all the same.
  page->selectRow(1);
  page->clickDelete();
  store.rows.pop_back();  // gone meanwhile: nothing to delete
  view.shown.clear();
  page->deleteTheUserReally();
  EXPECT_TRUE(view.confirmOpen);
  EXPECT_EQ(view.shown, std::vector<std::string>{std::string("tip ") + text::kUserDeleteFailed});
  EXPECT_EQ(relays, 3);
}

}  // namespace
}  // namespace zo::settings
