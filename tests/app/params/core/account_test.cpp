// The camera account page: its checks in their order, the limits of the two records refused
// before the warning, the warning's cancel, and the wait from sending to the reply: success,
// failure, silence, a reply after the page was left.
#include <gtest/gtest.h>

#include "app/model/DataBase.h"
#include "app/params/core/account/LoginInInfoSettings.h"
#include "platform/manual_scheduler.h"
#include "tests/app/model/test_util.h"
#include "tests/app/params/core/app_camera_fake.h"
#include "tests/app/settings/core/fake_camera.h"

namespace zo::params::testing {
namespace {

using zo::settings::testing::publishState;

class TestAccountPage : public LoginInInfoSettings {
 public:
  using LoginInInfoSettings::LoginInInfoSettings;
  int asked = 0;
  PasswordForm shown;

 protected:
  void showForm(const PasswordForm& form) override { shown = form; }
  void askToConfirm() override { ++asked; }
};

class AccountPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    store = DataBase::openAtPath(
        testutil::scratchDir(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "/m.sqlite");
    ASSERT_TRUE(store);
    camera->app->setDataBase(store.get());
    page = std::make_unique<TestAccountPage>(zo::settings::ParamPage::Deps{scheduler, &hub, &notices});
    page->setMyCamera(camera);
    page->activate();
  }
  void reply(int command, int status) {
    hub.publish(zo::app::ReplyEvent{camera->uid(), command, 0, status, {}, {}},
                zo::app::CameraEvents::Stage::AfterCamera);
  }
  // The device answers: the camera hears it first, then the page.
  void deviceAnswers(int command, int status) {
    camera->app->callbackIOCtrl(command, nullptr, 0, status);
    reply(command, status);
  }
  bool marked() {
    return bool(store->changePwd_Arr_TbxSet().findFirst([](const MyDefCamera&) { return true; }));
  }
  std::vector<std::string> messages() const { return notices.messages(); }

  zo::ManualScheduler scheduler;
  zo::app::CameraEvents hub;
  zo::settings::testing::RecordingNotices notices;
  std::unique_ptr<DataBase> store;
  std::shared_ptr<AppParamCamera> camera = std::make_shared<AppParamCamera>("CAM-ACC");
  std::unique_ptr<TestAccountPage> page;
};

TEST_F(AccountPageTest, ShowingThePageSendsNothing) { EXPECT_TRUE(camera->app->sent.empty()); }

TEST_F(AccountPageTest, ChecksInTheirOrderBeforeTheWarning) {
  struct Case {
    const char* what;
    int state;
    bool extended;
    PasswordForm form;
    std::string notice;  // empty: the warning opens
  };
  const std::string p45(45, 'p'), p46(46, 'p'), p255(255, 'p'), p256(256, 'p'), p259(259, 'p');
  std::string han85, han86;  // 255 and 258 bytes
  for (int i = 0; i < 85; ++i) han85 += "\u5BC6";
  han86 = han85 + "\u5BC6";
  const std::string nul("ne\0w", 4);
  std::vector<Case> cases = {
      {"offline with every field empty", 0, false, {}, "设备未连接!"},
      {"blank new password", 4, false, {"pw", " \t\n", " \t\n"}, "新密码不能为空!"},
      {"confirmation differs by a trailing blank", 4, false, {"pw", "new", "new "}, "两次输入密码不相同!"},
      {"old password checked case by case", 4, false, {"PW", "new", "new"}, "旧密码输入错误!"},
      {"a leading blank is a password", 4, false, {"pw", " new", " new"}, ""},
      {"45 bytes fit the older record", 4, false, {"pw", p45, p45}, ""},
      {"46 bytes do not", 4, false, {"pw", p46, p46}, "密码过长!"},
      {"255 bytes fit the extended record and every login", 4, true, {"pw", p255, p255}, ""},
      {"85 Chinese characters are 255 bytes", 4, true, {"pw", han85, han85}, ""},
      // The extended record would carry 258 bytes, but no login carries more than 255: the camera
      // would keep a password the application can never log in with again.
      {"256 bytes are more than a login carries", 4, true, {"pw", p256, p256}, "密码过长!"},
      {"86 Chinese characters are 258 bytes", 4, true, {"pw", han86, han86}, "密码过长!"},
      {"259 bytes do not fit the extended record", 4, true, {"pw", p259, p259}, "密码过长!"},
      // The record would carry it, but every login ends the password at a zero byte: the camera
      // would keep a password the application can never log in with again.
      {"a pasted zero byte", 4, true, {"pw", nul, nul}, "新密码不能含有空字符!"},
      {"a pasted zero byte, older record", 4, false, {"pw", nul, nul}, "新密码不能含有空字符!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    notices.shown.clear();
    page->asked = 0;
    camera->state = c.state;
    camera->app->offered = c.extended ? std::set<int>{0x4166, 0x417D} : std::set<int>{};
    page->editForm(c.form);
    page->clickToSetTheInfosOfChangePassWord();
    EXPECT_EQ(page->asked, c.notice.empty() ? 1 : 0);
    EXPECT_EQ(messages(), c.notice.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.notice});
    EXPECT_TRUE(camera->app->sent.empty());
  }
  EXPECT_FALSE(marked());  // nothing confirmed: the camera is not marked
}

TEST_F(AccountPageTest, ASuccessIsAppliedByTheCameraAndShownByThePage) {
  page->editForm({"pw", "n3w", "n3w"});
  page->clickToSetTheInfosOfChangePassWord();
  page->changeThePwd();
  ASSERT_EQ(camera->app->sentIds(), std::vector<int>{0x7106});
  EXPECT_TRUE(marked());
  EXPECT_TRUE(page->waiting());
  EXPECT_EQ(messages(), std::vector<std::string>{"密码修改中……"});
  EXPECT_TRUE(notices.shown.back().blocking);
  page->editForm({"", "other", "other"});  // what the fields hold by then does not count
  deviceAnswers(0x7106, 0);
  EXPECT_EQ(camera->app->password(), "n3w");
  EXPECT_EQ(messages().back(), "密码修改成功!");
  EXPECT_EQ(page->shown, PasswordForm{});
  EXPECT_FALSE(page->waiting());
  EXPECT_EQ(scheduler.pendingTimers(), 0u);
}

// The page hears only the two password replies, whatever they carry: the extended form's ends the
// wait like the older one's, a reply of another page leaves it waiting.
TEST_F(AccountPageTest, OnlyThePasswordRepliesEndTheWait) {
  camera->app->offered = {0x4166, 0x417D};
  page->editForm({"pw", "n3w", "n3w"});
  page->changeThePwd();
  ASSERT_EQ(camera->app->sentIds(), std::vector<int>{0x4166});
  for (int other : {0x417B, 0x7107, 0x4101}) deviceAnswers(other, 0);
  EXPECT_TRUE(page->waiting());
  EXPECT_EQ(camera->app->password(), "pw");
  EXPECT_EQ(messages(), std::vector<std::string>{"密码修改中……"});
  camera->app->callbackIOCtrl(0x4166, nullptr, 0, 0);
  hub.publish(zo::app::ReplyEvent{camera->uid(), 0x4166, 5, 0, {1, 2, 3, 4, 5}, {}},
              zo::app::CameraEvents::Stage::AfterCamera);
  EXPECT_EQ(camera->app->password(), "n3w");
  EXPECT_EQ(messages().back(), "密码修改成功!");
  EXPECT_FALSE(page->waiting());
}

TEST_F(AccountPageTest, AFailureKeepsTheOldPasswordAndTheFields) {
  page->editForm({"pw", "n3w", "n3w"});
  page->changeThePwd();
  deviceAnswers(0x7106, -1);
  EXPECT_EQ(camera->app->password(), "pw");
  EXPECT_EQ(messages().back(), "密码修改失败!");
  EXPECT_EQ(page->form().surePassWord, "n3w");
}

TEST_F(AccountPageTest, TheWaitEndsAfter30sAndALateSuccessStillApplies) {
  page->editForm({"pw", "n3w", "n3w"});
  page->changeThePwd();
  scheduler.advance(LoginInInfoSettings::kReplyWaitMs);
  EXPECT_FALSE(page->waiting());
  EXPECT_EQ(messages().back(), "密码修改失败!");
  EXPECT_FALSE(notices.removed.empty());
  EXPECT_EQ(camera->app->pendingPassword(), "n3w");
  // Trying again while the camera has not answered sends nothing: its answer could not be told
  // from the first one's.
  camera->app->sent.clear();
  page->editForm({"pw", "other", "other"});
  page->changeThePwd();
  EXPECT_TRUE(camera->app->sent.empty());
  EXPECT_FALSE(page->waiting());
  EXPECT_EQ(messages().back(), "密码修改失败!");
  deviceAnswers(0x7106, 0);
  EXPECT_EQ(camera->app->password(), "n3w");
  EXPECT_EQ(messages().back(), "密码修改成功!");
}

TEST_F(AccountPageTest, TheWaitEndsWhenTheSessionEnds) {
  page->editForm({"pw", "n3w", "n3w"});
  page->changeThePwd();
  ASSERT_TRUE(page->waiting());
  publishState(hub, "OTHER-CAM", ZO_CONNECT_DISCONNECTED);
  publishState(hub, camera->uid(), ZO_CONNECT_LOGGED_IN);
  EXPECT_TRUE(page->waiting());
  EXPECT_TRUE(notices.removed.empty());
  publishState(hub, camera->uid(), ZO_CONNECT_STREAM_LOST);
  EXPECT_FALSE(page->waiting());
  EXPECT_EQ(notices.removed.size(), 1u) << "the blocking notice went";
  EXPECT_EQ(messages().back(), "密码修改失败!");
  EXPECT_EQ(camera->app->pendingPassword(), "n3w");
  // Its time limit says nothing more.
  const size_t shown = notices.shown.size();
  scheduler.advance(LoginInInfoSettings::kReplyWaitMs);
  EXPECT_EQ(notices.shown.size(), shown);
}

TEST_F(AccountPageTest, APageLeftBeforeTheReplyStillGetsThePasswordApplied) {
  page->editForm({"pw", "n3w", "n3w"});
  page->changeThePwd();
  page->deactivate();
  page.reset();  // the navigator built other pages meanwhile
  const size_t shown = notices.shown.size();
  deviceAnswers(0x7106, 0);
  EXPECT_EQ(camera->app->password(), "n3w");
  EXPECT_EQ(notices.shown.size(), shown);
  EXPECT_EQ(scheduler.pendingTimers(), 0u);
}

// An answer counts while the change of this visit waits for it, and once more after that wait gave
// up (the camera's own result corrects the verdict). An answer nobody on this visit waits for, left
// from an earlier visit or coming after the verdict, shows nothing and leaves the fields as typed;
// the camera applies a success all the same.
TEST_F(AccountPageTest, AnAnswerSpeaksOnlyForTheChangeOfThisVisit) {
  enum class Before { InTime, GaveUp, LeftAndBack, NeverAsked };
  struct Case {
    const char* what;
    Before before;
    std::vector<int> statuses;  // the camera's answers, in order
    std::vector<std::string> notices;
  } cases[] = {
      {"refused in time, then a stray answer", Before::InTime, {-1, 0}, {}},
      {"answered after the wait gave up, once", Before::GaveUp, {0, 0}, {"密码修改成功!"}},
      {"refused after the wait gave up", Before::GaveUp, {-1}, {"密码修改失败!"}},
      {"sent on an earlier visit", Before::LeftAndBack, {0}, {}},
      {"a visit that sent nothing", Before::NeverAsked, {0}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    camera = std::make_shared<AppParamCamera>("CAM-ACC");
    SetUp();
    if (c.before != Before::NeverAsked) {
      page->editForm({"pw", "n3w", "n3w"});
      page->changeThePwd();
      ASSERT_TRUE(page->waiting());
    }
    if (c.before == Before::InTime) deviceAnswers(0x7106, c.statuses.front());
    if (c.before == Before::GaveUp) scheduler.advance(LoginInInfoSettings::kReplyWaitMs);
    if (c.before == Before::LeftAndBack) {
      page->deactivate();
      page->activate();
    }
    page->editForm({"typed", "a", "a"});
    notices.shown.clear();
    for (size_t i = c.before == Before::InTime ? 1 : 0; i < c.statuses.size(); ++i)
      deviceAnswers(0x7106, c.statuses[i]);
    EXPECT_EQ(messages(), c.notices);
    const bool emptied = c.notices == std::vector<std::string>{"密码修改成功!"};
    EXPECT_EQ(page->form(), emptied ? PasswordForm{} : PasswordForm({"typed", "a", "a"}));
    EXPECT_FALSE(page->waiting());
    EXPECT_EQ(camera->app->password(), c.before == Before::NeverAsked ? "pw"
                                       : c.statuses.front() == 0      ? "n3w"
                                                                      : "pw");
  }
}

TEST_F(AccountPageTest, ConfirmingOfflineOrARefusedSendChangesNothing) {
  page->editForm({"pw", "n3w", "n3w"});
  camera->state = 0;
  page->changeThePwd();
  camera->state = 4;
  camera->app->sendResult = -1;
  page->changeThePwd();
  EXPECT_EQ(messages(), (std::vector<std::string>{"设备未连接!", "密码修改失败!"}));
  EXPECT_FALSE(page->waiting());
  EXPECT_FALSE(camera->app->pendingPassword());
}

}  // namespace
}  // namespace zo::params::testing
