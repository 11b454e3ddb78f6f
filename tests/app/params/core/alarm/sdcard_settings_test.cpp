// The SD card and recording page's flows over a recorded camera and a hand-moved clock: queries,
// capacity texts, format, the stream question and the save with accepted, refused, missing and late
// replies.
#include <gtest/gtest.h>

#include "app/params/core/alarm/SDCardSettings.h"
#include "page_fixture.h"

namespace zo::params::testing {
namespace {

using namespace sdcmd;
using zo::settings::testing::FakeCamera;
using zo::settings::testing::publishState;
using zo::settings::testing::RecordingNotices;

class TestSDPage : public SDCardSettings {
 public:
  using SDCardSettings::SDCardSettings;
  std::vector<std::string> dialogs, questions;
  std::function<void()> yes;
  int gridShows = 0;

 protected:
  void showGrid(const WeekGrid&) override { ++gridShows; }
  void confirm(const std::string& message, std::function<void()> onYes) override {
    questions.push_back(message);
    yes = std::move(onYes);
  }
  void showDialog(const std::string& message) override { dialogs.push_back(message); }
};

Bytes schedule(char mark) {
  Bytes b(QuantumTime::kSize, 0);
  b[0] = 3;  // type word
  for (int d = 0; d < 7; ++d)
    for (int s = 0; s < 48; ++s) b[4 + 49 * d + s] = static_cast<uint8_t>(s < 16 ? 'N' : mark);
  return b;
}

class SDCardSettingsTest : public PageFixture<TestSDPage> {
 protected:
  SDCardSettingsTest() : PageFixture("CAM-SD") {}
  void reply(int command, const Bytes& payload, int status = 0) {
    const int size = status < 0 ? -1000 : static_cast<int>(payload.size());
    hub.publish(zo::app::ReplyEvent{camera->uid(), command, size, status, payload, {}},
                zo::app::CameraEvents::Stage::AfterCamera);
  }
  // A visit with both records read: plan on, 60 s files, the given stream.
  void openWithRecords(uint32_t stream = 1) {
    page->activate();
    reply(kRecGet, words({0, 1, 60, stream}));
    reply(kScheduleGet, schedule('P'));
    camera->sent.clear();
  }
};

TEST_F(SDCardSettingsTest, QueriesAndTheCardStates) {
  page->activate();
  EXPECT_EQ(camera->sentIds(), (std::vector<int>{kCardStatus, kRecGet, kScheduleGet}));
  EXPECT_TRUE(page->form().recordingShown);
  // 0x4187's format state decides whether the status query follows.
  struct {
    int32_t format;
    bool refused;
    bool follows;
    const char* total;
  } states[] = {{-1, false, true, "x"},
                {0, false, true, "x"},
                {1, false, false, ""},
                {7, false, false, "x"},
                {5, true, true, "x"}};
  for (auto s : states) {
    SCOPED_TRACE(s.format);
    page->deactivate();
    camera->sent.clear();
    camera->commands = {kCardState};
    page->activate();
    EXPECT_EQ(camera->sentIds().front(), kCardState);
    page->editForm().total = "x";
    camera->sent.clear();
    reply(kCardState, words({0, 1, 4096, 2048, static_cast<uint32_t>(s.format)}), s.refused ? -1 : 0);
    EXPECT_EQ(camera->sentIds(), s.follows ? std::vector<int>{kCardStatus} : std::vector<int>{});
    EXPECT_EQ(page->form().total, s.total);
  }
  // The status reply's texts and the format button. A reply that is not one 16-byte record fails
  // as a refused one does: its texts are emptied, never shown as an empty card's "0MB", and the
  // failure is said.
  struct {
    const char* what;
    Bytes payload;
    int status;
    const char* total;
    const char* available;
    bool format;
    std::vector<std::string> notices;
  } statuses[] = {
      {"31 GB", words({0, 1, 31 * 1024 * 1024 + 700, 1023}), 0, "31744MB", "0MB", true, {}},
      {"under 1 MB", words({0, 1, 1023, 0}), 0, "0MB", "0MB", false, {}},
      {"20 bytes", words({0, 1, 4096, 2048, 9}), 0, "", "", false, {"请求失败!"}},
      {"12 bytes", words({0, 1, 4096}), 0, "", "", false, {"请求失败!"}},
      {"15 bytes", Bytes(15, 0xff), 0, "", "", false, {"请求失败!"}},
      {"no bytes", {}, 0, "", "", false, {"请求失败!"}},
      {"refused", {}, -1, "", "", false, {"请求失败!"}},
  };
  for (auto& s : statuses) {
    SCOPED_TRACE(s.what);
    page->deactivate();
    page->activate();
    page->editForm().total = page->editForm().available = "x";
    notices.shown.clear();
    reply(kCardStatus, s.payload, s.status);
    EXPECT_EQ(page->form().total, s.total);
    EXPECT_EQ(page->form().available, s.available);
    EXPECT_EQ(page->form().formatEnabled, s.format);
    EXPECT_EQ(messages(), s.notices);
  }
}

TEST_F(SDCardSettingsTest, NotLoggedInShowsOnlyTheCardAndSaysSo) {
  camera->state = 1;
  page->activate();
  EXPECT_FALSE(page->form().recordingShown);
  camera->sent.clear();
  page->clickToGetInfosOfSDCard();
  page->clickToFormatSDCard();
  page->editLength("60");
  page->clickToSetInfosOfSDCard();
  EXPECT_TRUE(camera->sent.empty());
  EXPECT_TRUE(page->questions.empty());
  EXPECT_EQ(messages(), std::vector<std::string>(3, "设备未连接!"));
  // Select all and clear all work without a camera.
  page->clickToSelectAllList();
  EXPECT_EQ(page->grid().count(), 336);
  page->clickToClearAllList();
  EXPECT_EQ(page->grid().count(), 0);
  // A state change during the visit does not show the recording controls; the next visit does.
  camera->state = 4;
  EXPECT_FALSE(page->form().recordingShown);
  page->deactivate();
  page->activate();
  EXPECT_TRUE(page->form().recordingShown);
}

// The lower "获取" is disabled from the click until a record's reply, and no longer than the wait:
// a camera that went away after the click must not leave it disabled for the rest of the visit.
TEST_F(SDCardSettingsTest, TheLowerGetComesBackAnsweredOrNot) {
  struct {
    const char* what;
    int command;  // 0: no reply
    int status;
    bool backAfterSettle;
    std::vector<std::string> notices;
  } cases[] = {
      {"parameters answered", kRecGet, 0, true, {"信息获取中，请稍候……"}},
      {"schedule answered", kScheduleGet, 0, true, {"信息获取中，请稍候……"}},
      {"parameters refused", kRecGet, -1, true, {"信息获取中，请稍候……"}},
      {"no answer", 0, 0, false, {"信息获取中，请稍候……", "请求失败!"}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    page->activate();
    notices.shown.clear();
    page->clickToGetInfosOfSDCard();
    EXPECT_FALSE(page->form().getEnabled);
    if (c.command == kRecGet) reply(kRecGet, words({0, 1, 60, 1}), c.status);
    if (c.command == kScheduleGet) reply(kScheduleGet, schedule('P'), c.status);
    scheduler.advance(SDCardSettings::kSettleMs);
    EXPECT_EQ(page->form().getEnabled, c.backAfterSettle);
    scheduler.advance(SDCardSettings::kGetWaitMs);
    EXPECT_TRUE(page->form().getEnabled);
    EXPECT_EQ(messages(), c.notices);
    page->deactivate();
  }
  // A reply just before the wait ends is an answer, not a failure.
  page->activate();
  notices.shown.clear();
  page->clickToGetInfosOfSDCard();
  scheduler.advance(SDCardSettings::kGetWaitMs - 1);
  reply(kScheduleGet, schedule('P'));
  scheduler.advance(SDCardSettings::kSettleMs);
  EXPECT_TRUE(page->form().getEnabled);
  EXPECT_EQ(messages(), std::vector<std::string>{"信息获取中，请稍候……"});
}

TEST_F(SDCardSettingsTest, FormatAskedFirstAndItsResult) {
  page->activate();
  camera->sent.clear();
  page->clickToFormatSDCard();
  ASSERT_EQ(page->questions, std::vector<std::string>{"格式化将清除SD卡中的所有数据，是否继续?"});
  EXPECT_TRUE(camera->sent.empty());  // cancelled: nothing more
  page->yes();
  EXPECT_EQ(camera->sentIds(), std::vector<int>{kFormat});
  EXPECT_TRUE(camera->sent[0].second.empty());
  // Waiting for the answer says so, blocking.
  EXPECT_TRUE(page->formatPending());
  EXPECT_TRUE(notices.shown.back().blocking);
  reply(kFormat, {});
  EXPECT_FALSE(page->formatPending());
  EXPECT_EQ(notices.removed.size(), 1u);
  page->clickToFormatSDCard();
  page->yes();
  reply(kFormat, {}, -1);
  // An answer that never comes ends the wait with the failure.
  page->clickToFormatSDCard();
  page->yes();
  scheduler.advance(SDCardSettings::kFormatTimeoutMs);
  EXPECT_FALSE(page->formatPending());
  reply(kFormat, {});  // too late: its failure was shown, nothing waits for it
  EXPECT_EQ(messages(),
            (std::vector<std::string>{"信息设置中，请稍候……", "SD卡格式化成功!", "信息设置中，请稍候……",
                                      "SD卡格式化失败!", "信息设置中，请稍候……", "SD卡格式化失败!"}));
  // A confirmation after the page left sends nothing.
  page->clickToFormatSDCard();
  page->deactivate();
  camera->sent.clear();
  page->yes();
  EXPECT_TRUE(camera->sent.empty());
}

// A format answer that comes after its wait gave up belongs to no press: the save under way by
// then keeps its cover and ends with its own replies.
TEST_F(SDCardSettingsTest, ALateFormatAnswerLeavesALaterSaveAlone) {
  for (int status : {0, -1}) {
    SCOPED_TRACE(status);
    openWithRecords();
    page->clickToFormatSDCard();
    page->yes();
    scheduler.advance(SDCardSettings::kFormatTimeoutMs);
    ASSERT_FALSE(page->formatPending());
    page->clickToSetInfosOfSDCard();
    ASSERT_TRUE(page->savePending());
    notices.shown.clear();
    notices.removed.clear();

    reply(kFormat, {}, status);
    EXPECT_TRUE(page->savePending());
    EXPECT_FALSE(page->form().setEnabled);
    EXPECT_TRUE(notices.removed.empty()) << "the save's cover stays";
    EXPECT_TRUE(notices.shown.empty()) << "nothing is put over it";

    reply(kScheduleSet, {});
    reply(kRecSet, {});
    scheduler.advance(SDCardSettings::kSettleMs);
    EXPECT_EQ(notices.removed.size(), 1u);
    EXPECT_TRUE(page->form().setEnabled);
    EXPECT_EQ(page->dialogs, std::vector<std::string>{"设置成功!"});
    page->dialogs.clear();
    page->deactivate();
  }
}

// A camera whose session ends answers nothing more: every wait of the page ends at once with the
// verdict of its time limit, and the format's blocking notice goes. Another camera's state, or the
// camera logging in, ends nothing.
TEST_F(SDCardSettingsTest, WaitsEndWhenTheSessionEnds) {
  struct {
    const char* what;
    std::function<void()> start;
    std::function<bool()> waiting;
    const char* verdict;
    bool blocking;  // the wait shows a blocking notice, which must go
  } cases[] = {
      {"format",
       [&] {
         page->clickToFormatSDCard();
         page->yes();
       },
       [&] { return page->formatPending(); }, "SD卡格式化失败!", true},
      {"save", [&] { page->clickToSetInfosOfSDCard(); }, [&] { return page->savePending(); }, "设置失败!",
       true},
      {"lower get", [&] { page->clickToGetInfosOfSDCard(); }, [&] { return !page->form().getEnabled; },
       "请求失败!", false},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    openWithRecords();
    c.start();
    ASSERT_TRUE(c.waiting());
    publishState(hub, "OTHER-CAM", ZO_CONNECT_DISCONNECTED);
    publishState(hub, camera->uid(), ZO_CONNECT_LOGGED_IN);
    EXPECT_TRUE(c.waiting());
    notices.shown.clear();
    notices.removed.clear();
    publishState(hub, camera->uid(), ZO_CONNECT_CONNECTING);
    EXPECT_FALSE(c.waiting());
    EXPECT_EQ(messages(), std::vector<std::string>{c.verdict});
    EXPECT_EQ(notices.removed.size(), c.blocking ? 1u : 0u) << "a blocking notice goes";
    // Nothing more when the time limits pass, nor at the next state.
    scheduler.advance(SDCardSettings::kFormatTimeoutMs);
    publishState(hub, camera->uid(), ZO_CONNECT_DISCONNECTED);
    EXPECT_EQ(messages(), std::vector<std::string>{c.verdict});
    page->deactivate();
  }
}

TEST_F(SDCardSettingsTest, RepliesFillTheControlsAndTheGridInOneStep) {
  page->activate();
  const int shows = page->gridShows;
  reply(kRecGet, words({0, 1, 120, 2}));
  EXPECT_TRUE(page->form().streamEnabled);
  EXPECT_EQ(page->form().streamItems, (std::vector<std::string>{"主码流", "次码流"}));
  EXPECT_EQ(page->form().streamIndex, 1);
  EXPECT_TRUE(page->form().planRecord);
  EXPECT_EQ(page->form().length, "120");
  EXPECT_FALSE(page->form().scheduleRead);
  reply(kScheduleGet, schedule('P'));
  EXPECT_TRUE(page->form().scheduleRead);
  EXPECT_EQ(page->gridShows, shows + 1);
  EXPECT_EQ(page->grid().count(), 7 * 32);
  // A short record is not read as zeros: the form keeps what it had.
  reply(kRecGet, Bytes(15, 0));
  EXPECT_EQ(page->form().length, "120");
  reply(kScheduleGet, Bytes(347, 'N'));
  EXPECT_EQ(page->grid().count(), 7 * 32);

  // A fish-eye camera keeps the stream controls disabled.
  app->markFishEye();
  page->deactivate();
  page->activate();
  reply(kRecGet, words({0, 1, 120, 1}));
  EXPECT_FALSE(page->form().streamEnabled);
  EXPECT_EQ(page->form().streamIndex, 0);
}

TEST_F(SDCardSettingsTest, LengthIsCheckedBeforeTheConnection) {
  struct {
    const char* typed;
    bool ok;
  } lengths[] = {{"14", false}, {"15", true}, {"900", true}, {"901", false}, {"", false}, {"015", true}};
  for (auto l : lengths) {
    SCOPED_TRACE(l.typed);
    camera->state = 2;
    page->activate();
    page->dialogs.clear();
    notices.shown.clear();
    page->editLength(l.typed);
    page->clickToSetInfosOfSDCard();
    EXPECT_EQ(page->dialogs.empty(), l.ok);
    EXPECT_EQ(messages().empty(), !l.ok);  // a length in range goes on to the connection test
    page->deactivate();
  }
}

TEST_F(SDCardSettingsTest, TheStreamQuestionOnlyForAChangeOfClass) {
  // A sub stream of value 2 stays 2 while "次码流" stays chosen: no question.
  openWithRecords(2);
  page->editLength("300");
  page->clickToSetInfosOfSDCard();
  EXPECT_TRUE(page->questions.empty());
  ASSERT_EQ(camera->sentIds(), (std::vector<int>{kScheduleSet, kRecSet}));
  EXPECT_EQ(camera->sent[1].second, words({0, 1, 300, 2}));
  reply(kRecSet, {});
  reply(kScheduleSet, {});
  scheduler.advance(SDCardSettings::kSettleMs);
  EXPECT_EQ(app->isAlertState.load(), 0);

  // Choosing the main stream asks; cancelling sends nothing; confirming sends 1 and marks the
  // camera as restarting once the reply is accepted.
  camera->sent.clear();
  page->editForm().streamIndex = 0;
  page->clickToSetInfosOfSDCard();
  ASSERT_EQ(page->questions, std::vector<std::string>{"切换码流将会导致设备重启，是否继续?"});
  EXPECT_TRUE(camera->sent.empty());
  page->yes();
  ASSERT_EQ(camera->sentIds(), (std::vector<int>{kScheduleSet, kRecSet}));
  EXPECT_EQ(camera->sent[1].second, words({0, 1, 300, 1}));
  reply(kRecSet, {});
  EXPECT_EQ(app->isAlertState.load(), kAlertStateRebooting);
}

// A stream change restarts the device once it has taken the recording parameters: only their
// accepted reply marks the camera as restarting. The schedule, sent first, may be accepted while
// the parameters are refused or never answered; the device then keeps running on its old stream.
TEST_F(SDCardSettingsTest, OnlyAnAcceptedStreamChangeMarksTheCameraRestarting) {
  struct Case {
    const char* what;
    int scheduleStatus, recStatus;  // 1: no reply
    bool restarting;
  } cases[] = {
      {"both accepted", 0, 0, true},
      {"schedule refused, parameters accepted", -1, 0, true},
      {"schedule accepted, parameters refused", 0, -1, false},
      {"schedule accepted, parameters silent", 0, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    app->isAlertState = 0;
    app->setReconnectTimes(0);
    openWithRecords(1);
    page->editLength("60");
    page->editForm().streamIndex = 1;
    page->clickToSetInfosOfSDCard();
    ASSERT_TRUE(page->yes);
    page->yes();
    ASSERT_EQ(camera->sentIds(), (std::vector<int>{kScheduleSet, kRecSet}));
    if (c.scheduleStatus != 1) reply(kScheduleSet, {}, c.scheduleStatus);
    if (c.recStatus != 1) reply(kRecSet, {}, c.recStatus);
    scheduler.advance(SDCardSettings::kSaveTimeoutMs);
    EXPECT_EQ(app->isAlertState.load(), c.restarting ? kAlertStateRebooting : 0);
    EXPECT_EQ(app->reconnectTimes(), c.restarting ? 10 : 0);
    page->deactivate();
  }
}

TEST_F(SDCardSettingsTest, SaveSendsWhatWasReadAndEndsWithItsReplies) {
  openWithRecords();
  page->clickToSelectAllList();
  page->editForm().planRecord = false;
  page->editLength("900");
  page->clickToSetInfosOfSDCard();
  EXPECT_FALSE(page->form().setEnabled);
  ASSERT_EQ(notices.shown.size(), 1u);
  EXPECT_EQ(notices.shown[0].message, "信息设置中，请稍候……");
  EXPECT_TRUE(notices.shown[0].blocking);
  // The schedule first: a stream change restarts the device once it has the parameters.
  ASSERT_EQ(camera->sentIds(), (std::vector<int>{kScheduleSet, kRecSet}));
  EXPECT_EQ(camera->sent[1].second, words({0, 0, 900, 1}));
  const Bytes& qt = camera->sent[0].second;
  ASSERT_EQ(qt.size(), 348u);
  EXPECT_EQ(qt[0], 3);  // the type word as read
  EXPECT_EQ(qt[4], 'P');
  EXPECT_EQ(qt[4 + 49 * 6 + 47], 'P');
  EXPECT_EQ(qt[4 + 49 * 6 + 48], 0);
  page->clickToSetInfosOfSDCard();  // a second press while waiting sends nothing more
  EXPECT_EQ(camera->sent.size(), 2u);

  reply(kRecSet, {});
  scheduler.advance(SDCardSettings::kSettleMs);
  EXPECT_FALSE(page->form().setEnabled);  // still waiting for the schedule's reply
  reply(kScheduleSet, {});
  scheduler.advance(SDCardSettings::kSettleMs - 1);
  EXPECT_TRUE(notices.removed.empty());
  scheduler.advance(1);
  EXPECT_EQ(notices.removed.size(), 1u);
  EXPECT_TRUE(page->form().setEnabled);
  EXPECT_EQ(page->dialogs, std::vector<std::string>{"设置成功!"});
}

TEST_F(SDCardSettingsTest, SaveWithMissingRecordsOrRepliesFails) {
  struct Case {
    const char* what;
    bool rec, schedule;
    std::vector<int> sent;
    int recStatus, scheduleStatus;  // 1: no reply
    bool ok;
  } cases[] = {
      {"both accepted", true, true, {kScheduleSet, kRecSet}, 0, 0, true},
      {"only the schedule read", false, true, {kScheduleSet}, 1, 0, true},
      {"only the parameters read", true, false, {kRecSet}, 0, 1, true},
      {"parameters refused", true, true, {kScheduleSet, kRecSet}, -1, 0, false},
      {"schedule silent", true, true, {kScheduleSet, kRecSet}, 0, 1, false},
      {"nothing read", false, false, {}, 1, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    page->activate();
    if (c.rec) reply(kRecGet, words({0, 1, 60, 1}));
    if (c.schedule) reply(kScheduleGet, schedule('N'));
    camera->sent.clear();
    notices.shown.clear();
    page->dialogs.clear();
    page->editLength("60");
    page->clickToSetInfosOfSDCard();
    EXPECT_EQ(camera->sentIds(), c.sent);
    if (c.sent.empty()) {
      EXPECT_EQ(messages(), std::vector<std::string>{"设置失败!"});
      EXPECT_TRUE(page->form().setEnabled);
      page->deactivate();
      continue;
    }
    if (c.recStatus != 1) reply(kRecSet, {}, c.recStatus);
    if (c.scheduleStatus != 1) reply(kScheduleSet, {}, c.scheduleStatus);
    scheduler.advance(SDCardSettings::kSaveTimeoutMs);
    EXPECT_TRUE(page->form().setEnabled);
    EXPECT_FALSE(page->savePending());
    EXPECT_EQ(page->dialogs, c.ok ? std::vector<std::string>{"设置成功!"} : std::vector<std::string>{});
    EXPECT_EQ(messages().back(), c.ok ? "信息设置中，请稍候……" : "设置失败!");
    // A late reply of that save changes nothing.
    reply(kScheduleSet, {});
    reply(kRecSet, {});
    scheduler.advance(SDCardSettings::kSaveTimeoutMs);
    EXPECT_EQ(page->dialogs.size(), c.ok ? 1u : 0u);
    page->deactivate();
  }
  // A page that leaves while its save waits takes the blocking notice with it.
  page->activate();
  reply(kRecGet, words({0, 1, 60, 1}));
  page->clickToSetInfosOfSDCard();
  notices.removed.clear();
  page->deactivate();
  EXPECT_EQ(notices.removed.size(), 1u);
}

}  // namespace
}  // namespace zo::params::testing
