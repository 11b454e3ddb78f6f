// The system page's actions end to end against a recording camera and a ManualScheduler: the set
// with and without a zone change in both reply orders and each failure, the warning's cancel, the
// silent device, the refused send, offline confirmations, the time sync, reboot and reset.
#include "tests/app/params/core/system_fixture.h"

namespace zo::params::testing {
namespace {

class SystemFlowTest : public SystemPageTest {
 protected:
  // A visit with the device's NTP record and zone (GMT+8, no DST) read.
  void openWithRecords() {
    open();
    reply(0x7109, ntpRecord(2, 1, 24, "0.pool.ntp.org"));
    reply(0x7117, words({1, 8, 0}));
    camera->sent.clear();
  }
  // Picks GMT-5 and confirms the warning.
  void changeZone() {
    page->choseTheTimeZone(6);
    page->setDstTicked(true);
    page->clickToSetTheInfosOfDeviceTime();
    ASSERT_EQ(page->asked, std::vector<SystemSettings::Ask>{SystemSettings::Ask::ZoneChange});
    EXPECT_TRUE(camera->sent.empty());  // nothing before the confirmation
    page->confirm(SystemSettings::Ask::ZoneChange);
  }
};

TEST_F(SystemFlowTest, SetWithTheZoneUntouchedSendsOnlyTheNtpRecord) {
  struct Case {
    const char* what;
    int status;  // of the 0x7110 reply; 1: no reply
    std::vector<std::string> notices;
  };
  for (Case c : {Case{"accepted", 0, {"设置成功!"}}, Case{"refused", -1, {"设置失败!"}},
                 Case{"silent", 1, {"设置失败!"}}}) {
    SCOPED_TRACE(c.what);
    openWithRecords();
    page->choseTheTimeZone(3);
    page->choseTheTimeZone(19);  // and back: unchanged
    page->setNtpOn(false);
    page->choseNtpServer(1);
    page->choseInterval(11);
    page->clickToSetTheInfosOfDeviceTime();
    ASSERT_EQ(camera->sentIds(), std::vector<int>{0x7110});
    EXPECT_EQ(camera->sent[0].second, ntpRecord(2, 0, 12, "0.pool.ntp.org"));
    if (c.status != 1) reply(0x7110, {}, c.status, c.status < 0 ? -1 : 0);
    EXPECT_EQ(messages(), c.status == 1 ? std::vector<std::string>{} : c.notices);
    scheduler.advance(SystemSettings::kSetWaitMs);
    EXPECT_EQ(messages(), c.notices);  // the wait adds nothing once answered
    page->deactivate();
  }
}

// NTP fields the page can only show with a stand-in (an interval of 0 or past 24 hours shows as
// 24, an empty server as the first, an enable flag of 2 as off) go back to the device as it sent
// them when the operator leaves them alone, and as shown once the operator chooses them. A set
// used to write the stand-in over the device's own value.
TEST_F(SystemFlowTest, AnNtpFieldLeftAloneGoesBackAsTheDeviceSentIt) {
  const struct {
    const char* what;
    Bytes record;
    std::function<void(SystemSettings&)> choose;  // the operator's choice of the odd field
    Bytes chosen;                                 // what is sent after it
  } cases[] = {
      {"interval 0", ntpRecord(2, 1, 0, "0.pool.ntp.org"), [](SystemSettings& p) { p.choseInterval(23); },
       ntpRecord(2, 1, 24, "0.pool.ntp.org")},
      {"interval 30", ntpRecord(2, 1, 30, "0.pool.ntp.org"), [](SystemSettings& p) { p.choseInterval(23); },
       ntpRecord(2, 1, 24, "0.pool.ntp.org")},
      {"no server", ntpRecord(2, 1, 5, ""), [](SystemSettings& p) { p.choseNtpServer(0); },
       ntpRecord(2, 1, 5, std::string(kNtpServers.front()))},
      {"enable 2", ntpRecord(2, 2, 5, "0.pool.ntp.org"), [](SystemSettings& p) { p.setNtpOn(false); },
       ntpRecord(2, 0, 5, "0.pool.ntp.org")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (bool choose : {false, true}) {
      SCOPED_TRACE(choose ? "chosen" : "left alone");
      open();
      reply(0x7109, c.record);
      reply(0x7117, words({1, 8, 0}));
      camera->sent.clear();
      if (choose) c.choose(*page);
      page->clickToSetTheInfosOfDeviceTime();
      ASSERT_EQ(camera->sentIds(), std::vector<int>{0x7110});
      EXPECT_EQ(camera->sent[0].second, choose ? c.chosen : c.record);
      page->deactivate();
    }
  }
}

// A device zone the list does not hold (or that could not be read) shows as the first row, a
// stand-in: a set with the zone untouched sends the NTP record only, as it must not send a zone
// nobody chose, but the first row chosen on purpose is a change like any other. It was taken for
// the device's own zone: nothing was sent for it and the page said "设置成功!".
TEST_F(SystemFlowTest, TheFirstRowChosenOverAnUnlistedZoneIsSent) {
  const struct {
    const char* what;
    int status;  // of the zone reply
  } reads[] = {{"an hour not in the list", 0}, {"a refused zone read", -1}};
  for (const auto& read : reads) {
    SCOPED_TRACE(read.what);
    for (bool choose : {false, true}) {
      SCOPED_TRACE(choose ? "first row chosen" : "untouched");
      open();
      reply(0x7109, ntpRecord(2, 1, 24, "0.pool.ntp.org"));
      reply(0x7117, words({1, 13, 0}), read.status);
      ASSERT_EQ(page->form().zoneRow, 0);
      camera->sent.clear();
      if (choose) page->choseTheTimeZone(0);
      page->clickToSetTheInfosOfDeviceTime();
      if (choose) {
        ASSERT_EQ(page->asked, std::vector<SystemSettings::Ask>{SystemSettings::Ask::ZoneChange});
        page->confirm(SystemSettings::Ask::ZoneChange);
        ASSERT_EQ(camera->sentIds(), (std::vector<int>{0x7110, 0x7116}));
        EXPECT_EQ(camera->sent[1].second[4], uint8_t(-11));  // the first row's hour
      } else {
        EXPECT_TRUE(page->asked.empty());
        EXPECT_EQ(camera->sentIds(), std::vector<int>{0x7110});
      }
      page->deactivate();
      page->asked.clear();
    }
  }
}

TEST_F(SystemFlowTest, ZoneChangeInEitherReplyOrderShowsOneSuccessAndRebootsOnce) {
  for (bool zoneFirst : {false, true}) {
    SCOPED_TRACE(zoneFirst ? "zone reply first" : "NTP reply first");
    openWithRecords();
    changeZone();
    ASSERT_EQ(camera->sentIds(), (std::vector<int>{0x7110, 0x7116}));
    EXPECT_EQ(camera->sent[1].second, words({1, uint32_t(-5), 1}));  // channel as received
    if (zoneFirst) {
      reply(0x7116, {});
      EXPECT_TRUE(messages().empty());  // the NTP half is still out
      reply(0x7110, {});
    } else {
      reply(0x7110, {});
      reply(0x7116, {});
    }
    EXPECT_EQ(messages(), std::vector<std::string>{"设置成功!"});
    EXPECT_EQ(camera->sentIds(), (std::vector<int>{0x7110, 0x7116, 0x9101}));
    EXPECT_EQ(camera->app->isAlertState.load(), kAlertStateRebooting);
    reply(0x9101, {});
    EXPECT_EQ(messages().size(), 1u);
    scheduler.advance(SystemSettings::kRebootNoticeDelayMs);
    ASSERT_EQ(messages(), (std::vector<std::string>{"设置成功!", "重启成功，请重新连接!"}));
    EXPECT_DOUBLE_EQ(notices.shown.back().seconds, 1.5);
    scheduler.advance(SystemSettings::kSetWaitMs);
    EXPECT_EQ(messages().size(), 2u);
    page->deactivate();
    page->asked.clear();
    camera->app->isAlertState = 0;
  }
}

TEST_F(SystemFlowTest, EachFailureOfAZoneChange) {
  struct Case {
    const char* what;
    int ntp, zone;  // reply statuses; 1: no reply
    std::vector<std::string> notices;
    bool reboots;
  };
  for (Case c :
       {Case{"NTP refused, zone set", -1, 0, {"设置失败!"}, true},
        Case{"NTP set, zone refused", 0, -1, {"设置失败!"}, false},
        Case{"both refused", -1, -1, {"设置失败!", "设置失败!"}, false},
        Case{"zone silent", 0, 1, {"设置失败!"}, false}, Case{"all silent", 1, 1, {"设置失败!"}, false}}) {
    SCOPED_TRACE(c.what);
    openWithRecords();
    changeZone();
    camera->sent.clear();
    if (c.ntp != 1) reply(0x7110, {}, c.ntp);
    if (c.zone != 1) reply(0x7116, {}, c.zone);
    scheduler.advance(SystemSettings::kSetWaitMs);
    EXPECT_EQ(messages(), c.notices);
    EXPECT_EQ(camera->sentIds(), c.reboots ? std::vector<int>{0x9101} : std::vector<int>{});
    if (c.reboots) {
      reply(0x9101, {});  // the reboot of a failed set says nothing
      scheduler.advance(SystemSettings::kRebootNoticeDelayMs);
      EXPECT_EQ(messages(), c.notices);
    }
    page->asked.clear();
    page->deactivate();
  }
}

// The camera applies a new zone only at a restart, which follows the zone set's acceptance. An
// operator who leaves the page (or turns to another camera) before the camera answers must not
// leave it holding a zone it never applies: the restart still goes, once, to the camera that was
// set, and only on an accepted set. The page says nothing about a set nobody waits for.
TEST_F(SystemFlowTest, AZoneSetAnsweredAfterThePageIsLeftStillRestartsTheCamera) {
  enum class Then { Left, LeftAndBack, OtherCamera };
  struct Case {
    const char* what;
    Then then;
    int status;  // of the zone set's reply
    bool restarts;
  };
  auto other = std::make_shared<AppBackedCamera>("CAM-OTHER");
  for (const Case& c :
       {Case{"left, accepted", Then::Left, 0, true}, Case{"left, refused", Then::Left, -1, false},
        Case{"left and back, accepted", Then::LeftAndBack, 0, true},
        Case{"another camera shown, accepted", Then::OtherCamera, 0, true},
        Case{"another camera shown, refused", Then::OtherCamera, -1, false}}) {
    SCOPED_TRACE(c.what);
    openWithRecords();
    changeZone();
    ASSERT_EQ(camera->sentIds(), (std::vector<int>{0x7110, 0x7116}));
    reply(0x7110, {});
    page->deactivate();
    if (c.then == Then::LeftAndBack) open();
    if (c.then == Then::OtherCamera) page->setMyCamera(other), page->activate();
    camera->sent.clear(), other->sent.clear(), notices.shown.clear();
    reply(0x7116, {}, c.status, c.status < 0 ? -1 : 0);
    EXPECT_EQ(camera->sentIds(), c.restarts ? std::vector<int>{0x9101} : std::vector<int>{});
    EXPECT_EQ(camera->app->isAlertState.load(), c.restarts ? kAlertStateRebooting : 0);
    EXPECT_TRUE(other->sent.empty());
    EXPECT_EQ(messages(), std::vector<std::string>{});
    reply(0x7116, {});  // a second answer is no set of this page's
    EXPECT_EQ(camera->sentIds().size(), c.restarts ? 1u : 0u);
    page->deactivate();
    page->setMyCamera(camera);
    page->asked.clear();
    camera->app->isAlertState = 0;
  }
}

TEST_F(SystemFlowTest, CancelSendsNothingAndTheNextSetAsksAgain) {
  openWithRecords();
  page->choseTheTimeZone(6);
  page->clickToSetTheInfosOfDeviceTime();
  // The warning closes with "取消": no confirm comes.
  EXPECT_EQ(page->form().zoneRow, 6);
  page->clickToSetTheInfosOfDeviceTime();
  EXPECT_EQ(page->asked.size(), 2u);
  EXPECT_TRUE(camera->sent.empty());
}

TEST_F(SystemFlowTest, ConfirmingOfflineStopsAtNotConnected) {
  openWithRecords();
  page->choseTheTimeZone(6);
  page->clickToSetTheInfosOfDeviceTime();
  camera->state = 0;  // the camera dropped while the warning was open
  page->confirm(SystemSettings::Ask::ZoneChange);
  page->confirm(SystemSettings::Ask::Reboot);
  page->confirm(SystemSettings::Ask::FactoryReset);
  EXPECT_TRUE(camera->sent.empty());
  EXPECT_EQ(messages(), (std::vector<std::string>(3, "设备未连接!")));
  EXPECT_EQ(camera->app->isAlertState.load(), 0);
  camera->state = 4;  // back: the reconnect sends nothing the page held back
  EXPECT_TRUE(camera->sent.empty());
}

TEST_F(SystemFlowTest, ActionsWithoutTheirRecordOrWithARefusedSendSayTheyFailed) {
  open();  // no NTP record, no device time, no zone read
  page->clickToSynchronizeDeviceTime();
  page->clickToSetTheInfosOfDeviceTime();
  EXPECT_TRUE(camera->sent.empty());
  EXPECT_EQ(messages(), (std::vector<std::string>{"时间同步失败!", "设置失败!"}));

  notices.shown.clear();
  reply(0x7107, words({2020, 1, 1, 0, 0, 0}));
  reply(0x7109, ntpRecord(0, 1, 1, "pool.ntp.org"));
  camera->sendResult = -1;
  page->clickToSynchronizeDeviceTime();
  page->clickToSetTheInfosOfDeviceTime();
  page->choseTheTimeZone(6);
  page->confirm(SystemSettings::Ask::ZoneChange);
  page->confirm(SystemSettings::Ask::Reboot);
  page->confirm(SystemSettings::Ask::FactoryReset);
  page->clickToGetTheDeviceInfos();
  scheduler.advance(SystemSettings::kSetWaitMs);
  EXPECT_EQ(messages(), (std::vector<std::string>{"时间同步失败!", "设置失败!", "设置失败!", "重启失败!",
                                                  "恢复出厂设置失败!", "设备信息获取失败!"}));
  EXPECT_EQ(camera->app->isAlertState.load(), 0);
}

TEST_F(SystemFlowTest, SyncSendsOneReadingOfTheClock) {
  open();
  reply(0x7107, words({2020, 1, 1, 0, 0, 0}));
  page->clickToSynchronizeDeviceTime();
  ASSERT_EQ(camera->sentIds(), std::vector<int>{0x7108});
  EXPECT_EQ(camera->sent[0].second, words({2021, 3, 3, 14, 5, 9}));
  EXPECT_EQ(Bytes(camera->sent[0].second.begin(), camera->sent[0].second.begin() + 8),
            (Bytes{0xE5, 0x07, 0, 0, 3, 0, 0, 0}));
}

// A sync the device never answers (it went away after the click) says it failed when the wait is
// over; one answered in time says only its answer, and a page that left says nothing. An answer
// after the wait said it failed is the camera's own result: it is shown, once.
TEST_F(SystemFlowTest, ASyncWithoutAReplySaysItFailed) {
  enum class Then { Answered, Refused, Silent, AnsweredLate, PageLeft };
  struct {
    const char* what;
    Then then;
    std::vector<std::string> notices;
  } cases[] = {
      {"answered", Then::Answered, {"时间同步成功!"}},
      {"refused", Then::Refused, {"时间同步失败!"}},
      {"silent", Then::Silent, {"时间同步失败!"}},
      {"answered late", Then::AnsweredLate, {"时间同步失败!", "时间同步成功!"}},
      {"page left", Then::PageLeft, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    page->deactivate();
    open();
    reply(0x7107, words({2020, 1, 1, 0, 0, 0}));
    notices.shown.clear();
    page->clickToSynchronizeDeviceTime();
    ASSERT_EQ(camera->sentIds().back(), 0x7108);
    if (c.then == Then::Answered) reply(0x7108, {});
    if (c.then == Then::Refused) reply(0x7108, {}, -1, -1);
    if (c.then == Then::PageLeft) page->deactivate();
    scheduler.advance(SystemSettings::kSetWaitMs);
    if (c.then == Then::AnsweredLate) reply(0x7108, {}), reply(0x7108, {});  // shown once
    EXPECT_EQ(messages(), c.notices);
  }
}

// A sync reply after its wait said "时间同步失败!" is the camera's late word, shown in the same visit
// (above). Left from an earlier visit, or heard by a fresh page, it speaks for a sync nobody waits
// for and shows nothing.
TEST_F(SystemFlowTest, ALateSyncResultSpeaksOnlyForItsOwnVisit) {
  enum class Then { LeftAndBack, NewPage };
  for (Then then : {Then::LeftAndBack, Then::NewPage}) {
    SCOPED_TRACE(then == Then::LeftAndBack ? "left and back" : "a fresh page");
    open();
    reply(0x7107, words({2020, 1, 1, 0, 0, 0}));
    page->clickToSynchronizeDeviceTime();
    ASSERT_EQ(camera->sentIds().back(), 0x7108);
    scheduler.advance(SystemSettings::kSetWaitMs);
    ASSERT_EQ(messages(), std::vector<std::string>{"时间同步失败!"});
    page->deactivate();
    if (then == Then::NewPage) SetUp();
    open();
    for (int status : {0, -1}) reply(0x7108, {}, status, status < 0 ? -1 : 0);
    EXPECT_EQ(messages(), std::vector<std::string>{});
    page->deactivate();
  }
}

// A set whose wait gave up ("设置失败!") may still be answered. That answer belongs to no set any
// more: a later set of the NTP record alone still ends with its own verdict.
TEST_F(SystemFlowTest, ALateAnswerOfAGivenUpZoneChangeLeavesALaterSetAlone) {
  for (int status : {0, -1}) {
    SCOPED_TRACE(status);
    openWithRecords();
    const int deviceRow = page->form().zoneRow;
    changeZone();
    scheduler.advance(SystemSettings::kSetWaitMs);
    ASSERT_EQ(messages(), std::vector<std::string>{"设置失败!"});
    page->choseTheTimeZone(deviceRow);
    camera->sent.clear();
    page->clickToSetTheInfosOfDeviceTime();
    ASSERT_EQ(camera->sentIds(), std::vector<int>{0x7110});
    notices.shown.clear();

    reply(0x7116, {}, status, status < 0 ? -1 : 0);  // the given-up zone set's answer
    EXPECT_TRUE(messages().empty());
    reply(0x7110, {});
    EXPECT_EQ(messages(), std::vector<std::string>{"设置成功!"});
    page->deactivate();
    page->asked.clear();
    notices.shown.clear();
    camera->app->isAlertState = 0;
  }
}

// A reboot or factory reset answered after the operator left the page and came back answers a
// press of that earlier visit: the new visit asked for nothing and shows nothing. A refusal still
// means the camera is not restarting.
TEST_F(SystemFlowTest, ARebootOrResetAnsweredOnALaterVisitShowsNothing) {
  const struct {
    const char* what;
    SystemSettings::Ask ask;
    int command, state;
  } cases[] = {
      {"reboot", SystemSettings::Ask::Reboot, 0x9101, kAlertStateRebooting},
      {"factory reset", SystemSettings::Ask::FactoryReset, 0x9102, kAlertStateFactoryReset},
  };
  for (const auto& c : cases)
    for (int status : {0, -1}) {
      SCOPED_TRACE(std::string(c.what) + (status < 0 ? ", refused" : ", accepted"));
      openWithRecords();
      page->confirm(c.ask);
      ASSERT_EQ(camera->sentIds(), std::vector<int>{c.command});
      page->deactivate();
      open();
      reply(c.command, {}, status, status < 0 ? -1 : 0);
      scheduler.advance(SystemSettings::kRebootNoticeDelayMs);
      EXPECT_EQ(messages(), std::vector<std::string>{});
      EXPECT_EQ(camera->app->isAlertState.load(), status < 0 ? 0 : c.state);
      page->deactivate();
      camera->app->isAlertState = 0;
    }
}

// A double click on 同步 or 设置 sends once: the second press, while the first waits for its reply,
// sends nothing (nor asks about a zone change again). Once the reply came, or the wait ended, the
// button sends again.
TEST_F(SystemFlowTest, ASecondPressWhileTheSyncOrSetWaitsSendsNothing) {
  struct {
    const char* what;
    std::function<void()> press;
    std::vector<int> replies;  // the ones that end the wait
    std::vector<std::string> answered;
  } cases[] = {
      {"sync", [&] { page->clickToSynchronizeDeviceTime(); }, {0x7108}, {"时间同步成功!"}},
      {"set", [&] { page->clickToSetTheInfosOfDeviceTime(); }, {0x7110}, {"设置成功!"}},
      {"zone change", [&] { page->clickToSetTheInfosOfDeviceTime(); }, {0x7110, 0x7116}, {"设置成功!"}},
  };
  for (auto& c : cases)
    for (bool answered : {true, false}) {
      SCOPED_TRACE(std::string(c.what) + (answered ? ", answered" : ", silent"));
      openWithRecords();
      reply(0x7107, words({2020, 1, 1, 0, 0, 0}));
      if (c.replies.size() == 2) {
        changeZone();
      } else {
        c.press();
      }
      const auto once = camera->sentIds();
      ASSERT_FALSE(once.empty());
      c.press();
      EXPECT_EQ(camera->sentIds(), once) << "the second press of a double click";
      EXPECT_LE(page->asked.size(), 1u);
      if (answered) {
        for (int command : c.replies) reply(command, {});
        EXPECT_EQ(messages(), c.answered);
      } else {
        scheduler.advance(SystemSettings::kSetWaitMs);
        EXPECT_EQ(messages().size(), 1u);
      }
      camera->sent.clear();
      c.press();
      if (c.replies.size() == 2) page->confirm(SystemSettings::Ask::ZoneChange);
      EXPECT_EQ(camera->sentIds(), once) << "a press after the verdict sends again";
      page->deactivate();
      page->asked.clear();
      camera->app->isAlertState = 0;
    }
}

// No reply comes once the session is gone: a sync or a set still waiting ends at once with its
// time limit's verdict, and a set already answered (the zone change's reboot drops the session)
// says nothing more.
TEST_F(SystemFlowTest, WaitsEndWhenTheSessionEnds) {
  struct {
    const char* what;
    std::function<void()> start;
    std::vector<std::string> notices;  // from the session's end on
  } cases[] = {
      {"sync",
       [&] {
         reply(0x7107, words({2020, 1, 1, 0, 0, 0}));
         page->clickToSynchronizeDeviceTime();
       },
       {"时间同步失败!"}},
      {"set", [&] { page->clickToSetTheInfosOfDeviceTime(); }, {"设置失败!"}},
      {"zone change answered",
       [&] {
         changeZone();
         reply(0x7110, {});
         reply(0x7116, {});
       },
       {}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    openWithRecords();
    c.start();
    publishState(hub, "OTHER-CAM", ZO_CONNECT_DISCONNECTED);
    publishState(hub, camera->uid(), ZO_CONNECT_LOGGED_IN);
    notices.shown.clear();
    publishState(hub, camera->uid(), ZO_CONNECT_CONNECTING);
    EXPECT_EQ(messages(), c.notices);
    scheduler.advance(SystemSettings::kSetWaitMs);
    publishState(hub, camera->uid(), ZO_CONNECT_DISCONNECTED);
    EXPECT_EQ(messages(), c.notices) << "the time limits have nothing left to say";
    page->deactivate();
    page->asked.clear();
    camera->app->isAlertState = 0;
  }
}

TEST_F(SystemFlowTest, TheDstBoxIsNeverTickedWhileHidden) {
  openWithRecords();
  page->setDstTicked(true);  // GMT+8 has no DST
  EXPECT_FALSE(page->form().dstTicked);
  page->choseTheTimeZone(6);
  page->setDstTicked(true);
  page->choseTheTimeZone(19);  // hidden again: unticked
  EXPECT_FALSE(page->form().dstVisible);
  EXPECT_FALSE(page->form().dstTicked);
  page->choseTheTimeZone(18);
  page->clickToSetTheInfosOfDeviceTime();
  page->confirm(SystemSettings::Ask::ZoneChange);
  EXPECT_EQ(camera->sent.back().second, words({1, 7, 0}));
}

// A reboot or factory reset pressed again while the first waits for its reply (a double click,
// or an impatient operator) asks nothing and sends nothing: the camera got two commands and the
// operator two verdicts before. The reply, or the session's end, lets the next press ask again.
TEST_F(SystemFlowTest, ARebootOrResetPressedAgainWhileTheFirstWaitsSendsNothing) {
  const struct {
    const char* what;
    std::function<void()> press;
    SystemSettings::Ask ask;
    int command;
    const char* verdict;
  } cases[] = {
      {"reboot", [&] { page->clickToRestartSystem(); }, SystemSettings::Ask::Reboot, 0x9101,
       "重启成功，请重新连接!"},
      {"factory reset", [&] { page->clickToRestoreFactorySetting(); }, SystemSettings::Ask::FactoryReset,
       0x9102, "恢复出厂设置成功，请重新连接!"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (bool answered : {true, false}) {
      SCOPED_TRACE(answered ? "answered" : "session ended");
      openWithRecords();
      c.press();
      page->confirm(c.ask);
      ASSERT_EQ(camera->sentIds(), std::vector<int>{c.command});
      page->asked.clear();
      c.press();
      EXPECT_TRUE(page->asked.empty());
      EXPECT_EQ(camera->sentIds(), std::vector<int>{c.command});
      if (answered) {
        reply(c.command, {});
        scheduler.advance(SystemSettings::kRebootNoticeDelayMs);
        EXPECT_EQ(messages(), std::vector<std::string>{c.verdict});
      } else {
        publishState(hub, camera->uid(), ZO_CONNECT_CONNECTING);
        publishState(hub, camera->uid(), ZO_CONNECT_LOGGED_IN);
      }
      c.press();
      EXPECT_EQ(page->asked, std::vector<SystemSettings::Ask>{c.ask});
      page->deactivate();
      page->asked.clear();
      notices.shown.clear();
      camera->app->isAlertState = 0;
    }
  }
}

TEST_F(SystemFlowTest, RebootAndFactoryResetFromTheirButtons) {
  openWithRecords();
  page->clickToRestartSystem();
  page->clickToRestoreFactorySetting();
  EXPECT_EQ(page->asked, (std::vector<SystemSettings::Ask>{SystemSettings::Ask::Reboot,
                                                           SystemSettings::Ask::FactoryReset}));
  EXPECT_TRUE(camera->sent.empty());
  page->confirm(SystemSettings::Ask::Reboot);
  EXPECT_EQ(camera->app->isAlertState.load(), kAlertStateRebooting);
  // Reported whatever became of an earlier set.
  reply(0x9101, {});
  scheduler.advance(SystemSettings::kRebootNoticeDelayMs);
  EXPECT_EQ(messages(), std::vector<std::string>{"重启成功，请重新连接!"});
  page->confirm(SystemSettings::Ask::Reboot);
  reply(0x9101, {}, -1, -1);
  EXPECT_EQ(messages().back(), "重启失败!");

  camera->app->setReconnectTimes(0);
  page->confirm(SystemSettings::Ask::FactoryReset);
  EXPECT_EQ(camera->app->reconnectTimes(), 10);
  EXPECT_EQ(camera->sentIds(), (std::vector<int>{0x9101, 0x9101, 0x9102}));
  EXPECT_EQ(camera->app->isAlertState.load(), kAlertStateFactoryReset);
}

// A reboot or factory reset the device refuses does not happen: the failure is said and the
// camera is no longer marked as rebooting or resetting (which kept its live-view menus closed). One
// it takes stays marked until the camera logs in again.
TEST_F(SystemFlowTest, ARefusedRebootOrResetIsNoLongerUnderWay) {
  const struct {
    const char* name;
    SystemSettings::Ask ask;
    int command, state;
    const char* failed;
  } cases[] = {
      {"reboot", SystemSettings::Ask::Reboot, 0x9101, kAlertStateRebooting, "重启失败!"},
      {"factory reset", SystemSettings::Ask::FactoryReset, 0x9102, kAlertStateFactoryReset,
       "恢复出厂设置失败!"},
  };
  openWithRecords();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    page->confirm(c.ask);
    EXPECT_EQ(camera->app->isAlertState.load(), c.state);
    reply(c.command, {}, -1, -1);
    EXPECT_EQ(messages().back(), c.failed);
    EXPECT_EQ(camera->app->isAlertState.load(), 0);
    page->confirm(c.ask);
    reply(c.command, {});
    EXPECT_EQ(camera->app->isAlertState.load(), c.state);
    camera->app->isAlertState = 0;
  }
}

TEST_F(SystemFlowTest, NotLoggedInActionsSendNothing) {
  openWithRecords();
  camera->state = 1;
  page->clickToSynchronizeDeviceTime();
  page->clickToSetTheInfosOfDeviceTime();
  page->clickToGetTheInfosOfDeviceTime();
  page->clickToGetTheDeviceInfos();
  page->clickToRestartSystem();
  page->clickToRestoreFactorySetting();
  EXPECT_TRUE(camera->sent.empty());
  EXPECT_TRUE(page->asked.empty());
  EXPECT_EQ(messages(), (std::vector<std::string>(6, "设备未连接!")));
}

TEST_F(SystemFlowTest, GetAsksAgainAndRefillsTheZoneList) {
  openWithRecords();
  EXPECT_EQ(page->form().zoneRow, 19);
  page->clickToGetTheInfosOfDeviceTime();
  EXPECT_EQ(camera->sentIds(), (std::vector<int>{0x7109, 0x7117}));
  EXPECT_EQ(page->form().zoneRow, 0);  // until the zone reply comes
  reply(0x7117, words({1, 8, 0}));
  EXPECT_EQ(page->form().zoneRow, 19);
}

}  // namespace
}  // namespace zo::params::testing
