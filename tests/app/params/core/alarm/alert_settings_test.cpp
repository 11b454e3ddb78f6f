// The alarm page's flows over an application camera whose sends are recorded: the get sequence,
// filling the form from the stored records, the get and set rules, and what each 设置 sends, field
// by field (what the page does not own goes back as the camera sent it).
#include <gtest/gtest.h>

#include "app/params/core/alarm/AlertSettings.h"
#include "page_fixture.h"

namespace zo::params::testing {
namespace {

using namespace alarmcmd;
using zo::settings::testing::FakeCamera;
using zo::settings::testing::publishState;
using zo::settings::testing::RecordingNotices;

// The page's four set buttons, each with the reply of its group.
struct SetButton {
  const char* set;
  void (AlertSettings::*press)();
  int reply;
};
const SetButton kSets[] = {{"motion", &AlertSettings::setForTheInfosOfMoveDetection, kMotionSetNew},
                           {"sound", &AlertSettings::setForTheInfosOfVoiceAlert, kAudioAlarmSet},
                           {"external", &AlertSettings::setForTheInfosOfExternalAlert, kExternalSet},
                           {"linkage", &AlertSettings::setForAlarmLinkage, kLinkageSet}};

class TestAlertPage : public AlertSettings {
 public:
  using AlertSettings::AlertSettings;
  std::vector<std::string> dialogs;
  int shows = 0;

 protected:
  void showForm(const AlertForm&) override { ++shows; }
  void showDialog(const std::string& message) override { dialogs.push_back(message); }
};

// Area n's 32-byte record: channel 0, area, enable, x, y, width, height, sensitivity.
Bytes area(uint32_t n, uint32_t enable, uint32_t sensi) {
  return words({0, n, enable, 10 * n, 20, 300, 200, sensi});
}

class AlertSettingsTest : public PageFixture<TestAlertPage> {
 protected:
  AlertSettingsTest() : PageFixture("CAM-ALARM") {}
  void open() {
    page->activate();
    app->clearSent();
  }
  void reply(int command, const Bytes& payload, int status = 0) {
    app->answer(hub, command, payload, status);
  }
  // A fresh visit whose four groups the camera has answered, with nothing sent or shown since.
  void openAgainFilled() {
    page->deactivate();
    open();
    reply(kMotionGet, area(1, 1, 50));
    reply(kAudioAlarmGet, words({0, 1, 77, 5}));
    reply(kExternalGet, words({0, 0, 1}));
    reply(kLinkageGet, words({0, 1, 0, 1, 1, 0, 1, 15, 9, 0}));
    app->clearSent();
    notices.shown.clear();
  }
};

TEST_F(AlertSettingsTest, AVisitSendsTheGetSequenceWhateverTheConnection) {
  camera->state = 0;
  page->activate();
  EXPECT_EQ(app->sentIds(), (std::vector<int>{kMotionGet, kMotionGet, kMotionGet, kMotionGet, kAudioAlarmGet,
                                              kExternalGet, kLinkageGet}));
  auto sent = app->sent();
  for (uint32_t n = 1; n <= 4; ++n) {
    EXPECT_EQ(sent[n - 1].payload.size(), 32u);
    EXPECT_EQ(wordAt(sent[n - 1].payload, 4), n);
  }
  EXPECT_EQ(sent[4].payload, Bytes(16, 0));
  EXPECT_EQ(sent[5].payload, Bytes(12, 0));
  EXPECT_EQ(sent[6].payload, Bytes(40, 0));
  EXPECT_TRUE(messages().empty());
  // 获取 while not logged in only says so.
  app->clearSent();
  page->clickToGetAllInfos();
  EXPECT_TRUE(app->sent().empty());
  EXPECT_EQ(messages(), std::vector<std::string>{"设备未连接!"});

  // A camera offering the alarm sound is asked for it as well.
  page->deactivate();
  app->clearSent();
  app->offered.insert(kAlarmSoundGet);
  page->activate();
  EXPECT_EQ(app->sentIds().size(), 8u);
  EXPECT_EQ(app->sentIds().back(), kAlarmSoundGet);
  EXPECT_TRUE(app->sent().back().payload.empty());
}

TEST_F(AlertSettingsTest, RepliesFillTheFormFromTheStoredRecords) {
  app->offered.insert(kAlarmSoundGet);
  open();
  reply(kMotionGet, area(1, 1, 51));
  EXPECT_TRUE(page->form().motionOn);
  EXPECT_EQ(page->form().sensitivity.selected, 2);
  reply(kMotionGet, area(2, 0, 10));  // areas 2..4 refresh the box from area 1
  EXPECT_EQ(page->form().sensitivity.selected, 2);
  reply(kAudioAlarmGet, words({0, 1, 77, 5}));
  EXPECT_TRUE(page->form().voiceOn);
  EXPECT_EQ(page->form().volume, "77");
  reply(kExternalGet, words({0, 1, 0}));
  EXPECT_TRUE(page->form().externalOn);
  EXPECT_FALSE(page->form().alwaysOpen);
  // Relay time 15 and preset 9 have no item: each shows as an extra selected item.
  reply(kLinkageGet, words({0, 1, 0, 1, 1, 0, 1, 15, 9, 0}));
  const AlertForm& f = page->form();
  EXPECT_TRUE(f.email && f.sdVideo && f.ftpVideo && f.relay);
  EXPECT_FALSE(f.sdPicture || f.ftpPicture);
  EXPECT_EQ(f.relayTime.texts[static_cast<size_t>(f.relayTime.selected)], "15秒");
  EXPECT_EQ(f.preset.texts[static_cast<size_t>(f.preset.selected)], "预置点 09");
  // The alarm sound: unlocked by its reply on a camera that offers it; type 3 gets its own item.
  EXPECT_FALSE(f.soundUnlocked);
  reply(kAlarmSoundGet, Bytes{1, 3, 20, 'a', 'b', 0, 0, 0});
  EXPECT_TRUE(f.soundUnlocked);
  EXPECT_TRUE(f.soundOn);
  EXPECT_EQ(f.soundType.selectedValue(), 3);
  EXPECT_EQ(f.soundDuration.selected, 2);
  EXPECT_TRUE(messages().empty());

  // A motion record of another area in slot 1 never comes from a reply; sensitivity thresholds.
  struct {
    uint32_t sensi;
    int index;
  } levels[] = {{25, 0}, {26, 1}, {50, 1}, {51, 2}};
  for (auto l : levels) {
    reply(kMotionGet, area(1, 0, l.sensi));
    EXPECT_EQ(page->form().sensitivity.selected, l.index) << l.sensi;
    EXPECT_FALSE(page->form().motionOn);
  }
}

TEST_F(AlertSettingsTest, TheGetAndSetRules) {
  open();
  // A refused get shows "请求失败!" only when the camera holds no record of that group.
  reply(kExternalGet, {}, -1);
  EXPECT_EQ(messages(), std::vector<std::string>{"请求失败!"});
  reply(kMotionGet, area(1, 1, 50));
  reply(kMotionGet, {}, -1);  // area 1 stays stored: nothing
  EXPECT_EQ(messages().size(), 1u);
  EXPECT_TRUE(page->form().motionOn);
  // A short reply stores nothing and fills nothing.
  reply(kAudioAlarmGet, Bytes(15, 1));
  EXPECT_EQ(page->form().volume, "");
  // Each set reply of a group this visit set gives its own notice, 1 s and blocking; a reply of a
  // group it never set gives none.
  page->setForTheInfosOfMoveDetection();
  reply(kMotionSetNew, {});
  reply(kMotionSet, {}, -1);
  reply(kLinkageSet, {}, -1);
  reply(kAlarmSoundSet, {});
  EXPECT_EQ(messages(), (std::vector<std::string>{"请求失败!", "设置成功!", "设置失败!"}));
  EXPECT_EQ(notices.shown.back().seconds, 1.0);
  EXPECT_TRUE(notices.shown.back().blocking);
  // The external 设置 has nothing to send after the refused get.
  app->clearSent();
  page->setForTheInfosOfExternalAlert();
  EXPECT_TRUE(app->sent().empty());
}

// Motion on and off with 0, 1 and 4 areas stored: which records go out, with which command and
// field values; the areas' geometry goes back unchanged.
TEST_F(AlertSettingsTest, MotionSetsSendTheStoredAreas) {
  struct Case {
    const char* what;
    int stored;
    bool on;
    int sensitivityIndex;
    std::vector<uint32_t> areas;  // sent, in order
  } cases[] = {
      {"on, none stored", 0, true, 1, {}},    {"off, none stored", 0, false, 1, {}},
      {"on, area 1", 1, true, 0, {1, 1}},     {"off, area 1", 1, false, 2, {1, 1}},
      {"on, four areas", 4, true, 2, {1, 1}}, {"off, four areas", 4, false, 0, {1, 2, 3, 4, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    app = FakeAppCamera::make("CAM-ALARM");
    app->offered.insert(kMotionSetNew);
    page->deactivate();
    open();
    for (uint32_t n = 1; n <= static_cast<uint32_t>(c.stored); ++n)
      reply(kMotionGet, area(n, n == 1 ? 1 - c.on : 1, 60));
    page->editForm().motionOn = c.on;
    page->editForm().sensitivity.selected = c.sensitivityIndex;
    const uint32_t s = static_cast<uint32_t>(motionSensitivityValue(c.sensitivityIndex));
    page->setForTheInfosOfMoveDetection();
    auto sent = app->sent();
    ASSERT_EQ(sent.size(), c.areas.size());
    for (size_t i = 0; i < sent.size(); ++i) {
      const Bytes& p = sent[i].payload;
      const uint32_t n = c.areas[i];
      EXPECT_EQ(sent[i].command, kMotionSetNew);
      ASSERT_EQ(p.size(), 32u);
      EXPECT_EQ(wordAt(p, 4), n);
      EXPECT_EQ(wordAt(p, 8), n == 1 ? uint32_t(c.on) : 0u);  // enable
      EXPECT_EQ(wordAt(p, 28), n == 1 ? s : 60u);             // sensitivity: area 1's is the chosen one
      EXPECT_EQ(wordAt(p, 12), 10 * n);                       // geometry as the camera sent it
      EXPECT_EQ(wordAt(p, 16), 20u);
      EXPECT_EQ(wordAt(p, 20), 300u);
      EXPECT_EQ(wordAt(p, 24), 200u);
    }
  }
  // A fish-eye camera sets motion with 0x5102 even where 0x4182 is offered; without 0x4182 any
  // camera uses 0x5102.
  for (bool fish : {true, false}) {
    app = FakeAppCamera::make("CAM-ALARM");
    if (fish) {
      app->offered.insert(kMotionSetNew);
      app->markFishEye();
    }
    page->deactivate();
    open();
    reply(kMotionGet, area(1, 0, 25));
    page->editForm().motionOn = true;
    page->setForTheInfosOfMoveDetection();
    EXPECT_EQ(app->sentIds(), (std::vector<int>{kMotionSet, kMotionSet})) << fish;
  }
}

TEST_F(AlertSettingsTest, SoundAndExternalSetsCheckTheirValues) {
  open();
  reply(kAudioAlarmGet, words({3, 0, 40, 7}));
  reply(kExternalGet, words({5, 0, 1}));
  struct {
    const char* typed;
    bool on;
    bool sent;
  } volumes[] = {
      {"", false, false}, {"0", true, false}, {"101", true, false}, {"100", true, true}, {"1", false, true}};
  for (auto v : volumes) {
    SCOPED_TRACE(v.typed);
    app->clearSent();
    page->dialogs.clear();
    page->editVolume(v.typed);
    page->chooseVoice(v.on);
    page->setForTheInfosOfVoiceAlert();
    if (!v.sent) {
      EXPECT_TRUE(app->sent().empty());
      EXPECT_EQ(page->dialogs, std::vector<std::string>{"音量超出范围(1-100)，请重新设置！"});
      continue;
    }
    auto sent = app->sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].command, kAudioAlarmSet);
    EXPECT_EQ(sent[0].payload,
              words({3, uint32_t(v.on), uint32_t(std::stoi(v.typed)), 7}));  // channel and u32conti kept
    reply(kAudioAlarmSet, {});  // answered: the button sends again
  }
  app->clearSent();
  page->editForm().externalOn = true;
  page->chooseAlwaysOpen(false);
  page->setForTheInfosOfExternalAlert();
  ASSERT_EQ(app->sent().size(), 1u);
  EXPECT_EQ(app->sent()[0].command, kExternalSet);
  EXPECT_EQ(app->sent()[0].payload, words({5, 1, 0}));

  // Not logged in: every button only says so.
  camera->state = 2;
  app->clearSent();
  notices.shown.clear();
  page->setForTheInfosOfMoveDetection();
  page->setForTheInfosOfVoiceAlert();
  page->setForTheInfosOfExternalAlert();
  page->setForAlarmLinkage();
  page->setForEmailSettings();
  page->setForFTPSettings();
  page->clickToGetAllInfos();
  EXPECT_TRUE(app->sent().empty());
  EXPECT_EQ(messages(), std::vector<std::string>(7, "设备未连接!"));
}

TEST_F(AlertSettingsTest, LinkageSetWritesTheControlsOverTheCameraRecord) {
  app->offered.insert(kAlarmSoundGet);
  open();
  reply(kLinkageGet, words({2, 0, 0, 0, 0, 0, 0, 15, 9, 0xABCD}));
  reply(kAlarmSoundGet, Bytes{1, 3, 15, 'r', 's', 'v', 0, 0});
  // Untouched, the unlisted values go back unchanged.
  page->setForAlarmLinkage();
  auto sent = app->sent();
  ASSERT_EQ(app->sentIds(), (std::vector<int>{kLinkageSet, kAlarmSoundSet}));
  EXPECT_EQ(sent[0].payload, words({2, 0, 0, 0, 0, 0, 0, 15, 9, 0xABCD}));
  EXPECT_EQ(sent[1].payload, (Bytes{1, 3, 15, 'r', 's', 'v', 0, 0}));
  reply(kLinkageSet, {});
  reply(kAlarmSoundSet, {});
  // The operator's choices: the picked items' values; channel, server and reserved bytes kept.
  app->clearSent();
  AlertForm& f = page->editForm();
  f.email = f.sdPicture = f.relay = true;
  f.relayTime.selected = 3;
  f.preset.selected = 8;
  page->toggleAlarmSound(false);
  f.soundType.selected = 1;
  f.soundDuration.selected = 0;
  page->setForAlarmLinkage();
  sent = app->sent();
  ASSERT_EQ(sent.size(), 2u);
  // channel, email, sd snap, sd rec, ftp rec, ftp snap, relay, relay time, preset, server
  EXPECT_EQ(sent[0].payload, words({2, 1, 1, 0, 0, 0, 1, 30, 8, 0xABCD}));
  EXPECT_EQ(sent[1].payload, (Bytes{0, 1, 5, 'r', 's', 'v', 0, 0}));
}

TEST_F(AlertSettingsTest, WithoutTheAlarmSoundTheLinkageSendsOnly5108) {
  open();
  reply(kLinkageGet, words({0, 1, 0, 0, 0, 0, 0, 5, 0, 0}));
  // A stray alarm-sound reply on a camera that does not offer it unlocks nothing.
  reply(kAlarmSoundGet, Bytes{1, 0, 5, 0, 0, 0, 0, 0});
  EXPECT_FALSE(page->form().soundUnlocked);
  page->toggleAlarmSound(true);
  EXPECT_FALSE(page->form().soundOn);
  page->setForAlarmLinkage();
  EXPECT_EQ(app->sentIds(), std::vector<int>{kLinkageSet});
}

// A set the session refuses (the camera's wrapper hands on -1) counts as a refused reply: each
// 设置 of a held record says "设置失败!" at once.
TEST_F(AlertSettingsTest, ASetTheSessionRefusesIsARefusedReply) {
  open();
  for (uint32_t n = 1; n <= 4; ++n) reply(kMotionGet, area(n, 1, 50));
  reply(kAudioAlarmGet, words({0, 1, 77, 5}));
  reply(kExternalGet, words({0, 0, 1}));
  reply(kLinkageGet, words({0, 1, 0, 1, 1, 0, 1, 15, 9, 0}));
  app->sendResult = -1;
  for (const auto& s : kSets) {
    notices.shown.clear();
    app->clearSent();
    (page.get()->*s.press)();
    EXPECT_FALSE(app->sent().empty()) << s.set;
    ASSERT_FALSE(messages().empty()) << s.set;
    EXPECT_EQ(messages().back(), "设置失败!") << s.set;
  }
}

// One 设置 that sends several records gives a notice per reply, and once one record is refused
// the press's later replies say "设置失败!" too: a success of the last record must not stand over a
// refused one. The next press starts afresh.
TEST_F(AlertSettingsTest, ARefusedRecordOfAPressIsTheLastWordOfThatPress) {
  struct Case {
    const char* what;
    bool linkage;                  // the linkage press, else motion
    bool motionOn;                 // motion: on sends area 1 twice, off every area, then area 1
    std::vector<int> replyStatus;  // one per record sent, in order
    std::vector<std::string> notices;
  } cases[] = {
      {"motion on, both accepted", false, true, {0, 0}, {"设置成功!", "设置成功!"}},
      {"motion on, the first refused", false, true, {-1, 0}, {"设置失败!", "设置失败!"}},
      {"motion on, the second refused", false, true, {0, -1}, {"设置成功!", "设置失败!"}},
      {"motion off, area 2 refused",
       false,
       false,
       {0, -1, 0, 0, 0},
       {"设置成功!", "设置失败!", "设置失败!", "设置失败!", "设置失败!"}},
      {"linkage refused, alarm sound accepted", true, false, {-1, 0}, {"设置失败!", "设置失败!"}},
      {"linkage accepted, alarm sound refused", true, false, {0, -1}, {"设置成功!", "设置失败!"}},
  };
  app->offered.insert(kMotionSetNew);
  app->offered.insert(kAlarmSoundGet);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    page->deactivate();
    open();
    for (uint32_t n = 1; n <= 4; ++n) reply(kMotionGet, area(n, 1, 50));
    reply(kLinkageGet, words({0, 1, 0, 1, 1, 0, 1, 15, 9, 0}));
    reply(kAlarmSoundGet, Bytes{1, 3, 15, 0, 0, 0, 0, 0});
    page->editForm().motionOn = c.motionOn;
    for (int press = 0; press < 2; ++press) {
      notices.shown.clear();
      app->clearSent();
      c.linkage ? page->setForAlarmLinkage() : page->setForTheInfosOfMoveDetection();
      const auto sent = app->sentIds();
      ASSERT_EQ(sent.size(), c.replyStatus.size());
      for (size_t i = 0; i < sent.size(); ++i) reply(sent[i], {}, press == 0 ? c.replyStatus[i] : 0);
      if (press == 0) {
        EXPECT_EQ(messages(), c.notices);
      } else {
        EXPECT_EQ(messages(), std::vector<std::string>(sent.size(), "设置成功!")) << "the next press";
      }
    }
  }
}

// A set that gets no reply of its group (the camera went away after the click) says "设置失败!"
// once the wait is over; a reply in time is the only word, and a page that left says nothing.
TEST_F(AlertSettingsTest, ASetWithoutAReplySaysItFailed) {
  enum class Then { Answered, Silent, AnsweredLate, PageLeft };
  struct {
    const char* what;
    Then then;
    std::vector<std::string> notices;
  } outcomes[] = {
      {"answered", Then::Answered, {"设置成功!"}},  // one for each record sent
      {"silent", Then::Silent, {"设置失败!"}},
      {"answered late", Then::AnsweredLate, {"设置失败!", "设置成功!"}},
      {"page left", Then::PageLeft, {}},
  };
  app->offered.insert(kMotionSetNew);
  for (const auto& s : kSets)
    for (const auto& o : outcomes) {
      SCOPED_TRACE(std::string(s.set) + ", " + o.what);
      openAgainFilled();
      (page.get()->*s.press)();
      const size_t records = app->sent().size();  // motion sends area 1 twice
      ASSERT_GT(records, 0u);
      if (o.then == Then::Answered)
        for (size_t i = 0; i < records; ++i) reply(s.reply, {});
      if (o.then == Then::PageLeft) page->deactivate();
      scheduler.advance(AlertSettings::kSetWaitMs);
      if (o.then == Then::AnsweredLate) reply(s.reply, {});
      EXPECT_EQ(messages(),
                o.then == Then::Answered ? std::vector<std::string>(records, "设置成功!") : o.notices);
    }
}

// A 设置 that sends several records waits for the reply of each: one record answered does not end
// the wait of the others. A record left unanswered says "设置失败!" when the wait is over (switching
// motion off, areas 2 to 4 may still detect), and the button sends again only after that.
TEST_F(AlertSettingsTest, APressWaitsForEveryRecordItSent) {
  struct Case {
    const char* what;
    bool motionOn;
    size_t answered;  // of the records sent, the first ones answered (accepted)
    std::vector<std::string> notices;
  } cases[] = {
      {"motion on, both answered", true, 2, {"设置成功!", "设置成功!"}},
      {"motion on, the second silent", true, 1, {"设置成功!", "设置失败!"}},
      {"motion off, areas 2 to 4 and area 1 again silent", false, 1, {"设置成功!", "设置失败!"}},
      {"motion off, the last silent",
       false,
       4,
       {"设置成功!", "设置成功!", "设置成功!", "设置成功!", "设置失败!"}},
  };
  app->offered.insert(kMotionSetNew);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    page->deactivate();
    open();
    for (uint32_t n = 1; n <= 4; ++n) reply(kMotionGet, area(n, 1, 50));
    notices.shown.clear();
    page->editForm().motionOn = c.motionOn;
    page->setForTheInfosOfMoveDetection();
    const auto sent = app->sentIds();
    ASSERT_GE(sent.size(), c.answered);
    for (size_t i = 0; i < c.answered; ++i) reply(sent[i], {});
    if (c.answered < sent.size()) {
      app->clearSent();
      page->setForTheInfosOfMoveDetection();
      EXPECT_TRUE(app->sentIds().empty()) << "a press while records wait";
    }
    scheduler.advance(AlertSettings::kSetWaitMs);
    EXPECT_EQ(messages(), c.notices);
  }
}

// A set reply after its wait said "设置失败!" is the camera's late word, shown in the same visit
// (above). Left from an earlier visit, or heard by the fresh page of another choice, it speaks for a
// set nobody waits for; and within a visit a reply of a group that was never set says nothing.
TEST_F(AlertSettingsTest, ALateSetResultSpeaksOnlyForItsOwnVisit) {
  enum class Then { LeftAndBack, NewPage, OtherGroup };
  struct Case {
    const char* what;
    Then then;
  };
  app->offered.insert(kMotionSetNew);
  for (const Case& c : {Case{"left and back", Then::LeftAndBack}, Case{"a fresh page", Then::NewPage},
                        Case{"another group's reply", Then::OtherGroup}}) {
    SCOPED_TRACE(c.what);
    open();
    reply(kMotionGet, area(1, 1, 50));
    notices.shown.clear();
    page->setForTheInfosOfMoveDetection();
    scheduler.advance(AlertSettings::kSetWaitMs);
    ASSERT_EQ(messages(), std::vector<std::string>{"设置失败!"});
    notices.shown.clear();
    if (c.then != Then::OtherGroup) {
      page->deactivate();
      if (c.then == Then::NewPage) SetUp();
      open();
    }
    for (int command : {kMotionSetNew, kMotionSet, kExternalSet, kAudioAlarmSet, kLinkageSet, kAlarmSoundSet})
      if (c.then != Then::OtherGroup || (command != kMotionSetNew && command != kMotionSet))
        reply(command, {});
    EXPECT_EQ(messages(), std::vector<std::string>{});
    page->deactivate();
  }
}

// A double click on a 设置 sends its set once: the second press, while the first waits for its
// reply, sends nothing more and brings no second verdict. Once the reply came, or the wait ended,
// the button sends again.
TEST_F(AlertSettingsTest, ASecondPressWhileTheSetWaitsSendsNothing) {
  app->offered.insert(kMotionSetNew);
  for (const auto& s : kSets)
    for (bool answered : {true, false}) {
      SCOPED_TRACE(std::string(s.set) + (answered ? ", answered" : ", silent"));
      openAgainFilled();
      (page.get()->*s.press)();
      const auto once = app->sentIds();
      ASSERT_FALSE(once.empty());
      (page.get()->*s.press)();
      EXPECT_EQ(app->sentIds(), once) << "the second press of a double click";
      if (answered) {
        for (size_t i = 0; i < once.size(); ++i) reply(s.reply, {});
        EXPECT_EQ(messages(), std::vector<std::string>(once.size(), "设置成功!"));
      } else {
        scheduler.advance(AlertSettings::kSetWaitMs);
        EXPECT_EQ(messages(), std::vector<std::string>{"设置失败!"});
      }
      app->clearSent();
      (page.get()->*s.press)();
      EXPECT_EQ(app->sentIds(), once) << "a press after the verdict sends again";
    }
}

// No reply comes once the session is gone: the sets waiting end at once, with one notice for all.
TEST_F(AlertSettingsTest, TheSetsWaitingEndWithTheSession) {
  open();
  reply(kMotionGet, area(1, 1, 50));
  reply(kExternalGet, words({0, 0, 1}));
  notices.shown.clear();
  page->setForTheInfosOfMoveDetection();
  page->setForTheInfosOfExternalAlert();
  publishState(hub, "OTHER-CAM", ZO_CONNECT_DISCONNECTED);
  publishState(hub, camera->uid(), ZO_CONNECT_LOGGED_IN);
  EXPECT_TRUE(messages().empty()) << "another camera, or this one logging in, ends nothing";
  publishState(hub, camera->uid(), ZO_CONNECT_CONNECTING);
  EXPECT_EQ(messages(), std::vector<std::string>{"设置失败!"});
  scheduler.advance(AlertSettings::kSetWaitMs);
  publishState(hub, camera->uid(), ZO_CONNECT_DISCONNECTED);
  EXPECT_EQ(messages(), std::vector<std::string>{"设置失败!"}) << "the time limits have nothing left to say";
  // Nothing waiting: a session that ends says nothing.
  notices.shown.clear();
  publishState(hub, camera->uid(), ZO_CONNECT_LOGGED_IN);
  publishState(hub, camera->uid(), ZO_CONNECT_CONNECTING);
  EXPECT_TRUE(messages().empty());
}

}  // namespace
}  // namespace zo::params::testing
