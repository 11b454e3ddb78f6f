// The live page end to end: the real client under zo-drive on the X display, in the test's own
// network namespace, with four simulated cameras in a 2 x 2 grid (assignment rows 0 to 3). Every
// device reads "[ 在线 ]", sits in its pane and was asked for live video once; a device
// disconnected from the tree's menu leaves the connect list and its pane but stays a device.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>

#include <QImage>
#include <memory>
#include <thread>

#include "tests/app/liveview/qt/live_e2e_fixture.h"
#include "zo_test_paths.h"

namespace {

using namespace livee2e;
using namespace e2e;

TEST_F(LiveE2E, FourCamerasComeOnlineInTheirPanesAndOneIsDisconnectedFromTheMenu) {
  std::string script = "wait-for liveShowVC visible 10\n";
  for (int i = 1; i <= 4; ++i) script += "wait-state " + uidOf(i) + " 4 30\n";
  for (int i = 0; i < 4; ++i)
    script += "wait-for livePaneLabel" + std::to_string(i) + " text=" + uidOf(i + 1) + " 30\n";
  script += "shot " + driveWord(home + "/online") + "\n";
  // The operator logs in on the way to another page and back, and disconnects the first camera.
  script += "page local\n";
  script += "wait-for UserLoginWindowController visible 10\n";
  script += "login admin \"\"\n";
  script += "wait-for localPlayVC visible 10\n";
  script += "page live\n";
  script += "wait-for liveShowVC visible 10\n";
  script += "row liveDeviceTree " + uidOf(1) + "\n";
  script += "right-click liveDeviceTree\n";
  script += "menu 断开设备\n";
  script += "wait-state " + uidOf(1) + " 0 20\n";
  script += "wait-for livePaneLabel0 text=无视频 20\n";
  script += "wait-for NoticeBox hidden 10\n";
  script += "shot " + driveWord(home + "/disconnected") + "\n";
  script += "quit\n";
  const int code = drive(script);
  ASSERT_EQ(code, 0) << slurp(home + "/rig.log");

  QJsonObject online = shot("online");
  int onlineRows = 0;
  for (const auto& row : online["tree"].toArray())
    if (row.toObject()["label"].toString() == "[ 在线 ]") ++onlineRows;
  EXPECT_EQ(onlineRows, 4);
  QJsonArray panes = online["panes"].toArray();
  ASSERT_EQ(panes.size(), 4);
  for (int i = 0; i < 4; ++i) {
    QJsonObject pane = panes[i].toObject();
    EXPECT_EQ(pane["uid"].toString().toStdString(), uidOf(i + 1));
    EXPECT_TRUE(pane["wantsLive"].toBool());
  }
  // Each camera was asked for live video once.
  for (int i = 1; i <= 4; ++i)
    EXPECT_EQ(countOf(slurp(home + "/rig/" + uidOf(i) + ".log"), "cmd 0x1001 "), 1u) << uidOf(i);

  QJsonObject after = shot("disconnected");
  EXPECT_FALSE(after["notice"].toBool());
  EXPECT_EQ(after["panes"].toArray()[0].toObject()["uid"].toString(), "");
  // The device left the connect list and its pane, and stayed a device.
  EXPECT_EQ(sql("select count(*) from tab_DevicesNeedConnect where dev_uid='" + uidOf(1) + "'"), "0");
  EXPECT_EQ(sql("select count(*) from tab_DevicesInLiveShowView where dev_uid='" + uidOf(1) + "'"), "0");
  EXPECT_EQ(sql("select count(*) from tab_Devices where dev_uid='" + uidOf(1) + "'"), "1");
}

// The camera's password is not the one the client keeps: the state row reads "[ 密码错误! ]", so does
// its pane, and the client tries again after 1 s, then 2 s, then 4 s (lower bounds: a loaded
// machine only waits longer).
TEST_F(LiveE2E, ARefusedPasswordIsTriedAgainWithGrowingWaits) {
  const std::string uid = uidOf(1);
  // The wait after the third refusal is 4 s or more: the shot falls inside it.
  const std::string script =
      "wait-for liveShowVC visible 10\n"
      "wait-state " +
      uid +
      " 3 30\n"
      "wait-state " +
      uid +
      " !3 30\n"
      "wait-state " +
      uid +
      " 3 30\n"
      "wait-state " +
      uid +
      " !3 30\n"
      "wait-state " +
      uid +
      " 3 30\n"
      "shot " +
      driveWord(home + "/refused") +
      "\n"
      "wait 6000\n"
      "quit\n";
  ASSERT_EQ(drive(script, 1, "--log-commands --pass not-the-one"), 0) << slurp(home + "/rig.log");
  const QJsonObject atRefusal = shot("refused");
  bool refused = false;
  for (const auto& row : atRefusal["tree"].toArray())
    refused = refused || row.toObject()["label"].toString() == "[ 密码错误! ]";
  EXPECT_TRUE(refused);
  // The pane the device is placed in never had its camera: it says why over its picture.
  const QJsonObject pane = atRefusal["panes"].toArray()[0].toObject();
  EXPECT_EQ(pane["uid"].toString(), "");
  EXPECT_EQ(pane["notice"].toString(), QString::fromUtf8("密码错误!"));
  // The login requests in the camera's command log, by time. One connect of the client makes a few
  // requests close together (the SDK's own fallbacks); a gap of a second or more starts the next.
  std::vector<long long> attempts;
  long long last = -100000;
  std::istringstream log(slurp(home + "/rig/" + uid + ".log"));
  for (std::string line; std::getline(log, line);) {
    if (line.find(" cmd 0x" LOGIN_COMMAND " ") == std::string::npos) continue;
    const long long at = std::stoll(line);
    if (at - last >= 1000) attempts.push_back(at);
    last = at;
  }
  ASSERT_GE(attempts.size(), 4u) << slurp(home + "/rig/" + uid + ".log");
  EXPECT_GE(attempts[2] - attempts[1], 2000);
  EXPECT_GE(attempts[3] - attempts[2], 4000);
}

// A camera's alarm lights its pane's and its device's alarm icons; they go out 10 s after it. The
// camera raises it once its pane shows it (a line "alarm" on the camera's standard input).
TEST_F(LiveE2E, AnAlarmLightsThePaneAndTheDeviceAndGoesOut) {
  const std::string uid = uidOf(1);
  const std::string on = "talk_nor voiceClose_nor alarm_isAlarm videoRec_nor";
  const std::string off = "talk_nor voiceClose_nor alarm_nor videoRec_nor";
  // Texts with blanks are one word of the script in quotes.
  std::string script = "wait-for liveShowVC visible 10\n";
  script += "wait-for livePaneLabel0 text=" + uid + " 30\n";
  script += "shot " + driveWord(home + "/online") + "\n";
  script += "wait-for livePaneIcons0 \"text=" + on + "\" 20\n";
  script += "shot " + driveWord(home + "/alarm") + "\n";
  script += "wait-for livePaneIcons0 \"text=" + off + "\" 16\n";
  script += "shot " + driveWord(home + "/quiet") + "\n";
  script += "quit\n";
  bool raised = false;
  std::thread alarm([&] {
    if (!waitForText(home + "/online.json", "{", std::chrono::seconds(60))) return;
    // The rig's pipe is open for reading in the camera: the open does not wait.
    const int fd = open((home + "/rig/" + uid + ".in").c_str(), O_WRONLY | O_NONBLOCK);
    if (fd < 0) return;
    raised = write(fd, "alarm\n", 6) == 6;
    close(fd);
  });
  const int code = drive(script, 1);
  alarm.join();
  ASSERT_TRUE(raised) << "no camera to raise the alarm";
  ASSERT_EQ(code, 0) << slurp(home + "/rig.log");
  auto deviceIcon = [&](const std::string& name) {
    for (const auto& row : shot(name)["tree"].toArray())
      if (row.toObject()["label"].toString().toStdString() == uid) return row.toObject()["icon"].toString();
    return QString();
  };
  EXPECT_EQ(deviceIcon("alarm"), "dev_stateAlert");
  EXPECT_EQ(deviceIcon("quiet"), "dev_stateLiveShow");
}

// The live volume set just before an ordinary quit, with a camera logged in (the quit then waits
// only for the recordings), comes back at the next start.
TEST_F(LiveE2E, AVolumeSetJustBeforeQuittingComesBack) {
  const std::string live =
      "wait-for liveShowVC visible 10\nwait-for livePaneLabel0 text=" + uidOf(1) + " 30\n";
  const std::string login =
      "page local\nwait-for UserLoginWindowController visible 10\nlogin admin \"\"\n"
      "wait-for localPlayVC visible 10\npage live\nwait-for liveShowVC visible 10\n";
  ASSERT_EQ(drive(live + login + "slide liveBarVolume 30%\nquit\n", 1), 0) << slurp(home + "/rig.log");
  ASSERT_EQ(drive(live + "shot " + driveWord(home + "/again") + "\nquit\n", 1), 0)
      << slurp(home + "/rig.log");
  EXPECT_NEAR(shot("again")["bar"].toObject()["volume"].toDouble(), 0.3, 0.01);
}

}  // namespace

namespace {

using namespace livee2e;
using namespace e2e;

// The network namespace a process runs in ("" when it cannot be read).
std::string netnsOf(const std::string& pid) {
  char link[128] = {};
  const ssize_t n = readlink(("/proc/" + pid + "/ns/net").c_str(), link, sizeof link - 1);
  return n > 0 ? std::string(link, size_t(n)) : std::string();
}

// The command line of this test's running simulated camera `uid` (empty when none runs). Tests
// running beside this one have cameras of the same UID in their own network namespaces: only a
// camera in this test's namespace is ours.
std::vector<std::string> cameraCommand(const std::string& uid, pid_t& pid) {
  pid = -1;
  std::vector<std::string> argv;
  const std::string ours = netnsOf("self");
  DIR* proc = opendir("/proc");
  if (!proc) return argv;
  while (dirent* e = readdir(proc)) {
    const pid_t p = std::atoi(e->d_name);
    if (p <= 0) continue;
    if (ours.empty() || netnsOf(e->d_name) != ours) continue;
    const std::string cmdline = slurp("/proc/" + std::string(e->d_name) + "/cmdline");
    if (cmdline.find(std::string("--uid") + '\0' + uid + '\0') == std::string::npos) continue;
    pid = p;
    argv.clear();
    for (size_t at = 0; at < cmdline.size();) {
      const size_t end = cmdline.find('\0', at);
      argv.push_back(cmdline.substr(at, end - at));
      at = end == std::string::npos ? cmdline.size() : end + 1;
    }
  }
  closedir(proc);
  return argv;
}

QRect rectOf(const QJsonObject& o) {
  return QRect(o["x"].toInt(), o["y"].toInt(), o["width"].toInt(), o["height"].toInt());
}

// Near-white pixels of screenshot `file` in the middle of `picture` (a band 60 x 16 around its
// centre, where a pane's notice is drawn).
int whitePixels(const std::string& file, const QRect& picture) {
  QImage image(QString::fromStdString(file), "PNG");
  int n = 0;
  const QPoint c = picture.center();
  for (int y = c.y() - 8; y <= c.y() + 8; ++y)
    for (int x = c.x() - 30; x <= c.x() + 30; ++x) {
      if (!image.valid(x, y) || !picture.contains(x, y)) continue;
      const QColor p = image.pixelColor(x, y);
      if (p.red() > 200 && p.green() > 200 && p.blue() > 200) ++n;
    }
  return n;
}

// How a playing camera goes away: killed (its port answers no more, and the camera is started
// again as a new process), or silent (stopped, so that nothing it sends or answers arrives; the
// client can tell only by its heartbeat; then it goes on where it was).
enum class Away { Killed, Silent };

class CameraAwayE2E : public LiveE2E {
 protected:
  void cameraGoesAwayAndComesBack(Away how);
};

// A camera that goes away while it plays: its pane shows the state over its last picture; back, it
// logs in, is asked for live video anew and plays in the same pane.
void CameraAwayE2E::cameraGoesAwayAndComesBack(Away how) {
  const std::string uid = uidOf(1);
  const std::string camLog = home + "/rig/" + uid + ".log";
  std::string script = "wait-for liveShowVC visible 10\n";
  script += "wait-for livePaneLabel0 text=" + uid + " 30\n";
  script += "shot " + driveWord(home + "/online") + "\n";
  // The state first: a silent camera's pane says "无视频" after 5 s, before the heartbeat gives up.
  script += "wait-state " + uid + " 1 90\n";
  script += "wait-for livePaneNotice visible 90\n";
  script += "shot " + driveWord(home + "/down") + "\n";
  script += "wait-state " + uid + " 4 120\n";
  script += "wait-for livePaneNotice hidden 60\n";
  script += "wait-more live/panes/0/drawnFrames 3 30\n";  // pictures again, not only the state
  script += "shot " + driveWord(home + "/back") + "\n";
  script += "quit\n";
  std::unique_ptr<Child> again;
  size_t startsBefore = 0;
  bool back = false;
  std::thread remover([&] {
    if (!waitForText(home + "/online.json", "{", std::chrono::seconds(60))) return;
    pid_t pid = -1;
    std::vector<std::string> argv = cameraCommand(uid, pid);
    if (pid <= 0 || argv.empty()) return;
    kill(pid, how == Away::Killed ? SIGKILL : SIGSTOP);
    const bool down = waitForText(home + "/down.json", "{", std::chrono::seconds(150));
    if (how == Away::Silent) {
      startsBefore = countOf(slurp(camLog), "cmd 0x1001 ");
      kill(pid, SIGCONT);
    } else if (down) {
      again = std::make_unique<Child>(argv, home + "/restarted.log");
    }
    back = down;
  });
  const int code = drive(script, 1);
  remover.join();
  ASSERT_EQ(code, 0) << slurp(home + "/rig.log");
  ASSERT_TRUE(back) << "the camera was not brought back";
  auto stateOf = [&](const QJsonObject& live) {
    for (const auto& row : live["tree"].toArray())
      if (row.toObject()["label"].toString().toStdString() == uid)
        return row.toObject()["state"].toString().toStdString();
    return std::string();
  };
  const QJsonObject down = shot("down"), backShot = shot("back");
  const std::string downState = stateOf(down);
  EXPECT_TRUE(downState == "离线" || downState == "连接中…") << downState;
  const QJsonObject paneDown = down["panes"].toArray()[0].toObject();
  EXPECT_EQ(paneDown["uid"].toString().toStdString(), uid);
  EXPECT_FALSE(paneDown["notice"].toString().isEmpty());
  // In the screenshots: the state text, white on a dark band, over the middle of the last picture,
  // where the live picture had no white.
  const QRect picture = rectOf(paneDown["picture"].toObject());
  ASSERT_FALSE(picture.isEmpty());
  EXPECT_EQ(whitePixels(home + "/online", picture), 0);
  EXPECT_GT(whitePixels(home + "/down", picture), 10);
  if (how == Away::Killed)
    QImage(QString::fromStdString(home + "/down"), "PNG").save(ZO_BINARY_DIR "/live_e2e_camera_down.png");
  EXPECT_EQ(stateOf(backShot), "在线");
  const QJsonObject paneBack = backShot["panes"].toArray()[0].toObject();
  EXPECT_EQ(paneBack["uid"].toString().toStdString(), uid);
  EXPECT_TRUE(paneBack["notice"].toString().isEmpty());
  EXPECT_GT(paneBack["drawnFrames"].toDouble(), paneDown["drawnFrames"].toDouble());
  if (how == Away::Killed)
    EXPECT_GE(countOf(slurp(home + "/restarted.log"), "cmd 0x1001 "), 1u);
  else
    EXPECT_GT(countOf(slurp(camLog), "cmd 0x1001 "), startsBefore);
}

TEST_F(CameraAwayE2E, AKilledCameraShowsItsStateAndPlaysAgainInItsPaneWhenBack) {
  cameraGoesAwayAndComesBack(Away::Killed);
}

// A camera that falls silent (a cut cable, a hung device) is not left "online" with a frozen picture.
TEST_F(CameraAwayE2E, ASilentCameraShowsItsStateAndPlaysAgainInItsPaneWhenItSpeaksAgain) {
  cameraGoesAwayAndComesBack(Away::Silent);
}

}  // namespace
