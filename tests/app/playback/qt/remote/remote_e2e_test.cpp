// The remote page end to end: the real client under zo-drive on the X display, in the test's own
// network namespace, against a simulated camera whose SD card holds three solid-colour recordings
// of one fixed day (one an alarm recording), on the new and the old command set (the camera's log
// shows that set's list, play and seek commands and none of the other's). The search bar is
// set to that day, so the run does not depend on the date it runs on. The search lists three rows
// and the alarm search one; a double click shows the recording's colour at the pane's centre and
// the read-out advances; the end marker returns the read-out to zero; pause holds the minute-long
// recording (the camera counts the pause and the resume); a snapshot is JPEG in the folder of the
// search bar's day; a download is byte for byte what `zo-cli download --raw` gets, with one row in
// tab_LocalVideos, also when the same recording is downloaded again; a normal recording's download
// gets a row of its own (record type 2) and a file ffprobe reads as that recording. Leaving the
// page hands the camera back to the live view (the camera is asked for live video a second
// time), also when, as the old-command-set camera does, the camera is slow to its first live
// picture and the search takes it before the live view has shown it; local playback lists both
// downloads with "[D]" and plays the alarm recording's to its end. A camera that drops its session
// mid-download leaves the dialog showing the failure, no part file and no row.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/app/playback/core/remote/sd_card_util.h"
#include "tests/sdk/camera/e2e_util.h"
#include "zo_test_paths.h"

namespace {

using namespace e2e;
namespace fs = std::filesystem;

constexpr const char* kUid = "SIMR-000001-ABCDE";
// A pause (or resume) request as the camera logs it once it has answered it.
constexpr const char* kPauseRequest = " status 0 payload 00 00 00 00 03 00 ";
// The day of the SD card's recordings, as the search bar's field takes it and as files name it.
constexpr const char* kDayField = "2026-05-03";
constexpr const char* kDay = "20260503";

// The camera's model profile, and whether its SD card answers only the older recording commands
// (list 0x2001, play 0x2003, seek 0x4125) instead of the newer ones (0x4159, 0x4180, 0x4181),
// and how long after the live-start reply its first live picture comes.
struct Profile {
  const char* name;
  bool oldSdCommands;
  int liveFirstMs;
};

struct SdCommands {
  const char *list, *play, *seek;
};
constexpr SdCommands kNewSdCommands{"cmd 0x4159 ", "cmd 0x4180 ", "cmd 0x4181 "};
constexpr SdCommands kOldSdCommands{"cmd 0x2001 ", "cmd 0x2003 ", "cmd 0x4125 "};

size_t countOf(const std::string& text, const std::string& needle) {
  size_t n = 0;
  for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
  return n;
}

class RemoteE2E : public ::testing::TestWithParam<Profile> {
 protected:
  void SetUp() override {
    if (env("DISPLAY").empty()) GTEST_SKIP() << "no display: X window tests skipped";
    if (access(ZO_DRIVE_BIN, X_OK) != 0 || access(env("ZO_SIM_BIN").c_str(), X_OK) != 0)
      GTEST_SKIP() << "zo-drive / zo-sim not built";
    // A home per test and command set: each run's shots stay for a look afterwards.
    const std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    home = env("ZO_HOME") + "/" + test.substr(0, test.find('/')) + "-" + GetParam().name;
    fs::remove_all(home);
    fs::create_directories(home + "/sd");
    day = kDay;
    ASSERT_TRUE(zo::remote::test::writeSdCard(home + "/sd", day, 60));
  }
  int drive(const std::string& script, const std::string& cameraOptions = {}) {
    std::ofstream(home + "/script.txt") << script;
    Child rig({ZO_SOURCE_DIR "/scripts/sim-rig", "--build", ZO_BINARY_DIR, "--home", home, "--size", "160x96",
               "--profile", GetParam().name, "--cam", "--log-commands " + sdOptions() + " " + cameraOptions,
               "--", ZO_DRIVE_BIN, home + "/script.txt"},
              home + "/rig.log", {{"QT_QPA_PLATFORM", "xcb"}, {"ALSOFT_DRIVERS", "null"}});
    return rig.wait();
  }
  // Up to the remote page with the search bar on the recordings' day.
  static std::string toRemotePage() {
    return "wait-for liveShowVC visible 10\n"
           "wait-state " +
           std::string(kUid) +
           " 4 30\n"
           "page remote\n"
           "wait-for UserLoginWindowController visible 10\n"
           "login admin \"\"\n"
           "wait-for onlinePlayVC visible 10\n"
           "set-date remoteDay " +
           std::string(kDayField) + "\n";
  }
  std::string sdOptions() const {
    return "--sd " + shellWord(home + "/sd") + (GetParam().oldSdCommands ? " --sd-old" : "");
  }
  std::string cameraLog() const { return home + "/rig/" + kUid + ".log"; }
  QJsonObject doc(const std::string& name) {
    return QJsonDocument::fromJson(QByteArray::fromStdString(slurp(home + "/" + name + ".json"))).object();
  }
  QJsonObject remote(const std::string& name) { return doc(name)["pages"].toObject()["remote"].toObject(); }
  // The colour at the centre of the video pane in the shot's picture.
  QColor paneCentre(const std::string& name, const QString& pane = "remotePane") {
    QImage image(QString::fromStdString(home + "/" + name));
    for (const auto& v : doc(name)["widgets"].toArray()) {
      QJsonObject w = v.toObject();
      if (w["objectName"].toString() != pane) continue;
      QJsonObject g = w["geometry"].toObject();
      return image.pixelColor(g["x"].toInt() + g["width"].toInt() / 2,
                              g["y"].toInt() + g["height"].toInt() / 2);
    }
    return {};
  }
  std::string sql(const std::string& q) {
    return testfiles::shell("sqlite3 '" + home + "/Library/mirvane.sqlite' \"" + q + "\"");
  }
  std::string row(const char* type, const char* start, const char* end) {
    return std::string(type) + day + "_" + start + "_" + end;
  }

  std::string home, day;
};

TEST_P(RemoteE2E, ListPlayPauseSnapshotAndDownload) {
  const std::string blue = row("AL", "100400", "100403"), alarm = row("A", "100200", "100203");
  const std::string red = row("AL", "100000", "100100");
  auto s = [&](const std::string& name) { return "shot " + driveWord(home + "/" + name) + "\n"; };
  const std::string downloadedRow = "[D]A" + day + "_100200_100203.h264";
  const std::string normalRow = "[D]P" + day + "_100400_100403.h264";
  // The selected row downloaded through the dialog, which closes itself once the file is in place.
  const std::string download =
      "click remoteDownload\n"
      "wait-for DownloadWindowController visible 10\n"
      "click downloadStartBtn\n"
      "wait-for isDownloading_Label text=录制文件下载完成! 30\n"
      "wait-for DownloadWindowController hidden 10\n";
  // Shots while the download plays: the pane shows before its first picture is drawn.
  constexpr int kLocalShots = 8;
  std::string localShots;
  for (int k = 0; k < kLocalShots; ++k)
    localShots += "shot " + driveWord(home + "/local-playing" + std::to_string(k)) + "\n";
  std::string script = toRemotePage() +
                       "choose remoteType 报警录像\n"
                       "click remoteSearch\n"
                       "wait-for remoteSearch enabled 20\n" +
                       s("alarm") +
                       "choose remoteType 全部录像\n"
                       "click remoteSearch\n"
                       "wait-for remoteSearch enabled 20\n" +
                       s("listed") +
                       // The three-second recording played to its end. Only its picture, shown
                       // for the whole play, is waited for: on a loaded machine the GUI thread can
                       // be held two seconds at a time, and a shot a second in found it ended.
                       "double-click-row remoteList " + blue +
                       "\n"
                       "wait-for remotePicture visible 20\n"
                       "wait-for remoteTime text=00:00:00/00:00:00 20\n" +
                       s("ended") +
                       // The minute-long recording, photographed and paused a second in: the
                       // three-second one could reach its end before the clicks on a slow machine,
                       // and a click on an ended recording photographs and pauses nothing. The
                       // shots wait for the camera to have the pause; the time between them is the
                       // span the held read-out is watched over, the first also letting through the
                       // pictures the camera sent before it paused.
                       "double-click-row remoteList " + red +
                       "\n"
                       "wait-for remoteTime text>=00:00:01/00:01:00 20\n" +
                       s("playing") +
                       "click remotePhoto\n"
                       "click remotePauseOrPlay\n"
                       "wait-file " +
                       driveWord(cameraLog()) + " \"" + kPauseRequest +
                       "\" 1 20\n"
                       "wait 1500\n" +
                       s("paused1") + "wait 1500\n" + s("paused2") +
                       "click remotePauseOrPlay\n"
                       "wait-file " +
                       driveWord(cameraLog()) + " \"" + kPauseRequest +
                       "\" 2 20\n"
                       // Sought to its half: without the seek the read-out would need half a
                       // minute to get there.
                       "slide remoteProgress 50%\n"
                       "wait-for remoteTime text>=00:00:31/00:01:00 20\n" +
                       s("sought") +
                       "click remoteStop\n"
                       "wait-for remoteTime text=00:00:00/00:00:00 20\n"
                       "row remoteList " +
                       alarm + "\n" + download + s("downloaded") + download +
                       // A normal recording's download, stored with its own record type.
                       "row remoteList " + blue + "\n" + download + s("downloaded-normal") +
                       // Back to the live view: the camera the search took is asked for live video again.
                       "page live\n"
                       "wait-for liveShowVC visible 10\n"
                       "wait-file " +
                       driveWord(cameraLog()) +
                       " \"cmd 0x1001 \" 2 30\n"
                       // Local playback lists the download and plays it to its end.
                       "page local\n"
                       "wait-for localPlayVC visible 10\n"
                       "set-date localSearchDay " +
                       std::string(kDayField) +
                       "\n"
                       "click localSearchSearch\n"
                       "wait-for localSearchSearch enabled 20\n" +
                       s("local-listed") +
                       "click localPane0\n"
                       "double-click-row localVideoList " +
                       downloadedRow +
                       "\n"
                       "wait-for localPaneVideo0 visible 30\n" +
                       localShots + "wait-for localPaneVideo0 hidden 30\n" + s("local-ended") + "quit\n";
  ASSERT_EQ(drive(script, "--live-first-ms " + std::to_string(GetParam().liveFirstMs)), 0)
      << slurp(home + "/rig.log");

  auto rows = [](const QJsonObject& page) {
    std::vector<std::string> out;
    for (const auto& r : page["rows"].toArray()) out.push_back(r.toString().toStdString());
    return out;
  };
  EXPECT_EQ(rows(remote("alarm")), std::vector<std::string>{alarm});
  EXPECT_EQ(rows(remote("listed")), (std::vector<std::string>{red, alarm, blue}));

  // The minute-long recording's colour at the pane's centre, the read-out moving.
  QJsonObject playing = remote("playing");
  EXPECT_EQ(playing["playing"].toString().toStdString(), day + "_100000_100100");
  EXPECT_GT(playing["drawnFrames"].toInt(), 0);
  const QColor centre = paneCentre("playing");
  fs::copy_file(home + "/playing",
                std::string(ZO_BINARY_DIR) + "/remote_e2e_" + GetParam().name + "_playing.png",
                fs::copy_options::overwrite_existing);
  EXPECT_GT(centre.red(), 200) << centre.name().toStdString();
  EXPECT_LT(centre.green(), 40) << centre.name().toStdString();
  EXPECT_LT(centre.blue(), 40) << centre.name().toStdString();

  // Paused: the read-out and the progress hold, and the camera saw the pause.
  QJsonObject p1 = remote("paused1"), p2 = remote("paused2");
  EXPECT_TRUE(p1["paused"].toBool());
  EXPECT_EQ(p1["readout"].toString(), p2["readout"].toString());
  EXPECT_EQ(p1["progress"].toDouble(), p2["progress"].toDouble());
  const std::string camLog = slurp(home + "/rig/" + kUid + ".log");
  EXPECT_GE(countOf(camLog, kPauseRequest), 2u) << "pause and resume";
  // The recordings were listed, played and sought with the camera's own command set only.
  const SdCommands& used = GetParam().oldSdCommands ? kOldSdCommands : kNewSdCommands;
  const SdCommands& unused = GetParam().oldSdCommands ? kNewSdCommands : kOldSdCommands;
  EXPECT_EQ(countOf(camLog, used.list), 2u) << "two searches";
  EXPECT_GE(countOf(camLog, used.play), 2u) << "two recordings played";
  EXPECT_GE(countOf(camLog, used.seek), 1u) << "a seek to the half";
  for (const char* command : {unused.list, unused.play, unused.seek})
    EXPECT_EQ(countOf(camLog, command), 0u) << command;
  EXPECT_EQ(remote("ended")["readout"].toString(), "00:00:00/00:00:00");
  // Sought to the half: the progress bar moved with the read-out.
  const QJsonObject sought = remote("sought");
  EXPECT_EQ(sought["playing"].toString().toStdString(), day + "_100000_100100");
  EXPECT_NEAR(sought["progress"].toDouble(), 52, 4);
  EXPECT_FALSE(remote("ended")["pictureVisible"].toBool());

  // The snapshot: JPEG data under the search bar's day.
  const std::string snapshot = p1["snapshot"].toString().toStdString();
  EXPECT_NE(snapshot.find("/Pictures/Mirvane/Folder_TakePhoto_OnlineVideo/" + std::string(kUid) + "/" + day +
                          "/PIC_"),
            std::string::npos)
      << snapshot;
  EXPECT_NE(testfiles::shell("file -b '" + snapshot + "'").find("JPEG image data"), std::string::npos);

  // The downloads: the raw stream as zo-cli gets it, one row a recording however often it is
  // downloaded; the alarm recording's row has record type 1, the normal one's 2.
  const std::string folder = home + "/Movies/Mirvane/Folder_Download_OnlineVideo/" + kUid + "/" + day + "/";
  const std::string file = folder + day + "_100200.h264", normal = folder + day + "_100400.h264";
  EXPECT_EQ(remote("downloaded")["download"].toObject()["path"].toString().toStdString(), file);
  EXPECT_EQ(remote("downloaded-normal")["download"].toObject()["path"].toString().toStdString(), normal);
  std::vector<std::string> files;
  for (const auto& e : fs::directory_iterator(folder)) files.push_back(e.path().filename().string());
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{day + "_100200.h264", day + "_100400.h264"}))
      << "no part file is left";
  EXPECT_EQ(sql("SELECT dev_uid, dateTime, startTime, endTime, dateAndStartTime, videoRecordType, videoType, "
                "isDownLoad FROM tab_LocalVideos ORDER BY dateAndStartTime"),
            std::string(kUid) + "|" + day + "|100200|100203|" + day + "100200|1|h264|1\n" + kUid + "|" + day +
                "|100400|100403|" + day + "100400|2|h264|1");
  // The normal recording's file is the SD card's three blue seconds, as ffprobe reads them.
  EXPECT_EQ(testfiles::shell("ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                             "stream=codec_name,width,height,nb_read_frames -of csv=p=0 '" +
                             normal + "'"),
            "h264,160,96,75");
  const std::string reference = home + "/reference.h264";
  Child cli({ZO_SOURCE_DIR "/scripts/sim-rig",
             "--build",
             ZO_BINARY_DIR,
             "--home",
             home + "/cli",
             "--size",
             "160x96",
             "--profile",
             GetParam().name,
             "--cam",
             sdOptions(),
             "--",
             env("ZO_CLI_BIN"),
             "download",
             kUid,
             "admin",
             "123",
             "--file",
             day + "100200",
             "--raw",
             "--out",
             reference},
            home + "/cli.log");
  ASSERT_EQ(cli.wait(), 0) << slurp(home + "/cli.log");
  EXPECT_EQ(testfiles::shell("cmp '" + file + "' '" + reference + "' && echo same"), "same");

  // Handed back: the live start at the beginning and the one after leaving the page.
  EXPECT_EQ(countOf(slurp(cameraLog()), "cmd 0x1001 "), 2u);

  // Local playback: the download's row, its green picture, and the end of the file without a fault.
  std::vector<std::string> localRows;
  for (const auto& r : doc("local-listed")["pages"].toObject()["local"].toObject()["rows"].toArray())
    localRows.push_back(r.toObject()["text"].toString().toStdString());
  EXPECT_EQ(localRows, (std::vector<std::string>{downloadedRow, normalRow}));
  // The first shot with a drawn picture on the screen (a drawn count can run ahead of the display).
  QColor local;
  for (int k = 0; k < kLocalShots && local.value() < 60; ++k) {
    const std::string name = "local-playing" + std::to_string(k);
    if (doc(name)["pages"]
            .toObject()["local"]
            .toObject()["panes"]
            .toArray()[0]
            .toObject()["drawn"]
            .toDouble() > 0)
      local = paneCentre(name, "localPaneVideo0");
  }
  EXPECT_GT(local.green(), 90) << local.name().toStdString();
  EXPECT_LT(local.red(), 40) << local.name().toStdString();
  EXPECT_LT(local.blue(), 40) << local.name().toStdString();
  const QJsonObject ended = doc("local-ended");
  EXPECT_FALSE(
      ended["pages"].toObject()["local"].toObject()["panes"].toArray()[0].toObject()["playing"].toBool());
  for (const auto& n : ended["notices"].toArray())
    EXPECT_EQ(n.toString().indexOf(QString::fromUtf8("文件有故障")), -1) << n.toString().toStdString();
}

// The camera closes the session after a few packets of the download: the dialog shows the drop,
// and neither the part file nor a row is left.
TEST_P(RemoteE2E, ADropMidDownloadShowsTheFailureAndLeavesNothing) {
  const std::string script = toRemotePage() +
                             "click remoteSearch\n"
                             "wait-for remoteSearch enabled 20\n"
                             "row remoteList " +
                             row("A", "100200", "100203") +
                             "\n"
                             "click remoteDownload\n"
                             "wait-for DownloadWindowController visible 10\n"
                             "click downloadStartBtn\n"
                             "wait-for isDownloading_Label text=设备断线，下载失败! 30\n"
                             "shot " +
                             driveWord(home + "/dropped") +
                             "\n"
                             "click downloadCancelBtn\n"
                             "wait-for DownloadWindowController hidden 10\n"
                             "shot " +
                             driveWord(home + "/closed") + "\nquit\n";
  ASSERT_EQ(drive(script, "--download-chunk 200 --download-close-after 5"), 0) << slurp(home + "/rig.log");
  const QJsonObject dropped = remote("dropped")["download"].toObject();
  EXPECT_TRUE(dropped["failed"].toBool());
  EXPECT_FALSE(dropped["done"].toBool());
  EXPECT_EQ(dropped["path"].toString(), "");
  const std::string folder = home + "/Movies/Mirvane/Folder_Download_OnlineVideo/" + kUid + "/" + day;
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(folder)) left.push_back(e.path().filename().string());
  EXPECT_TRUE(left.empty()) << left.front();
  EXPECT_EQ(sql("SELECT count(*) FROM tab_LocalVideos"), "0");
}

// The camera answers the live view's start 3 s late, so the search runs between the start and its
// answer. The page takes the camera when the answer comes: on leaving it hands it back and the
// live pane draws the live clip again (before, it kept the recording's last picture, with no live
// video, and the camera saw no second live start).
TEST_P(RemoteE2E, ALiveStartAnsweredDuringTheSearchIsHandedBackOnLeaving) {
  const std::string script = toRemotePage() +
                             "click remoteSearch\n"
                             "wait-for remoteSearch enabled 20\n"
                             "wait-file " +
                             driveWord(cameraLog()) +
                             " \"cmd 0x1002 \" 1 10\n"
                             "double-click-row remoteList " +
                             row("A", "100200", "100203") +
                             "\n"
                             "wait-more remote/drawnFrames 5 20\n"
                             "page live\n"
                             "wait-for liveShowVC visible 10\n"
                             "wait-more live/panes/0/drawnFrames 10 20\n"
                             "shot " +
                             driveWord(home + "/back-live") + "\nquit\n";
  ASSERT_EQ(drive(script, "--live-reply late:3000"), 0) << slurp(home + "/rig.log");
  const std::string log = slurp(cameraLog());
  EXPECT_EQ(countOf(log, "cmd 0x1001 "), 2u) << "the hand-back starts live video again";
  // The pane shows the live clip (red), not the alarm recording (green).
  const QColor centre = paneCentre("back-live", "livePane0");
  EXPECT_GT(centre.red(), 150) << centre.name().toStdString();
  EXPECT_LT(centre.green(), 100) << centre.name().toStdString();
}

INSTANTIATE_TEST_SUITE_P(CommandSets, RemoteE2E,
                         ::testing::Values(Profile{"new", false, 0}, Profile{"old", true, 1500}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
