// The local playback page end to end: the real client under zo-drive on the X display, with four
// solid-colour recordings (ffmpeg, with a tone) and a truncated one in today's manual-recording
// folder of one device, indexed in the client's database by the sqlite3 shell. The operator
// searches, starts one recording in each pane, enlarges a pane, stops one, pauses, changes the
// speed and seeks; a truncated file shows its notice and the next double click plays another.
// Every shot is written to build/ and its pixels are read back; a shot whose picture is checked
// first waits for the picture's colour on the screen, where a drawn picture arrives with a later
// composition of the window.
#include <gtest/gtest.h>
#include <signal.h>

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/app/playback/qt/today.h"
#include "tests/sdk/camera/e2e_util.h"
#include "tests/wait_until.h"
#include "zo_test_paths.h"

namespace {

using namespace e2e;

const char* const kUid = "SIMR-000001-ABCDE";

struct Clip {
  const char* start;
  const char* end;
  const char* colour;  // ffmpeg's name
  QColor rgb;
  std::string hex() const { return rgb.name().toStdString(); }
};
const Clip kClips[] = {
    {"100000", "100020", "red", QColor(255, 0, 0)},
    {"100100", "100120", "lime", QColor(0, 255, 0)},
    {"100200", "100220", "blue", QColor(0, 0, 255)},
    {"100300", "100320", "yellow", QColor(255, 255, 0)},
};

// The page opened after the login, and the search of today with the bar's first choices.
const char* const kOpenAndSearch =
    "page local\n"
    "wait-for UserLoginWindowController visible 10\n"
    "login admin \"\"\n"
    "wait-for localPlayVC visible 10\n"
    "click localSearchSearch\n"
    "wait-for localSearchSearch enabled 20\n";

class LocalE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    if (env("DISPLAY").empty()) GTEST_SKIP() << "no display: X window tests skipped";
    home = env("ZO_HOME") + "/" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    shell("rm -rf '" + home + "' && mkdir -p '" + home + "'");
    day = zo::test::today();
    folder = home + "/Movies/Mirvane/Folder_RecordVideo_LiveShow/" + kUid + "/" + day;
    shell("mkdir -p '" + folder + "'");
    // The client's database with its tables, then the device and the index rows.
    run({"/usr/bin/env", "ZO_HOME=" + home, env("ZO_CLI_BIN"), "localsearch", kUid, day});
    std::string rows = "INSERT INTO tab_Devices (dev_uid, dev_nickname, dev_name, isTheRegion) VALUES ('" +
                       std::string(kUid) + "', 'door', 'door', 0);";
    for (const Clip& c : kClips) {
      const std::string path = folder + "/" + day + "_" + c.start + ".mp4";
      shell("ffmpeg -v error -y -f lavfi -i color=c=" + std::string(c.colour) +
            ":s=320x240:r=25 -f lavfi -i sine=frequency=440:sample_rate=8000 -t 20 -c:v libx264 -pix_fmt "
            "yuv420p -c:a aac -shortest '" +
            path + "'");
      rows += indexRow(c.start, c.end);
    }
    // A recording cut short: its index (at the end of the file) is gone.
    shell("head -c 20000 '" + folder + "/" + day + "_100000.mp4' > '" + folder + "/" + day + "_100400.mp4'");
    rows += indexRow("100400", "100420");
    EXPECT_EQ(sql(rows), "");
    EXPECT_EQ(sql("SELECT count(*) FROM tab_LocalVideos;"), "5");
  }
  std::string indexRow(const std::string& start, const std::string& end) {
    return "INSERT INTO tab_LocalVideos (dev_uid, startTime, endTime, dateTime, dateAndStartTime, "
           "videoRecordType, videoType, isDownLoad) VALUES ('" +
           std::string(kUid) + "','" + start + "','" + end + "','" + day + "','" + day + start +
           "',0,'mp4',0);";
  }
  std::string sql(const std::string& q) {
    return shell("sqlite3 '" + home + "/Library/mirvane.sqlite' \"" + q + "\" 2>&1");
  }
  std::string rowText(const Clip& c) { return "N" + day + "_" + c.start + "_" + c.end + ".mp4"; }
  // zo-drive's exit code. With `fullPictures`, the Pictures folder is a small tmpfs filled to the
  // last byte, in a mount namespace of the client's own, copied to "Pictures.kept" at the end.
  int drive(const std::string& script, bool fullPictures = false, const Env& more = {}) {
    std::ofstream(home + "/script.txt") << script;
    std::vector<std::string> argv = {ZO_DRIVE_BIN, home + "/script.txt", "--no-sdk"};
    if (fullPictures)
      argv.insert(argv.begin(),
                  {"/usr/bin/unshare", "-m", "--propagation", "private", "/bin/sh", "-c",
                   "P=\"$ZO_HOME/Pictures\"; mkdir -p \"$P\" && mount -t tmpfs -o size=65536 tmpfs \"$P\" && "
                   "{ dd if=/dev/zero of=\"$P/filler\" bs=4096 2>/dev/null; \"$0\" \"$@\"; rc=$?; "
                   "cp -a \"$P\" \"$P.kept\"; exit $rc; }"});
    Env envs{{"ZO_HOME", home}, {"QT_QPA_PLATFORM", "xcb"}, {"ALSOFT_DRIVERS", "null"}};
    envs.insert(envs.end(), more.begin(), more.end());
    Child driver(argv, home + "/drive.log", envs);
    return driver.wait();
  }
  // The "local" section and the whole document of a shot.
  QJsonObject shotDoc(const std::string& name) {
    return QJsonDocument::fromJson(QByteArray::fromStdString(slurp(shotPath(name) + ".json"))).object();
  }
  QJsonObject local(const std::string& name) { return shotDoc(name)["pages"].toObject()["local"].toObject(); }
  std::string shotPath(const std::string& name) {
    return std::string(ZO_BINARY_DIR) + "/local_e2e_" + name + ".png";
  }
  // The centre of a named widget in a shot, in the picture's pixels.
  QColor centreOf(const std::string& name, const QString& widget) {
    QImage image(QString::fromStdString(shotPath(name)));
    for (const QJsonValue& v : shotDoc(name)["widgets"].toArray()) {
      const QJsonObject w = v.toObject();
      if (w["objectName"].toString() != widget) continue;
      const QJsonObject g = w["geometry"].toObject();
      return image.pixelColor(g["x"].toInt() + g["width"].toInt() / 2,
                              g["y"].toInt() + g["height"].toInt() / 2);
    }
    return QColor();
  }
  std::string home, day, folder;
};

bool near(const QColor& a, const QColor& b) {
  return std::abs(a.red() - b.red()) < 60 && std::abs(a.green() - b.green()) < 60 &&
         std::abs(a.blue() - b.blue()) < 60;
}

TEST_F(LocalE2E, FourRecordingsPlayInFourPanesAndAreControlledFromTheBar) {
  std::string s = std::string(kOpenAndSearch) + "shot " + driveWord(shotPath("listed")) + "\n";
  for (int k = 0; k < 4; ++k) {
    s += "click localPane" + std::to_string(k) + "\n";
    s += "double-click-row localVideoList " + rowText(kClips[k]) + "\n";
    s += "wait-for localPaneVideo" + std::to_string(k) + " visible 30\n";
    s += "wait-colour localPaneVideo" + std::to_string(k) + " " + kClips[k].hex() + " 10\n";
  }
  s += "shot " + driveWord(shotPath("four")) + "\n";
  // Enlarged and back.
  s += "double-click localPane2\nwait-colour localPlayArea " + kClips[2].hex() + " 10\nshot " +
       driveWord(shotPath("enlarged")) + "\ndouble-click localPane2\n";
  // Pane 1 stops; pane 0 is paused, then plays at twice the speed, then seeks.
  s += "click localPane1\nclick localBarStop\nwait-for localPaneVideo1 hidden 10\n";
  s += "click localPane0\nclick localBarPauseOrPlay\nshot " + driveWord(shotPath("paused")) + "\n";
  s += "choose localBarSpeed X 2\n";
  s += "shot " + driveWord(shotPath("speed")) + "\n";
  // Two snapshots of the blue pane, one right after the other.
  s += "click localPane2\nclick localBarPhoto\nclick localBarPhoto\nshot " + driveWord(shotPath("snap")) +
       "\n";
  // The truncated file: its notice, then the next double click plays.
  s += "click localPane1\n";
  s += "double-click-row localVideoList N" + day + "_100400_100420.mp4\n";
  s += "wait-for NoticeLabel text=文件有故障，播放失败！ 20\n";
  s += "shot " + driveWord(shotPath("broken")) + "\n";
  s += "wait-for NoticeLabel hidden 10\n";
  s += "double-click-row localVideoList " + rowText(kClips[1]) + "\n";
  s += "wait-for localPaneVideo1 visible 30\n";
  s += "wait-colour localPaneVideo1 " + kClips[1].hex() + " 10\n";
  s += "shot " + driveWord(shotPath("replayed")) + "\n";
  // Leaving the page stops every pane; coming back shows an empty list.
  s += "page live\nwait-for liveShowVC visible 10\npage local\nwait-for localPlayVC visible 10\n";
  s += "shot " + driveWord(shotPath("back")) + "\nquit\n";
  ASSERT_EQ(drive(s), 0) << slurp(home + "/drive.log");

  const QJsonObject listed = local("listed");
  ASSERT_EQ(listed["rows"].toArray().size(), 5) << QJsonDocument(listed).toJson().toStdString();
  EXPECT_EQ(listed["rows"].toArray()[0].toObject()["text"].toString().toStdString(), rowText(kClips[0]));

  const QJsonObject four = local("four");
  for (int k = 0; k < 4; ++k) {
    const QJsonObject p = four["panes"].toArray()[k].toObject();
    EXPECT_TRUE(p["playing"].toBool()) << k;
    EXPECT_EQ(p["videoWidth"].toInt(), 320) << k;
    EXPECT_GT(p["drawn"].toDouble(), 0) << k;
    const QColor c = centreOf("four", QString("localPaneVideo%1").arg(k));
    EXPECT_TRUE(near(c, kClips[k].rgb)) << "pane " << k << ": " << c.name().toStdString();
  }
  // The last pane started has the sound.
  EXPECT_TRUE(four["panes"].toArray()[3].toObject()["audible"].toBool());

  const QJsonObject enlarged = local("enlarged");
  EXPECT_TRUE(enlarged["enlarged"].toBool());
  EXPECT_EQ(enlarged["selected"].toInt(), 2);
  EXPECT_TRUE(near(centreOf("enlarged", "localPlayArea"), kClips[2].rgb));

  const QJsonObject paused = local("paused");
  const QJsonArray pp = paused["panes"].toArray();
  EXPECT_TRUE(pp[0].toObject()["paused"].toBool());
  EXPECT_FALSE(pp[1].toObject()["playing"].toBool());
  EXPECT_TRUE(pp[2].toObject()["playing"].toBool());
  EXPECT_TRUE(pp[3].toObject()["playing"].toBool());
  EXPECT_EQ(local("speed")["panes"].toArray()[0].toObject()["speed"].toInt(), 1);

  // Two files (the second in the same second gets "_1"), JPEG data at the recording's size.
  const std::string snaps = home + "/Pictures/Mirvane/Folder_TakePhoto_LocalVideo/" + kUid + "/" + day;
  const std::string names = shell("ls '" + snaps + "'");
  EXPECT_EQ(std::count(names.begin(), names.end(), '\n'), 1) << names;
  for (const std::string& name : {names.substr(0, names.find('\n')), names.substr(names.find('\n') + 1)}) {
    EXPECT_EQ(name.rfind("PIC_" + day + "_", 0), 0u) << name;
    EXPECT_NE(shell("file -b '" + snaps + "/" + name + "'").find("JPEG"), std::string::npos) << name;
    EXPECT_EQ(
        shell("ffprobe -v error -show_entries stream=width,height -of csv=p=0 '" + snaps + "/" + name + "'"),
        "320,240")
        << name;
  }
  EXPECT_EQ(local("snap")["lastSnapshot"].toString().toStdString().rfind(snaps, 0), 0u);

  EXPECT_FALSE(local("broken")["panes"].toArray()[1].toObject()["playing"].toBool());
  const QJsonObject replayed = local("replayed")["panes"].toArray()[1].toObject();
  EXPECT_TRUE(replayed["playing"].toBool());
  EXPECT_TRUE(near(centreOf("replayed", "localPaneVideo1"), kClips[1].rgb));

  const QJsonObject back = local("back");
  EXPECT_TRUE(back["rows"].toArray().isEmpty());
  for (const QJsonValue& p : back["panes"].toArray()) EXPECT_FALSE(p.toObject()["playing"].toBool());
}

// Seek, full screen and a snapshot the folder cannot take, on a recording that is red for its
// first 20 s and blue for 40 s more, in a client whose Pictures folder is full.
TEST_F(LocalE2E, SeekFullScreenAndASnapshotIntoAFullFolder) {
  if (::getuid() != 0) GTEST_SKIP() << "a tmpfs needs root";
  const std::string path = folder + "/" + day + "_100500.mp4";
  // A key frame every second, so that the seek lands where it was asked.
  shell(
      "ffmpeg -v error -y -f lavfi -i color=c=red:s=320x240:r=25:d=20 -f lavfi -i "
      "color=c=blue:s=320x240:r=25:d=40 -f lavfi -i sine=frequency=440:sample_rate=8000:duration=60 "
      "-filter_complex '[0:v][1:v]concat=n=2:v=1:a=0[v]' -map '[v]' -map 2:a -g 25 -c:v libx264 "
      "-pix_fmt yuv420p -c:a aac '" +
      path + "'");
  EXPECT_EQ(sql(indexRow("100500", "100600")), "");
  const std::string row = "N" + day + "_100500_100600.mp4";
  std::string s = std::string(kOpenAndSearch) +
                  "click localPane0\n"
                  "double-click-row localVideoList " +
                  row +
                  "\n"
                  "wait-for localPaneVideo0 visible 30\n"
                  "wait-for localBarTime text>=00:00:01/00:01:00 10\n"
                  "wait-colour localPaneVideo0 #ff0000 10\n"
                  "shot " +
                  driveWord(shotPath("before_seek")) +
                  "\n"
                  // Half of 60 s: 30 s, ten seconds into the blue. Playing on from the start could not reach
                  // 00:00:31 within the wait.
                  "slide localBarProgress 50%\n"
                  "wait-for localBarTime text>=00:00:31/00:01:00 10\n"
                  "wait-colour localPaneVideo0 #0000ff 10\n"
                  "shot " +
                  driveWord(shotPath("after_seek")) +
                  "\n"
                  // Full screen from the bar, back from the pane's menu.
                  "click localBarFullScreen\n"
                  "wait-for localLeftV hidden 10\n"
                  "wait-colour localPaneVideo0 #0000ff 10\n"
                  "shot " +
                  driveWord(shotPath("full_screen")) +
                  "\n"
                  "right-click localPane0\n"
                  "menu 全屏\n"
                  "wait-for localLeftV visible 10\n"
                  "wait-for localBarBar visible 10\n"
                  // The snapshot folder has no room.
                  "click localBarPhoto\n"
                  "wait-for NoticeLabel text=抓拍失败 10\n"
                  "shot " +
                  driveWord(shotPath("full_folder")) + "\nquit\n";
  ASSERT_EQ(drive(s, true), 0) << slurp(home + "/drive.log");

  const QJsonObject before = local("before_seek")["panes"].toArray()[0].toObject();
  EXPECT_TRUE(before["playing"].toBool());
  EXPECT_LT(before["readout"].toString().toStdString(), "00:00:20/00:01:00");
  EXPECT_TRUE(near(centreOf("before_seek", "localPaneVideo0"), QColor(255, 0, 0)));
  const QJsonObject after = local("after_seek");
  EXPECT_GE(after["panes"].toArray()[0].toObject()["progress"].toDouble(), 50);
  EXPECT_TRUE(near(centreOf("after_seek", "localPaneVideo0"), QColor(0, 0, 255)))
      << centreOf("after_seek", "localPaneVideo0").name().toStdString();

  // Full screen: the list and the bar give way, the area takes the window.
  const QJsonObject full = shotDoc("full_screen");
  bool sawArea = false;
  for (const QJsonValue& v : full["widgets"].toArray()) {
    const QJsonObject w = v.toObject();
    EXPECT_NE(w["objectName"].toString(), "localBarBar");
    EXPECT_NE(w["objectName"].toString(), "localVideoList");
    if (w["objectName"].toString() == "localPlayArea") {
      sawArea = true;
      EXPECT_EQ(w["geometry"].toObject()["x"].toInt(), 0);
    }
  }
  EXPECT_TRUE(sawArea);
  // The picture follows its pane to the larger size.
  auto videoWidth = [&](const std::string& shot) {
    for (const QJsonValue& v : shotDoc(shot)["widgets"].toArray())
      if (v.toObject()["objectName"].toString() == "localPaneVideo0")
        return v.toObject()["geometry"].toObject()["width"].toInt();
    return 0;
  };
  EXPECT_GT(videoWidth("full_screen"), videoWidth("after_seek"));
  EXPECT_TRUE(near(centreOf("full_screen", "localPaneVideo0"), QColor(0, 0, 255)));
  EXPECT_TRUE(local("full_screen")["panes"].toArray()[0].toObject()["playing"].toBool());

  // The failed snapshot wrote nothing, left no temporary file and kept what the folder held.
  EXPECT_EQ(local("full_folder")["lastSnapshot"].toString(), "");
  EXPECT_EQ(shell("cd '" + home + "/Pictures.kept' && find . -type f | sort"), "./filler");
  EXPECT_EQ(shell("stat -c %s '" + home + "/Pictures.kept/filler'"), "65536");
}

// The computer's sound output going away while a file plays: a private sound server, ended while
// the file's sound plays on it. The page says so, the pane is no longer heard, and the pictures go
// on.
TEST_F(LocalE2E, ASoundOutputLostMidFileIsToldAndThePicturesGoOn) {
  if (shell("command -v pulseaudio >/dev/null && command -v pactl >/dev/null && echo yes") != "yes")
    GTEST_SKIP() << "pulseaudio and pactl are needed";
  // A socket path has at most 107 bytes: the server's folder is a short one in /tmp.
  char dir[] = "/tmp/zo-pulse-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string server = "unix:" + std::string(dir) + "/native";
  const std::string pid =
      shell("HOME=" + std::string(dir) + " PULSE_RUNTIME_PATH=" + dir + " XDG_RUNTIME_DIR=" + dir +
            " pulseaudio -n --daemonize=no --exit-idle-time=-1 --disable-shm=yes "
            "--use-pid-file=no --log-level=error -L 'module-null-sink sink_name=zo_out' -L "
            "'module-native-protocol-unix auth-anonymous=1 socket=" +
            dir + "/native' >/dev/null 2>&1 & echo $!");
  const std::string pactl = "PULSE_SERVER=" + server + " pactl ";
  auto within = [](int seconds, const std::function<bool()>& done) {
    return zo::test::waitUntil(done, std::chrono::seconds(seconds), std::chrono::milliseconds(20));
  };
  ASSERT_TRUE(within(20, [&] { return shell(pactl + "info >/dev/null 2>&1 && echo up") == "up"; }));
  // Ended once the file's sound plays on it: the player opens its output at the start, closes it
  // while the file opens (the bar's sound is off then) and opens it again at the first picture, so
  // the server is ended once the pane shows the picture (the script's eighth line) and a second
  // stream has reached the server.
  std::atomic<bool> ended{false};
  std::thread ender([&] {
    ended = within(60, [&] {
      if (slurp(home + "/drive.log").find("line 8 took") == std::string::npos) return false;
      return shell(pactl + "list short sink-inputs 2>/dev/null | awk '$1 >= 1' | head -1") != "";
    });
    ::kill(std::stoi(pid), SIGKILL);
  });
  std::string s = std::string(kOpenAndSearch);
  s += "double-click-row localVideoList " + rowText(kClips[0]) + "\n";
  s += "wait-for localPaneVideo0 visible 30\n";
  s += "wait-for NoticeLabel text=声音输出设备已断开，回放声音已关闭！ 60\n";
  s += "shot " + driveWord(shotPath("sound_lost")) + "\n";
  s += "wait-for NoticeLabel hidden 10\n";
  s += "shot " + driveWord(shotPath("sound_gone")) + "\nquit\n";
  const int rc = drive(s, false, {{"ALSOFT_DRIVERS", "pulse"}, {"PULSE_SERVER", server}});
  ender.join();
  shell("rm -rf " + shellWord(dir));
  ASSERT_TRUE(ended) << "the file's sound never reached the sound server";
  ASSERT_EQ(rc, 0) << slurp(home + "/drive.log");

  const QJsonObject lost = local("sound_lost")["panes"].toArray()[0].toObject();
  const QJsonObject gone = local("sound_gone")["panes"].toArray()[0].toObject();
  EXPECT_FALSE(lost["audible"].toBool());
  EXPECT_TRUE(gone["playing"].toBool());
  EXPECT_GT(gone["drawn"].toDouble(), lost["drawn"].toDouble()) << "the pictures stopped with the sound";
  EXPECT_TRUE(near(centreOf("sound_gone", "localPaneVideo0"), kClips[0].rgb));
}

// A computer with no sound output at all: the file plays, the page says once why it is not heard
// and the sound shows off; a press of the sound button is answered the same way.
TEST_F(LocalE2E, NoSoundOutputIsToldAndTheSoundShowsOff) {
  const std::string told = "没有可用的声音输出设备，回放声音已关闭！";
  std::string s = std::string(kOpenAndSearch);
  s += "double-click-row localVideoList " + rowText(kClips[0]) + "\n";
  s += "wait-for localPaneVideo0 visible 30\n";
  s += "wait-for NoticeLabel text=" + told + " 30\n";
  s += "shot " + driveWord(shotPath("no_output")) + "\n";
  s += "wait-for NoticeLabel hidden 10\n";
  s += "click localBarSound\n";
  s += "wait-for NoticeLabel text=" + told + " 10\n";
  s += "shot " + driveWord(shotPath("no_output_press")) + "\nquit\n";
  ASSERT_EQ(drive(s, false, {{"ALSOFT_DRIVERS", "no-such-driver"}}), 0) << slurp(home + "/drive.log");

  const QJsonObject first = local("no_output")["panes"].toArray()[0].toObject();
  const QJsonObject pressed = local("no_output_press")["panes"].toArray()[0].toObject();
  EXPECT_FALSE(first["audible"].toBool());
  EXPECT_FALSE(pressed["audible"].toBool());
  EXPECT_TRUE(pressed["playing"].toBool());
  EXPECT_GT(pressed["drawn"].toDouble(), first["drawn"].toDouble()) << "the pictures stopped";
  EXPECT_TRUE(near(centreOf("no_output_press", "localPaneVideo0"), kClips[0].rgb));
}

}  // namespace
