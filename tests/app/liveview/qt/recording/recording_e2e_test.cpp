// Live recording end to end: the real client under zo-drive on the X display, in the test's own
// network namespace, with simulated cameras in their panes and 10 s segments. The operator starts
// and stops recordings from the device tree's menu and quits; what is left is checked with
// ffprobe, ffmpeg and the sqlite3 shell: whole segments of the clip's size, one index row per file
// whose start is the name's stamp, and no part file.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/app/liveview/qt/live_e2e_fixture.h"
#include "zo_test_paths.h"

namespace {

using namespace e2e;
using livee2e::uidOf;
namespace fs = std::filesystem;

// The live page's fixture: its own home with a 2 x 2 grid, the database shell and the shot reader.
class RecordingE2E : public livee2e::LiveE2E {
 protected:
  // The rig with `cameras` cameras and zo-drive running `script` against a client whose segments
  // last 10 s; zo-drive's exit code. With `moviesBytes`, the Movies folder is a tmpfs of that size
  // in a mount namespace of the rig's own, copied to "Movies.kept" at the end.
  int drive(const std::string& script, int cameras = 2, int moviesBytes = 0,
            const std::string& cameraOptions = "--log-commands") {
    std::ofstream(home + "/script.txt") << script;
    std::vector<std::string> argv;
    if (moviesBytes > 0)
      argv = {"/usr/bin/unshare",
              "-m",
              "--propagation",
              "private",
              "/bin/sh",
              "-c",
              "mkdir -p \"$ZO_MOVIES\" && mount -t tmpfs -o size=" + std::to_string(moviesBytes) +
                  " tmpfs \"$ZO_MOVIES\" && { \"$0\" \"$@\"; rc=$?; "
                  "cp -a \"$ZO_MOVIES\" \"$ZO_MOVIES.kept\"; exit $rc; }"};
    const std::vector<std::string> rig = {ZO_SOURCE_DIR "/scripts/sim-rig",
                                          "--build",
                                          ZO_BINARY_DIR,
                                          "--home",
                                          home,
                                          "-n",
                                          std::to_string(cameras),
                                          "--size",
                                          "160x96",
                                          "--cam",
                                          cameraOptions,
                                          "--",
                                          ZO_DRIVE_BIN,
                                          home + "/script.txt",
                                          "--record-segment-seconds",
                                          "10"};
    argv.insert(argv.end(), rig.begin(), rig.end());
    Child child(argv, home + "/rig.log", {{"QT_QPA_PLATFORM", "xcb"}, {"ZO_MOVIES", home + "/Movies"}});
    return child.wait();
  }
  // Every file below the camera's recordings folder, part files included, sorted.
  std::vector<fs::path> filesOf(const std::string& uid, const std::string& movies = "Movies") {
    std::vector<fs::path> out;
    const fs::path root = home + "/" + movies + "/Mirvane/Folder_RecordVideo_LiveShow/" + uid;
    std::error_code ec;
    for (const auto& f : fs::recursive_directory_iterator(root, ec))
      if (f.is_regular_file()) out.push_back(f.path());
    std::sort(out.begin(), out.end());
    return out;
  }
  // The start of every script: the cameras online in their panes, the operator logged in.
  static std::string online(int cameras) {
    std::string script = "wait-for liveShowVC visible 10\n";
    for (int i = 1; i <= cameras; ++i) script += "wait-state " + uidOf(i) + " 4 30\n";
    for (int i = 0; i < cameras; ++i)
      script += "wait-for livePaneLabel" + std::to_string(i) + " text=" + uidOf(i + 1) + " 30\n";
    script += "page local\nwait-for UserLoginWindowController visible 10\nlogin admin \"\"\n";
    return script + "wait-for localPlayVC visible 10\npage live\nwait-for liveShowVC visible 10\n";
  }
  // Kills the rig's camera `n` (1: the first) at once; its command line, to start it again (empty
  // when it could not be found or killed).
  std::vector<std::string> killCamera(int n) {
    // The rig's processes in start order: the server, then the cameras.
    std::istringstream pids(slurp(home + "/rig/pids"));
    std::string pid;
    for (int k = 0; k <= n; ++k) pids >> pid;
    const std::string cmdline = slurp("/proc/" + pid + "/cmdline");
    std::vector<std::string> argv;
    for (size_t at = 0; at < cmdline.size();) {
      const size_t end = cmdline.find('\0', at);
      argv.push_back(cmdline.substr(at, end - at));
      at = end == std::string::npos ? cmdline.size() : end + 1;
    }
    if (argv.empty() || ::kill(std::atoi(pid.c_str()), SIGKILL) != 0) return {};
    return argv;
  }
  // The tree menu's `item` on the device row of `uid`.
  static std::string menuStep(const std::string& uid, const std::string& item) {
    return "row liveDeviceTree " + uid + "\nright-click liveDeviceTree\nmenu " + item + "\n";
  }
  // Each file of `uid` is a whole h264 segment of the clip's size in the day folder of its name,
  // with one index row whose start is its name's stamp; there is no part file and no other row.
  void checkSegments(const std::string& uid, const std::vector<fs::path>& files,
                     const std::vector<std::string>& sizes = {"160,96"}) {
    EXPECT_EQ(sql("select count(*) from tab_LocalVideos where dev_uid='" + uid + "'"),
              std::to_string(files.size()));
    for (const auto& f : files) {
      const std::string name = f.filename().string();
      SCOPED_TRACE(name);
      ASSERT_NE(name.front(), '.');  // no part file
      ASSERT_EQ(name.size(), std::string("20260301_100000.mp4").size());
      EXPECT_EQ(f.parent_path().filename().string(), name.substr(0, 8));
      const std::string probe = testfiles::shell(
          "ffprobe -v error -select_streams v -show_entries stream=codec_name,width,height "
          "-of csv=p=0 '" +
          f.string() + "'");
      EXPECT_EQ(probe.substr(0, 5), "h264,");
      EXPECT_NE(std::find(sizes.begin(), sizes.end(), probe.substr(std::min<size_t>(5, probe.size()))),
                sizes.end())
          << probe;
      EXPECT_EQ(testfiles::shell("ffprobe -v error -select_streams a -show_entries stream=codec_name -of "
                                 "csv=p=0 '" +
                                 f.string() + "'"),
                "aac");  // the rig's cameras send sound
      EXPECT_EQ(testfiles::shell("ffmpeg -v error -i '" + f.string() + "' -f null - 2>&1"), "");
      const std::string stamp = name.substr(0, 8) + name.substr(9, 6);
      EXPECT_EQ(sql("select count(*) from tab_LocalVideos where dev_uid='" + uid +
                    "' and dateAndStartTime='" + stamp + "' and videoType='mp4' and isDownLoad=0"),
                "1");
    }
  }
};

// The first camera records from the tree menu, the second from the control bar (its pane selected).
TEST_F(RecordingE2E, TwentyFiveSecondsFromTheTreeMenuAndTheBarGiveThreeSegmentsPerCamera) {
  std::string script = online(2);
  script += menuStep(uidOf(1), "开始设备手动录像");
  script += "click livePane1\nclick liveBarRecord\n";
  // The recording's own length: 25 s of video.
  script += "wait 25000\n";
  // Snapshots of the pictures on show: the bar's of the selected pane 1, then the pane menu's of
  // pane 0 (a right click selects it).
  // Each is written on its camera's queue: the shot waits for its answer.
  script += "click liveBarSnapshot\nwait-count live/recording/snapshots 1 10\nshot " +
            driveWord(home + "/snap2") + "\n";
  script += "right-click livePane0\nmenu 抓拍\nwait-count live/recording/snapshots 2 10\nshot " +
            driveWord(home + "/snap1") + "\n";
  for (int i = 1; i <= 2; ++i) script += menuStep(uidOf(i), "停止设备手动录像");
  // The quit waits for the saves.
  script += "quit\n";
  ASSERT_EQ(drive(script), 0) << slurp(home + "/rig.log");
  for (int i = 1; i <= 2; ++i) {
    const std::string uid = uidOf(i);
    SCOPED_TRACE(uid);
    const auto files = filesOf(uid);
    // Segments of 10, 10 and about 5 s; a loaded machine may reach the stop past 30 s.
    EXPECT_GE(files.size(), 3u);
    EXPECT_LE(files.size(), 4u);
    checkSegments(uid, files);
    // Its snapshot: a JPEG of the clip's size under Pictures, the display name, the snapshot
    // folder, the UID and the day, named in the shot taken right after it.
    const QJsonObject shotJson = shot(i == 1 ? "snap1" : "snap2");
    const std::string snap = shotJson["recording"].toObject()["lastSnapshot"].toString().toStdString();
    const fs::path path(snap);
    ASSERT_EQ(path.parent_path().parent_path().string(),
              home + "/Pictures/Mirvane/Folder_TakePhoto_LiveShow/" + uid);
    const std::string name = path.filename().string();
    ASSERT_EQ(name.substr(0, 7), "SnapAt_");
    EXPECT_EQ(path.parent_path().filename().string(), name.substr(7, 8));
    EXPECT_EQ(name.substr(name.size() - 4), ".png");
    EXPECT_EQ(testfiles::shell("head -c 3 '" + snap + "' | od -An -tx1 | tr -d ' \\n'"), "ffd8ff");
    EXPECT_EQ(testfiles::shell(
                  "ffprobe -v error -select_streams v -show_entries stream=width,height -of csv=p=0 '" +
                  snap + "'"),
              "160,96");
  }
}

// The recordings folder fills up in the second segment (a 2 MiB tmpfs; the camera sends noise at
// about 1 Mbit/s, so a 10 s segment takes about 1.4 MB): the recording stops with the notice
// naming the camera and the record icon goes off; the first segment and its row stay. What the
// failed one wrote stays too: finished and indexed at once where its index still fits, else left
// unfinished with its journal, and then finished and indexed at the next start, with room.
TEST_F(RecordingE2E, AFullDiskStopsTheRecordingWithItsNoticeAndKeepsWhatWasWritten) {
  if (::getuid() != 0) GTEST_SKIP() << "a tmpfs needs root";
  const std::string uid = uidOf(1);
  const std::string noise = home + "/noise.h264";
  if (std::system(
          ("ffmpeg -v error -y -f lavfi -i \"nullsrc=s=160x96:r=25,geq=lum='random(1)*255':cb=128:cr=128\" "
           "-t 4 -c:v libx264 -g 25 -bf 0 -b:v 1M -maxrate 1M -bufsize 1M -pix_fmt yuv420p "
           "-bsf:v h264_mp4toannexb -f h264 '" +
           noise + "'")
              .c_str()) != 0)
    GTEST_SKIP() << "ffmpeg with an H.264 encoder is needed";
  std::string script = online(1);
  script += menuStep(uid, "开始设备手动录像");
  script += "wait-for NoticeLabel text=录像失败：" + uid + " 60\n";
  script += "shot " + driveWord(home + "/failed") + "\n";
  script += "quit\n";
  ASSERT_EQ(drive(script, 1, 2 * 1024 * 1024, "--log-commands --live " + shellWord(noise)), 0)
      << slurp(home + "/rig.log");
  // The shot's live section: the camera no longer records and its pane shows the icon off.
  const std::string shot = slurp(home + "/failed.json");
  EXPECT_NE(shot.find("\"recording\": false"), std::string::npos);
  EXPECT_EQ(shot.find("videoRec_sel"), std::string::npos);
  const auto kept = filesOf(uid, "Movies.kept");
  const bool finishedAtOnce = kept.size() == 2;
  const std::string said = finishedAtOnce
                               ? "recording: what the failed recording wrote was finished and indexed: "
                               : "recording: what the failed recording wrote is kept to be finished "
                                 "at the next start (it cannot be written): ";
  EXPECT_NE(slurp(home + "/rig.log").find(said), std::string::npos) << said;
  if (!finishedAtOnce) {
    ASSERT_EQ(kept.size(), 3u);
    EXPECT_EQ(kept[0].filename().string().front(), '.');
    EXPECT_EQ(kept[1].string(), kept[0].string() + ".journal");
    EXPECT_EQ(sql("select count(*) from tab_LocalVideos where dev_uid='" + uid + "'"), "1");
  }
  // The next start, with room.
  fs::remove_all(home + "/Movies");
  fs::rename(home + "/Movies.kept", home + "/Movies");
  ASSERT_EQ(drive(online(1) + "quit\n", 1), 0) << slurp(home + "/rig.log");
  const auto files = filesOf(uid);
  ASSERT_EQ(files.size(), 2u) << (finishedAtOnce ? "finished at once" : "finished at the next start");
  checkSegments(uid, files);
}

// One recording from the control bar through a quality switch and a killed camera: the switch
// saves the segment and the recording goes on at the other stream's size; the killed camera's
// segment is kept whole and indexed, and once the camera is back it records again by itself. Each
// file is a playable segment with its row; no part file is left.
TEST_F(RecordingE2E, AQualitySwitchAndAKilledCameraLoseNothingAndTheRecordingGoesOn) {
  const std::string uid = uidOf(1);
  const std::string sub = home + "/sub.h264";
  if (!testfiles::makeH264Clip(sub, 4, "80x48")) GTEST_SKIP() << "ffmpeg with an H.264 encoder is needed";
  std::string script = online(1);
  script += "click liveBarRecord\nwait 4000\n";
  script += menuStep(uid, "画质:流畅");
  // Recording on the other stream, then the camera dies.
  script += "wait 8000\nshot " + driveWord(home + "/switched") + "\n";
  script += "wait-for livePaneNotice visible 90\nshot " + driveWord(home + "/down") + "\n";
  script += "wait-state " + uid + " 4 120\nwait-for livePaneNotice hidden 60\n";
  script += "wait 5000\nshot " + driveWord(home + "/back") + "\n";
  script += "click liveBarRecord\nquit\n";
  std::unique_ptr<Child> again;
  std::thread killer([&] {
    if (!waitForText(home + "/switched.json", "{", std::chrono::seconds(120))) return;
    const std::vector<std::string> argv = killCamera(1);
    if (argv.empty()) return;
    if (!waitForText(home + "/down.json", "{", std::chrono::seconds(150))) return;
    again = std::make_unique<Child>(argv, home + "/restarted.log");
  });
  const int code = drive(script, 1, 0, "--log-commands --sub " + shellWord(sub) + " --sub-size 80x48");
  killer.join();
  ASSERT_EQ(code, 0) << slurp(home + "/rig.log");
  ASSERT_TRUE(again) << "the camera was not started again";
  EXPECT_TRUE(
      shot("back")["recording"].toObject()[QString::fromStdString(uid)].toObject()["recording"].toBool());
  const auto files = filesOf(uid);
  // Before the switch, on the other stream until the camera died, and after it came back.
  EXPECT_GE(files.size(), 3u);
  checkSegments(uid, files, {"160,96", "80,48"});
  // The switch goes to the other stream and the camera keeps it when it comes back.
  auto widthOf = [](const fs::path& f) {
    return testfiles::shell("ffprobe -v error -select_streams v -show_entries stream=width -of csv=p=0 '" +
                            f.string() + "'");
  };
  ASSERT_GE(files.size(), 3u);
  EXPECT_EQ(widthOf(files[0]), "160") << "high definition is the main stream";
  EXPECT_EQ(widthOf(files[1]), "80") << "流畅 is the sub stream";
  EXPECT_EQ(widthOf(files.back()), "80");
}

// A recording whose camera dies while another page is shown loses nothing: the segment is saved
// and indexed (at the latest by the quit from that page, which waits for the save) and no part
// file is left.
TEST_F(RecordingE2E, ACameraDyingWhileAnotherPageIsShownLosesNothing) {
  const std::string uid = uidOf(1);
  std::string script = online(1);
  script += "click liveBarRecord\nwait 4000\npage local\nwait-for localPlayVC visible 10\n";
  script += "shot " + driveWord(home + "/away") + "\nwait-state " + uid + " !4 120\nquit\n";
  bool killed = false;
  std::thread killer([&] {
    if (waitForText(home + "/away.json", "{", std::chrono::seconds(120))) killed = !killCamera(1).empty();
  });
  const int code = drive(script, 1);
  killer.join();
  ASSERT_EQ(code, 0) << slurp(home + "/rig.log");
  ASSERT_TRUE(killed);
  EXPECT_TRUE(
      shot("away")["recording"].toObject()[QString::fromStdString(uid)].toObject()["recording"].toBool());
  const auto files = filesOf(uid);
  EXPECT_EQ(files.size(), 1u);
  checkSegments(uid, files);
}

// The client killed while it records (SIGKILL: as a crash or a power loss, nothing of it runs
// after): it leaves the segment's part file and journal and no row; at its next start the segment
// is finished from the journal, put in place under its name and indexed, a playable file of about
// the seconds recorded before the kill.
TEST_F(RecordingE2E, AClientKilledWhileItRecordsKeepsItsSegmentAtTheNextStart) {
  const std::string uid = uidOf(1);
  std::string script = online(1);
  script +=
      "click liveBarRecord\nwait 6000\nshot " + driveWord(home + "/recording") + "\nwait 120000\nquit\n";
  bool killed = false;
  std::thread killer([&] {
    if (!waitForText(home + "/recording.json", "{", std::chrono::seconds(120))) return;
    // The client is the process running zo-drive on this test's script (the rig's own command
    // line names the script too, after other words).
    for (const auto& p : fs::directory_iterator("/proc")) {
      const std::string cmdline = slurp(p.path().string() + "/cmdline");
      if (cmdline.rfind(std::string(ZO_DRIVE_BIN) + '\0' + home + "/script.txt" + '\0', 0) == 0)
        killed = ::kill(std::atoi(p.path().filename().c_str()), SIGKILL) == 0;
    }
  });
  drive(script, 1);
  killer.join();
  ASSERT_TRUE(killed) << slurp(home + "/rig.log");
  const auto left = filesOf(uid);
  ASSERT_EQ(left.size(), 2u);
  EXPECT_EQ(left[0].filename().string().front(), '.');
  EXPECT_EQ(left[1].string(), left[0].string() + ".journal");
  EXPECT_EQ(sql("select count(*) from tab_LocalVideos where dev_uid='" + uid + "'"), "0");

  ASSERT_EQ(drive(online(1) + "quit\n", 1), 0) << slurp(home + "/rig.log");
  const auto files = filesOf(uid);
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].parent_path(), left[0].parent_path());
  EXPECT_EQ("." + files[0].filename().string() + ".part", left[0].filename().string());
  checkSegments(uid, files);
  const double seconds = std::atof(
      testfiles::shell("ffprobe -v error -select_streams v -show_entries stream=duration -of csv=p=0 '" +
                       files[0].string() + "'")
          .c_str());
  // Six seconds of recording less its start (the first key frame), on a loaded machine too.
  EXPECT_GE(seconds, 2.0);
  EXPECT_LE(seconds, 30.0);
}

// A remote search takes the camera of a running recording: the search ends the recording through
// the one save routine before it stops the live video, and the segment is saved once (the stop-live
// reply and the hand back to the live view save nothing more). Back in the live view the recording
// goes on in a segment of its own, which the quit saves.
TEST_F(RecordingE2E, ARemoteSearchSavesTheRecordingsSegmentOnceAndItGoesOnAfter) {
  const std::string uid = uidOf(1);
  std::string script = online(1);
  script += "click liveBarRecord\nwait 4000\n";
  script += "page remote\nwait-for onlinePlayVC visible 10\nclick remoteSearch\n";
  script += "wait-for remoteSearch enabled 30\nshot " + driveWord(home + "/searched") + "\n";
  script += "page live\nwait-for liveShowVC visible 10\nwait-file " +
            driveWord(home + "/rig/" + uid + ".log") + " \"cmd 0x1001 \" 2 30\n";
  script += "wait 4000\nshot " + driveWord(home + "/back") + "\nquit\n";
  ASSERT_EQ(drive(script, 1), 0) << slurp(home + "/rig.log");
  auto recording = [&](const char* name) {
    return shot(name)["recording"].toObject()[QString::fromStdString(uid)].toObject()["recording"].toBool();
  };
  EXPECT_FALSE(recording("searched"));
  EXPECT_TRUE(recording("back"));
  const auto files = filesOf(uid);
  EXPECT_EQ(files.size(), 2u);
  checkSegments(uid, files);
}

// The payloads of `command` ("0x8101") in a camera's command log, each with its time in ms.
std::vector<std::pair<long long, std::string>> payloadsOf(const std::string& log,
                                                          const std::string& command) {
  std::vector<std::pair<long long, std::string>> out;
  std::istringstream lines(log);
  for (std::string line; std::getline(lines, line);) {
    if (line.find(" cmd " + command + " ") == std::string::npos) continue;
    const auto at = line.find(" payload ");
    if (at == std::string::npos) continue;
    // The log writes bytes as "0B 00 …": compared here as plain lower-case hex.
    std::string hex;
    for (char ch : line.substr(at + 9))
      if (std::isxdigit(static_cast<unsigned char>(ch)))
        hex += char(std::tolower(static_cast<unsigned char>(ch)));
    out.push_back({std::atoll(line.c_str()), hex});
  }
  return out;
}

// The PTZ side panel under the tree, pressed as a person would: pad 8 sends its two moves at the
// older chip family's speed 25 and no stop; function 0 sends focus (11, 0) (its stop follows 0.15
// s later); "删除" sends nothing before a preset row is selected, then deletes the row's preset.
TEST_F(RecordingE2E, ThePtzSidePanelSendsItsMovesAndPresetsToTheSelectedCamera) {
  const std::string uid = uidOf(1);
  std::string script = online(1);
  script += "click ptzPadMode\nclick ptzPad8\nclick ptzFunction0\nwait-for ptzPadPage visible 30\n";
  script += "click ptzPresetMode\nclick ptzPresetDelete\nrow ptzPresetList 004\nclick ptzPresetDelete\n";
  script += "shot " + driveWord(home + "/ptz") + "\nquit\n";
  ASSERT_EQ(drive(script, 1), 0) << slurp(home + "/rig.log");
  const std::string log = slurp(home + "/rig/" + uid + ".log");
  const auto moves = payloadsOf(log, "0x8101");
  // The focus stop goes 0.15 s after the press, to the camera that moved; the quit right after
  // it waits until it has been handed to the session, and the disconnect until it went out.
  ASSERT_EQ(moves.size(), 4u) << log;
  EXPECT_EQ(moves[0].second, "00000000020000000100000019001900");
  EXPECT_EQ(moves[1].second, "00000000030000000100000019001900");
  EXPECT_EQ(moves[2].second.substr(0, 24), "000000000b00000000000000");
  EXPECT_EQ(moves[3].second.substr(0, 24), "000000000000000000000000");
  // The log's times are the camera's arrival times: each command also waits for the next send
  // cycle of the transport, and on a loaded machine for the scheduler, so the gap the client kept
  // (150 ms exactly, pinned by the presenter's tests) arrives shorter by up to a few cycles. What
  // is checked here is that the stop was held back rather than sent with the move.
  EXPECT_GE(moves[3].first - moves[2].first, 100);
  const auto presets = payloadsOf(log, "0x8103");
  ASSERT_EQ(presets.size(), 1u) << log;
  EXPECT_EQ(presets[0].second, "000000001900000003000000");
  const QJsonObject panel = shot("ptz")["ptz"].toObject()["sidePanel"].toObject();
  EXPECT_EQ(panel["state"].toString(), "presets");
  EXPECT_EQ(panel["selectRowNum"].toInt(), 4);
}

// The client's settings changed while both cameras record: the logged-in user's password, the run
// log switched on and off, the first device renamed, then a log-out. Every recording goes on
// through all of it; after the log-out, stopping one asks for a login first, which takes the new
// password. Each segment is whole and indexed.
TEST_F(RecordingE2E, SettingsChangedWhileRecordingLoseNothing) {
  std::string script = online(2);
  script += menuStep(uidOf(1), "开始设备手动录像");
  script += "click livePane1\nclick liveBarRecord\nwait 3000\n";
  script += "page settings/users\nwait-for settingVC visible 10\n";
  script += "row LeftSearchDevTabV admin\nclick modifyDeviceBtn\nwait-for passwordTF enabled 10\n";
  script +=
      "type passwordTF Neu-Pass7\ntype surePwdTF Neu-Pass7\nclick saveBtn\nwait-for modifyDeviceBtn enabled "
      "10\n";
  script += "click version\nwait-for appNameLabel visible 10\npress appNameLabel 5300\n";
  script += "wait-for _allLogOn_Btn visible 10\nclick _runLogIsOn_Btn\nwait-for runlog hidden 10\n";
  script += "click devices\nrow outLineV " + uidOf(1) + " (" + uidOf(1) + ")\nclick modifyDeviceBtn\n";
  script += "wait-for ModifyDeviceWindowController visible 10\nclick devName_TF\nkey Ctrl+A\n";
  script += "type devName_TF Door1\nclick sureBtn\nwait-for ModifyDeviceWindowController hidden 10\n";
  script += "click topButton1005\nconfirm yes\nwait-for liveShowVC visible 10\n";
  script += "shot " + driveWord(home + "/out") + "\n";
  script += "click livePane1\nclick liveBarRecord\nwait-for UserLoginWindowController visible 10\n";
  script += "login admin Neu-Pass7\nclick liveBarRecord\n";
  script += "row liveDeviceTree Door1\nright-click liveDeviceTree\nmenu 停止设备手动录像\n";
  script += "shot " + driveWord(home + "/stopped") + "\nquit\n";
  ASSERT_EQ(drive(script), 0) << slurp(home + "/rig.log");
  for (const char* name : {"out", "stopped"}) {
    SCOPED_TRACE(name);
    const QJsonObject recording = shot(name)["recording"].toObject();
    for (int i = 1; i <= 2; ++i)
      EXPECT_EQ(recording[QString::fromStdString(uidOf(i))].toObject()["recording"].toBool(),
                std::string(name) == "out");
  }
  EXPECT_EQ(sql("select dev_name from tab_devices where dev_uid='" + uidOf(1) + "'"), "Door1");
  for (int i = 1; i <= 2; ++i) {
    const auto files = filesOf(uidOf(i));
    EXPECT_FALSE(files.empty());
    checkSegments(uidOf(i), files);
  }
}

// The camera's own password changed on its account page while it records: the camera logs in again
// with the new password and the recording goes on by itself; the segment before the change and the
// one after it are whole and indexed.
TEST_F(RecordingE2E, TheCamerasPasswordChangedWhileItRecordsLosesNothing) {
  const std::string uid = uidOf(1);
  std::string script = online(1);
  script += menuStep(uid, "开始设备手动录像");
  script += "wait 3000\npage settings/params\nwait-for outLineV visible 10\n";
  script += "row outLineV " + uid + "\nclick account\nwait-for oldPassWord_TF visible 10\n";
  script += "type oldPassWord_TF 123\ntype anewPassWord_TF 456\ntype surePassWord_TF 456\n";
  script += "click setLoginInfos_Btn\nconfirm yes\n";
  // The camera ends its session on the change; the client's next login is the camera's session 1.
  script += "wait-file " + driveWord(home + "/rig/" + uid + ".log") + " \"session 1 open\" 1 60\n";
  script += "wait-state " + uid + " 4 60\n";
  // Pictures drawn again mean live video is back, and the recording resumed with its first one;
  // then it records a few seconds more.
  script +=
      "page live\nwait-for liveShowVC visible 10\nwait-more live/panes/0/drawnFrames 10 60\nwait 3000\n";
  script += "shot " + driveWord(home + "/back") + "\n";
  script += menuStep(uid, "停止设备手动录像") + "quit\n";
  ASSERT_EQ(drive(script, 1), 0) << slurp(home + "/rig.log");
  EXPECT_TRUE(
      shot("back")["recording"].toObject()[QString::fromStdString(uid)].toObject()["recording"].toBool());
  EXPECT_EQ(sql("select dev_pwd from tab_devices where dev_uid='" + uid + "'"), "456");
  const auto files = filesOf(uid);
  EXPECT_EQ(files.size(), 2u);
  checkSegments(uid, files);
}

}  // namespace
