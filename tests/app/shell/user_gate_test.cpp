#include <gtest/gtest.h>

#include "app/shell/core/MemoryStores.h"
#include "app/shell/core/Texts.h"
#include "app/shell/core/UserGate.h"
#include "shell_fixture.h"

namespace zo::shell::testing {
namespace {

class UserGateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    defaults = std::make_unique<zo::UserDefaults>(
        freshPath(std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + ".json"));
  }
  MemoryUserStore users;
  std::unique_ptr<zo::UserDefaults> defaults;
};

// A missing settings key no longer skips the password: with users in the table the chosen user's
// password is asked for.
TEST_F(UserGateTest, MissingRememberedUserDoesNotSkipThePassword) {
  users.insertUser({"admin", "admin", 0}, "Adm1n");
  users.insertUser({"night", "view", 1}, "owl");
  UserGate gate(users, *defaults);
  LoginDialogSetup setup = gate.prepareDialog();
  EXPECT_FALSE(setup.firstRun);
  EXPECT_TRUE(setup.passwordEnabled);
  EXPECT_EQ(setup.userNames, (std::vector<std::string>{"admin", "night"}));
  EXPECT_EQ(setup.chosen, "admin");
  EXPECT_EQ(gate.confirm("admin", "").outcome, LoginOutcome::WrongPassword);
  EXPECT_FALSE(gate.loggedIn());
  EXPECT_FALSE(defaults->contains(kDefaultUserInformation));

  LoginResult ok = gate.confirm("night", "owl");
  EXPECT_EQ(ok.outcome, LoginOutcome::LoggedIn);
  EXPECT_TRUE(ok.announce);
  EXPECT_EQ(ok.userName, "night");
  EXPECT_EQ(defaults->string(kDefaultUserInformation), "night");
  EXPECT_TRUE(gate.loggedIn());
  EXPECT_EQ(users.inserts, 2);  // the user was there already
}

// Users that cannot be read are not an empty table: no first run, the password asked for, and
// every OK refused with the reason until they can be read again.
TEST_F(UserGateTest, UsersThatCannotBeReadAreNoFirstRun) {
  defaults->set(kDefaultUserInformation, "night");
  users.unreadable = true;
  UserGate gate(users, *defaults);
  LoginDialogSetup setup = gate.prepareDialog();
  EXPECT_FALSE(setup.firstRun);
  EXPECT_TRUE(setup.passwordEnabled);
  EXPECT_EQ(setup.userNames, std::vector<std::string>{"night"});
  EXPECT_EQ(setup.chosen, "night");
  EXPECT_EQ(gate.confirm("night", "").outcome, LoginOutcome::UsersUnreadable);
  EXPECT_FALSE(gate.loggedIn());
  EXPECT_EQ(users.inserts, 0);
  users.insertUser({"night", "view", 1}, "owl");
  users.unreadable = false;
  EXPECT_EQ(gate.confirm("night", "").outcome, LoginOutcome::WrongPassword);
  EXPECT_EQ(gate.confirm("night", "owl").outcome, LoginOutcome::LoggedIn);
}

TEST_F(UserGateTest, EmptyTableIsTheFirstRunEvenWithARememberedUser) {
  defaults->set(kDefaultUserInformation, "admin");
  UserGate gate(users, *defaults);
  LoginDialogSetup setup = gate.prepareDialog();
  EXPECT_TRUE(setup.firstRun);
  EXPECT_FALSE(setup.passwordEnabled);
  LoginResult r = gate.confirm("admin", "");
  EXPECT_EQ(r.outcome, LoginOutcome::LoggedIn);
  EXPECT_TRUE(r.announce);  // the window names the default user
  ASSERT_EQ(users.allUsers().size(), 1u);
  // The second time round the stored default user is checked like any other.
  LoginDialogSetup again = gate.prepareDialog();
  EXPECT_FALSE(again.firstRun);
  EXPECT_EQ(gate.confirm("admin", "x").outcome, LoginOutcome::WrongPassword);
  EXPECT_EQ(gate.confirm("admin", "").outcome, LoginOutcome::LoggedIn);
}

TEST_F(UserGateTest, RememberedUserThatIsGoneCannotLogIn) {
  users.insertUser({"clerk", "view", 2}, "pw");
  defaults->set(kDefaultUserInformation, "renamed");
  UserGate gate(users, *defaults);
  LoginDialogSetup setup = gate.prepareDialog();
  EXPECT_EQ(setup.chosen, "clerk");  // the pop-up starts at an entry that exists
  EXPECT_EQ(gate.confirm("renamed", "pw").outcome, LoginOutcome::UnknownUser);
  EXPECT_FALSE(gate.loggedIn());
  EXPECT_EQ(defaults->string(kDefaultUserInformation), "renamed");
}

TEST_F(UserGateTest, NonAsciiUserNamesWork) {
  users.insertUser({"值班员", "view", 3}, "口令");
  UserGate gate(users, *defaults);
  gate.prepareDialog();
  EXPECT_EQ(gate.confirm("值班员", "口令").outcome, LoginOutcome::LoggedIn);
  EXPECT_EQ(defaults->string(kDefaultUserInformation), "值班员");
}

}  // namespace
}  // namespace zo::shell::testing
