// Adding devices by UID and editing them: the UID examples, the stored row, the camera, and the
// edit's credentials reaching the cameras.
#include <gtest/gtest.h>

#include "app/devices/core/DeviceTexts.h"
#include "tests/app/devices/core/fakes.h"

namespace zo::devices::testing {
namespace {

DeviceFields fields(const std::string& uid, const std::string& region = "区域") {
  return DeviceFields{uid, "", "admin", "kevro", region};
}

TEST(DeviceFormsTest, AddByUidNormalisesOrRefuses) {
  struct Case {
    const char* typed;
    const char* stored;  // nullptr: refused
    const char* notice;
  };
  const Case cases[] = {
      {"abcd123456abcde", "ABCD-123456-ABCDE", nullptr},
      {"ABCD-123456ABCDE", "ABCD-123456-ABCDE", nullptr},
      {"ABCD123456-ABCDE", "ABCD-123456-ABCDE", nullptr},
      {"ABCDE-123456-ABCDE", "ABCDE-123456-ABCDE", nullptr},
      {" abcd-123456-abcde ", "ABCD-123456-ABCDE", nullptr},
      {"1234123456ABCDE", nullptr, text::kUidUnavailable},
      {"ABCDEF123456ABCDE", nullptr, text::kUidUnavailable},
      {"   ", nullptr, text::kUidUnavailable},
      {"", nullptr, text::kUidEmpty},
      {"EXIS-T00001-AAAAA", nullptr, "long: EXIS-T00001-AAAAA 设备已经存在！"},
      {"exis-t00001-aaaaa", nullptr, "long: EXIS-T00001-AAAAA 设备已经存在！"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    Fixture f({device("EXIS-T00001-AAAAA")});
    FormResult r = f.manager->addDevice(fields(c.typed));
    EXPECT_EQ(r.close, c.stored != nullptr);
    if (c.stored) {
      ASSERT_EQ(f.store->rows.size(), 2u);
      EXPECT_EQ(f.store->rows.back().dev_uid, c.stored);
      EXPECT_TRUE(f.view.notices.empty());
      EXPECT_EQ(f.cameras->calls, std::vector<std::string>{std::string("add ") + c.stored + " admin/kevro"});
      EXPECT_EQ(f.refreshes, 1);
      EXPECT_TRUE(f.store->needConnect.empty());  // the live view connects it, not this page
    } else {
      EXPECT_EQ(f.store->rows.size(), 1u);
      EXPECT_EQ(f.view.notices, std::vector<std::string>{c.notice});
      EXPECT_TRUE(f.cameras->calls.empty());
      EXPECT_EQ(f.refreshes, 0);
    }
  }
}

TEST(DeviceFormsTest, TheAddDialogStartsWithTheFactoryCredentialsAndTheHighlightedRegion) {
  Fixture f({region("A"), region("B")});
  f.manager->select(f.node("B"));
  DeviceDialog d = f.manager->addDeviceDialog();
  EXPECT_EQ(d.fields.user, "admin");
  EXPECT_EQ(d.fields.password, "kevro");
  EXPECT_EQ(d.regions.real, (std::vector<std::string>{"区域", "A", "B"}));
  EXPECT_EQ(d.regions.selected, 2);
  f.manager->select(f.manager->tree().root());
  EXPECT_EQ(f.manager->addDeviceDialog().regions.selected, 0);

  DeviceFields in = fields("abcd123456abcde", "B");
  in.name = "门口摄像机一二三四五六七八九十一二";  // cut to 15 units
  ASSERT_TRUE(f.manager->addDevice(in).close);
  const ShellDevice& row = f.store->rows.back();
  EXPECT_EQ(row.fatherRegion, "B");
  EXPECT_EQ(row.dev_name, "门口摄像机一二三四五六七八九十");
  EXPECT_EQ(row.view_pwd, "kevro");
  EXPECT_FALSE(row.isTheRegion);
  EXPECT_EQ(row.video_quality, 1);
}

TEST(DeviceFormsTest, AFailedInsertShowsANoticeAndMakesNoCamera) {
  Fixture f;
  f.store->failInsert = true;
  EXPECT_FALSE(f.manager->addDevice(fields("abcd123456abcde")).close);
  EXPECT_EQ(f.view.notices, std::vector<std::string>{text::kDeviceNotAdded});
  EXPECT_TRUE(f.cameras->calls.empty());
  EXPECT_EQ(f.refreshes, 0);
}

TEST(DeviceFormsTest, EditWritesBothPasswordsAndGivesTheCamerasTheNewCredentials) {
  Fixture f({region("A"), device("ABCD-123456-ABCDE")});
  f.manager->select(f.manager->tree().root());
  EXPECT_FALSE(f.manager->deviceToEdit());
  EXPECT_EQ(f.view.notices, std::vector<std::string>{std::string("long: ") + text::kChooseDeviceToEdit});

  f.manager->select(f.node("ABCD-123456-ABCDE"));
  Node d = f.manager->deviceToEdit();
  ASSERT_TRUE(d);
  DeviceDialog dialog = f.manager->editDeviceDialog(d);
  EXPECT_FALSE(dialog.passwordLocked);
  EXPECT_EQ(dialog.regions.selected, 0);
  DeviceFields in{d->dev_uid, "gate", "operator", "s3cret", "A"};
  ASSERT_TRUE(f.manager->editDevice(d, in).close);
  const ShellDevice& row = f.store->rows.back();
  EXPECT_EQ(row.dev_pwd, "s3cret");
  EXPECT_EQ(row.view_pwd, "s3cret");
  EXPECT_EQ(row.view_acc, "operator");
  EXPECT_EQ(row.fatherRegion, "A");
  EXPECT_EQ(f.cameras->calls, std::vector<std::string>{"credentials ABCD-123456-ABCDE operator/s3cret"});
  EXPECT_EQ(f.refreshes, 1);
  EXPECT_EQ(f.names(f.node("A")->belowArr), std::vector<std::string>{"ABCD-123456-ABCDE"});
}

TEST(DeviceFormsTest, AnEditThatChangesNoRowIsAFailure) {
  Fixture f({device("ABCD-123456-ABCDE")});
  Node d = f.node("ABCD-123456-ABCDE");
  f.store->rows.clear();  // the row went meanwhile
  EXPECT_FALSE(f.manager->editDevice(d, DeviceFields{d->dev_uid, "", "admin", "x", "区域"}).close);
  EXPECT_EQ(f.view.notices, std::vector<std::string>{text::kDeviceNotEdited});
  EXPECT_EQ(d->dev_pwd, "kevro");  // the node keeps what is stored
  EXPECT_TRUE(f.cameras->calls.empty());
  EXPECT_EQ(f.refreshes, 0);
}

// Every login carries at most 255 bytes of user name and of password, each ending at its first zero
// byte: a longer one, or one holding a zero byte, typed in either dialog is refused with its notice, the
// dialog stays open and nothing is stored. A long value the row already holds is not the operator's typing:
// an edit that leaves it as it is goes through.
TEST(DeviceFormsTest, CredentialsLongerThanALoginCarriesAreRefused) {
  std::string han85, han86;  // 255 and 258 bytes
  for (int i = 0; i < 85; ++i) han85 += "\u5BC6";
  han86 = han85 + "\u5BC6";
  const std::string emoji64 = [] {  // 256 bytes
    std::string s;
    for (int i = 0; i < 64; ++i) s += "\U0001F511";
    return s;
  }();
  struct Case {
    const char* what;
    std::string user, password;
    const char* notice;  // nullptr: stored
  };
  const Case cases[] = {
      {"255 bytes each", std::string(255, 'u'), han85, nullptr},
      {"user of 256 bytes", std::string(256, 'u'), "kevro", text::kUserTooLong},
      {"password of 86 Chinese characters", "admin", han86, text::kPasswordTooLong},
      {"password of 64 emoji", "admin", emoji64, text::kPasswordTooLong},
      // Every login ends a credential at a zero byte: the camera would be asked for another one.
      {"user with a pasted zero byte", std::string("ad\0min", 6), "kevro", text::kUserHasZeroByte},
      {"password with a pasted zero byte", "admin", std::string("ke\0vro", 6), text::kPasswordHasZeroByte},
      {"quotes, wildcards, blanks and other controls are kept as typed", "a'd\"m%_\\", " p\tw\n ", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fixture f({device("EDIT-000001-AAAAA")});
    DeviceFields in = fields("abcd123456abcde");
    in.user = c.user;
    in.password = c.password;
    FormResult added = f.manager->addDevice(in);
    EXPECT_EQ(added.close, c.notice == nullptr);
    EXPECT_EQ(f.store->rows.size(), c.notice ? 1u : 2u);
    if (c.notice == nullptr) {
      EXPECT_EQ(f.store->rows.back().view_acc, c.user);
      EXPECT_EQ(f.store->rows.back().dev_pwd, c.password);
    }

    Node d = f.node("EDIT-000001-AAAAA");
    FormResult edited =
        f.manager->editDevice(d, DeviceFields{d->dev_uid, "gate", c.user, c.password, "区域"});
    EXPECT_EQ(edited.close, c.notice == nullptr);
    EXPECT_EQ(f.store->rows.front().dev_name, c.notice ? "" : "gate");
    EXPECT_EQ(d->dev_pwd, c.notice ? "kevro" : c.password);
    std::vector<std::string> notices;
    if (c.notice) notices = {c.notice, c.notice};
    EXPECT_EQ(f.view.notices, notices);
  }

  // A password stored before the check came in: renaming the device keeps it and goes through.
  ShellDevice old = device("LONG-000001-AAAAA");
  old.dev_pwd = old.view_pwd = han86;
  Fixture f({old});
  Node d = f.node("LONG-000001-AAAAA");
  EXPECT_TRUE(f.manager->editDevice(d, DeviceFields{d->dev_uid, "gate", "admin", han86, "区域"}).close);
  EXPECT_EQ(f.store->rows.front().dev_name, "gate");
  EXPECT_TRUE(f.view.notices.empty());
}

TEST(DeviceFormsTest, ALoggedInCameraLocksThePassword) {
  Fixture f({device("ABCD-123456-ABCDE")});
  f.cameras->connectList["ABCD-123456-ABCDE"] = {true, 4, false};
  EXPECT_TRUE(f.manager->editDeviceDialog(f.node("ABCD-123456-ABCDE")).passwordLocked);
  f.cameras->connectList["ABCD-123456-ABCDE"] = {true, 3, false};
  EXPECT_FALSE(f.manager->editDeviceDialog(f.node("ABCD-123456-ABCDE")).passwordLocked);
}

}  // namespace
}  // namespace zo::devices::testing
