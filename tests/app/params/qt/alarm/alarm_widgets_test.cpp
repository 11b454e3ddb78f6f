// The alarm and SD card pages' widgets, the week editor and the layout-only video and audio pages,
// driven with QTest on the offscreen platform over a hand-moved clock.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "app/params/qt/alarm/AlertSettingsViewController.h"
#include "app/params/qt/alarm/MediaSettingsViewControllers.h"
#include "app/params/qt/alarm/OneWeekRecSelectHalfAnHourView.h"
#include "app/params/qt/alarm/SDCardSettingsViewController.h"
#include "platform/manual_scheduler.h"
#include "tests/app/params/core/alarm/fake_app_camera.h"
#include "tests/app/qt_test_app.h"
#include "tests/app/settings/core/fake_camera.h"

namespace zo::params::testing {
namespace {

using zo::settings::testing::FakeCamera;
using zo::settings::testing::RecordingNotices;

// Runs each page or view synchronously on locals built over the shared scheduler, hub and notices.
// A page is given its camera where it takes one, shown, then activated; replies are published into
// the hub by hand, and the resulting widgets are read back by object name. Time moves only when a
// test calls `scheduler.advance`. As fixture members, the scheduler, hub and notices outlive the
// pages that hold them, which are destroyed when the test body ends.
class AlarmWidgetsTest : public ::testing::Test {
 protected:
  // Qt needs its application object before the first QWidget is constructed, so this comes ahead
  // of every test body.
  void SetUp() override { zo::test::qtTestApp(); }
  template <class T>
  T* child(QWidget* page, const char* name) {
    // The search is recursive and matches both type and object name. The function returns a value,
    // so gtest's fatal ASSERT cannot be used here: a missing widget is recorded by name and null
    // goes back to the caller.
    T* found = page->findChild<T*>(name);
    EXPECT_NE(found, nullptr) << name;
    return found;
  }
  void reply(const std::string& uid, int command, const Bytes& payload, int status = 0) {
    // A negative status is delivered with size -1000 in place of the payload's length.
    const int size = status < 0 ? -1000 : static_cast<int>(payload.size());
    hub.publish(zo::app::ReplyEvent{uid, command, size, status, payload, {}},
                zo::app::CameraEvents::Stage::AfterCamera);
  }

  zo::ManualScheduler scheduler;
  zo::app::CameraEvents hub;
  RecordingNotices notices;
};

// Dragging with the mouse from Monday 08:00 to Wednesday 09:30 inverts those 3 × 4 cells, which
// are then painted in the selected colour; a click toggles its cell only after the flash.
TEST_F(AlarmWidgetsTest, WeekEditorDragsClicksAndPaints) {
  WeekGrid grid;
  OneWeekRecSelectHalfAnHourView view(grid, scheduler);
  view.show();
  // A cell is {day, half hour}: slot 16 starts at 16 × 30 minutes = 08:00 and slot 19 at 09:30.
  const QPoint from = view.cellCentre({1, 16}).toPoint(), to = view.cellCentre({3, 19}).toPoint();
  QTest::mousePress(&view, Qt::LeftButton, {}, from);
  QTest::mouseMove(&view, (from + to) / 2);
  QTest::mouseMove(&view, to);
  // While the button is held the drag exists only as a highlight; the grid is still empty and
  // takes the change on release.
  EXPECT_FALSE(view.highlight().isEmpty());
  EXPECT_EQ(grid.count(), 0);
  QTest::mouseRelease(&view, Qt::LeftButton, {}, to);
  EXPECT_TRUE(view.highlight().isEmpty());
  EXPECT_EQ(grid.count(), 12);
  EXPECT_TRUE(grid.selected({1, 16}) && grid.selected({3, 19}));

  QImage shot = view.grab().toImage();
  // Sampling cell centres keeps clear of the borders. Widget coordinates serve as pixel
  // coordinates, which holds at a device pixel ratio of 1.
  auto colourAt = [&](WeekCell c) { return QColor(shot.pixel(view.cellCentre(c).toPoint())); };
  EXPECT_EQ(colourAt({2, 17}), QColor(75, 200, 50));
  EXPECT_EQ(colourAt({0, 0}), QColor(Qt::white));
  // Slot 20 is the first after the drag's inclusive end at 19, so it must stay white.
  EXPECT_EQ(colourAt({2, 20}), QColor(Qt::white));

  const QPoint cell = view.cellCentre({6, 47}).toPoint();
  QTest::mouseClick(&view, Qt::LeftButton, {}, cell);
  EXPECT_FALSE(grid.selected({6, 47}));
  // The single click is held back for this delay; the check before it shows the cell still
  // unselected.
  scheduler.advance(WeekGesture::kClickDelayMs);
  EXPECT_TRUE(grid.selected({6, 47}));
  // A double click (far from the last click, so that one is not its first half): the first
  // release toggles, the second does nothing.
  const QPoint corner = view.cellCentre({0, 0}).toPoint();
  QTest::mouseClick(&view, Qt::LeftButton, {}, corner);
  QTest::mouseDClick(&view, Qt::LeftButton, {}, corner);
  scheduler.advance(WeekGesture::kClickDelayMs);
  EXPECT_TRUE(grid.selected({0, 0}));
  // 12 dragged cells, plus {6, 47} from the single click and {0, 0} from the double click.
  EXPECT_EQ(grid.count(), 14);
}

TEST_F(AlarmWidgetsTest, AlarmPageShowsRepliesAndFiltersTheVolume) {
  auto camera = std::make_shared<FakeCamera>("CAM-W", 4);
  auto app = FakeAppCamera::make("CAM-W");
  // The lambda hands out the same fake for any camera, so the test can read what the page sent and
  // answer it.
  AlertSettingsViewController page({scheduler, &hub, &notices},
                                   [app](const zo::app::ParamCamera&) { return app; });
  page.resize(800, 700);
  page.setMyCamera(camera);
  page.show();
  page.activate();
  // Activation alone sends the page's seven requests, before any reply has arrived.
  EXPECT_EQ(app->sent().size(), 7u);
  auto* voiceType = child<QComboBox>(&page, "voiceType_PopBtn");
  auto* sound = child<QCheckBox>(&page, "alerrtVoice_Btn");
  EXPECT_FALSE(voiceType->isEnabled());
  EXPECT_FALSE(child<QWidget>(&page, "_setEmailAlert_Btn")->isVisible());
  EXPECT_TRUE(child<QWidget>(&page, "_getAllInfos_btn")->isVisible());
  // The alarm sound cannot be ticked while locked.
  QTest::mouseClick(sound, Qt::LeftButton);
  EXPECT_FALSE(sound->isChecked());

  // The eighth word, 15, becomes the relay's 15秒 and the ninth, 2, becomes preset 02.
  app->answer(hub, 0x5107, words({0, 1, 0, 0, 0, 0, 1, 15, 2, 0}));
  auto* relay = child<QComboBox>(&page, "relayOutput_PopBtn");
  EXPECT_EQ(relay->currentText(), QString::fromUtf8("15秒"));
  EXPECT_EQ(child<QComboBox>(&page, "alarmPresetPosition_PopBtn")->currentText(),
            QString::fromUtf8("预置点 02"));
  EXPECT_TRUE(child<QCheckBox>(&page, "emailSend_Alert_Btn")->isChecked());
  app->answer(hub, 0x5105, words({0, 1, 30, 0}));
  auto* volume = child<QLineEdit>(&page, "voiceRange_TF");
  EXPECT_TRUE(volume->isEnabled());
  EXPECT_EQ(volume->text(), "30");
  // 关闭 disables the field, which keeps its text; the filter keeps three digits.
  QTest::mouseClick(child<QRadioButton>(&page, "off_voiceAlert_Btn"), Qt::LeftButton);
  EXPECT_FALSE(volume->isEnabled());
  EXPECT_TRUE(child<QRadioButton>(&page, "off_voiceAlert_Btn")->isChecked());
  EXPECT_FALSE(child<QRadioButton>(&page, "on_voiceAlert_Btn")->isChecked());
  QTest::mouseClick(child<QRadioButton>(&page, "on_voiceAlert_Btn"), Qt::LeftButton);
  // Emptied first, so the typed keys do not append to the 30 from the reply.
  volume->clear();
  // The letters are refused, 1, 0 and 0 are taken, and the 5 would be a fourth digit. The form
  // must hold the same text as the field.
  QTest::keyClicks(volume, "ab1005");
  EXPECT_EQ(volume->text(), "100");
  EXPECT_EQ(page.form().volume, "100");

  // The operator's pick goes into the linkage set.
  app->clearSent();
  relay->setCurrentIndex(1);
  QTest::mouseClick(child<QPushButton>(&page, "_setAlarmLinkage_Btn"), Qt::LeftButton);
  ASSERT_EQ(app->sent().size(), 1u);
  // Byte offset 28 is the eighth 32-bit word, the place where the reply carried 15; entry 1 of the
  // list stands for 10 seconds.
  EXPECT_EQ(wordAt(app->sent()[0].payload, 28), 10u);
  page.deactivate();
  EXPECT_EQ(page.findChild<QCheckBox*>("alerrtVoice_Btn"), sound);  // gone once the event returns
  // No event loop runs in the test, so the deletions queued by `deactivate` happen only when
  // flushed here.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(page.findChild<QCheckBox*>("alerrtVoice_Btn"), nullptr);
}

TEST_F(AlarmWidgetsTest, SDPageHidesRecordingWhenNotLoggedInAndPaintsTheSchedule) {
  auto camera = std::make_shared<FakeCamera>("CAM-S", 2);
  // No camera source is passed; the replies reach this page through the fixture's `reply`.
  SDCardSettingsViewController page({scheduler, &hub, &notices}, {});
  page.resize(800, 600);
  page.setMyCamera(camera);
  page.show();
  page.activate();
  EXPECT_FALSE(child<QWidget>(&page, "oneWeekSelctView")->isVisible());
  EXPECT_FALSE(child<QWidget>(&page, "_setSDCardInfos_Btn")->isVisible());
  EXPECT_TRUE(child<QWidget>(&page, "_getSDCardInfos_Btn222")->isVisible());
  EXPECT_TRUE(child<QWidget>(&page, "formatSDCard_Btn")->isVisible());
  // Capacities arrive in KB and are shown divided by 1024: 8388608 becomes 8192MB and 1048576
  // becomes 1024MB.
  reply("CAM-S", 0x7112, words({0, 1, 8 * 1024 * 1024, 1024 * 1024}));
  EXPECT_EQ(child<QLabel>(&page, "sdCard_TotalCapacity_Range_Label")->text(), "8192MB");
  EXPECT_EQ(child<QLabel>(&page, "sdCard_UsefulCapacity_Range_Label")->text(), "1024MB");
  page.deactivate();

  camera->state = 4;
  page.activate();
  // Clears out the first visit's widgets, so lookups by name cannot find an old one beside its
  // replacement.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  auto* week = page.weekView();
  ASSERT_NE(week, nullptr);
  EXPECT_TRUE(week->isVisible());
  EXPECT_FALSE(week->isEnabled());  // no schedule read yet
  // 348 bytes: a 4-byte head, seven days of 49 bytes (48 slot letters and a zero), and one last
  // byte. Tuesday's slot 10 is at 4 + 49 × 2 + 10 = 112.
  Bytes schedule(348, 0);
  for (int d = 0; d < 7; ++d)
    for (int s = 0; s < 48; ++s) schedule[4 + 49 * d + s] = (d == 2 && s >= 10 && s < 20) ? 'P' : 'N';
  reply("CAM-S", 0x6107, schedule);
  EXPECT_TRUE(week->isEnabled());
  QImage shot = week->grab().toImage();
  EXPECT_EQ(QColor(shot.pixel(week->cellCentre({2, 10}).toPoint())), QColor(75, 200, 50));
  EXPECT_EQ(QColor(shot.pixel(week->cellCentre({2, 20}).toPoint())), QColor(Qt::white));
  // Clearing repaints the editor at once, with no reply from the camera in between.
  QTest::mouseClick(child<QPushButton>(&page, "_clearAllList_Btn"), Qt::LeftButton);
  shot = week->grab().toImage();
  EXPECT_EQ(QColor(shot.pixel(week->cellCentre({2, 10}).toPoint())), QColor(Qt::white));
  auto* length = child<QLineEdit>(&page, "recordTimeLength_TF");
  // The letter is dropped and the 4 would be a fourth digit, leaving 123.
  QTest::keyClicks(length, "12a34");
  EXPECT_EQ(length->text(), "123");
  page.deactivate();
}

TEST_F(AlarmWidgetsTest, VideoAndAudioPagesAreInertLayouts) {
  VideoSettingsViewController video;
  video.show();
  // The second visit must show the defaults again, although the first leaves an edited bit rate
  // and the other radio button checked.
  for (int visit = 0; visit < 2; ++visit) {
    video.activate();
    auto* bitRate = child<QLineEdit>(&video, "_bitRate_TF");
    EXPECT_EQ(bitRate->text(), "1025");
    EXPECT_EQ(child<QLineEdit>(&video, "_mainFrameInterval_TF")->text(), "25");
    EXPECT_EQ(child<QComboBox>(&video, "_frameRate_PopBtn")->count(), 12);
    auto* fix = child<QRadioButton>(&video, "_fixFrameRate_Btn");
    auto* variable = child<QRadioButton>(&video, "_variableFrameRate_Btn");
    EXPECT_TRUE(fix->isChecked());
    QTest::mouseClick(fix, Qt::LeftButton);  // the one already on stays on
    EXPECT_TRUE(fix->isChecked());
    QTest::mouseClick(variable, Qt::LeftButton);
    EXPECT_FALSE(fix->isChecked());
    EXPECT_TRUE(variable->isChecked());
    // The keys land after the existing 1025, giving nine digits.
    QTest::keyClicks(bitRate, "99999");  // no limit on the video page
    EXPECT_EQ(bitRate->text(), "102599999");
    for (auto* b : video.findChildren<QPushButton*>()) QTest::mouseClick(b, Qt::LeftButton);
    EXPECT_EQ(bitRate->text(), "102599999");
    video.deactivate();
    // Without this flush the next visit's lookup by name could return the old, edited field.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  AudioSettingsViewController audio;
  audio.show();
  audio.activate();
  auto* in = child<QLineEdit>(&audio, "_inputVolume_TF");
  auto* out = child<QLineEdit>(&audio, "_outputVolume_TF");
  // This field limits length only: letters are accepted, and the fourth character is refused.
  QTest::keyClicks(in, "abcd");
  EXPECT_EQ(in->text(), "abc");
  EXPECT_EQ(out->text(), "");
  in->clear();
  // `insert` bypasses key events, so this shows the limit also holds for text arriving whole. It
  // counts characters, not bytes: the first three of four remain.
  in->insert(QString::fromUtf8("音量大小"));  // a paste
  EXPECT_EQ(in->text(), QString::fromUtf8("音量大"));
  QTest::keyClicks(out, "99");
  EXPECT_EQ(out->text(), "99");
  for (auto* b : audio.findChildren<QPushButton*>()) QTest::mouseClick(b, Qt::LeftButton);
  EXPECT_EQ(in->text(), QString::fromUtf8("音量大"));
  EXPECT_TRUE(child<QRadioButton>(&audio, "_on_CollectAudio_Btn")->isChecked());
}

}  // namespace
}  // namespace zo::params::testing
