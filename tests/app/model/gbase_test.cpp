// The legacy device store: its own tables, the 64-camera load, and which cameras it connects.
#include "app/model/GBase.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>

#include "tests/app/model/test_util.h"
#include "tests/wait_until.h"

using namespace zo::model;

namespace {

// Atomic, so the poll in waitForConnects can read it while another thread runs sessionConnect.
std::atomic<int> connects{0};

// Stands in for a real camera: connecting only raises the counter, so the tests see which cameras
// the store connects without opening a session.
class WatchedCamera : public Camera {
 public:
  static std::shared_ptr<Camera> make(const std::string& uid, const std::string& name,
                                      const std::string& user, const std::string& pwd) {
    // Plain new inside the class, because std::make_shared cannot reach the protected constructor.
    return std::shared_ptr<Camera>(new WatchedCamera(uid, name, user, pwd));
  }

 protected:
  WatchedCamera(const std::string& uid, const std::string& name, const std::string& user,
                const std::string& pwd)
      : Camera(uid, name, user, pwd) {}
  void sessionConnect() override { ++connects; }
};

class GBaseTest : public ::testing::Test {
 protected:
  // The directory is named after the running test, which keeps the databases apart. The maker must
  // be set before initCameras, or the loaded cameras would not be counted.
  void SetUp() override {
    path = testutil::scratchDir(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
           "/devices.sqlite";
    base = GBase::openAtPath(path);
    ASSERT_TRUE(base);
    base->setCameraMaker(&WatchedCamera::make);
    connects = 0;
  }
  // True once at least n connects were counted; it does not notice extra ones.
  bool waitForConnects(int n) {
    return zo::test::waitUntil([&] { return connects >= n; }, std::chrono::seconds(30),
                               std::chrono::milliseconds(1));
  }
  std::string path;
  std::unique_ptr<GBase> base;
};

TEST_F(GBaseTest, TablesAndUpgradedColumns) {
  EXPECT_EQ(testutil::sqliteShell(path, "select name from pragma_table_info('device') where name='add_four'"),
            "add_four\n");
  EXPECT_EQ(
      testutil::sqliteShell(path, "select name from pragma_table_info('video') where name='recording_type'"),
      "recording_type\n");
  EXPECT_EQ(
      testutil::sqliteShell(path, "select name from pragma_table_info('AlarmNote') where name='RF_Name'"),
      "RF_Name\n");
  // Destroys the first store before the second open; the assignment alone would open the new one
  // while the old one still lives.
  base.reset();
  base = GBase::openAtPath(path);  // a second open finds the columns and adds none
  ASSERT_TRUE(base);
}

TEST_F(GBaseTest, LoadsAtMost64Cameras) {
  std::string sql;
  // Seventy rows, six over the limit. Only row 0 has add_four 1, which the load must turn into
  // select on the first camera alone.
  for (int i = 0; i < 70; ++i)
    sql +=
        "insert into device (dev_uid, dev_nickname, view_acc, view_pwd, video_quality, add_four) values "
        "('ABCD-" +
        std::to_string(100000 + i) + "-ABCDE', 'n', 'admin', 'pw', 1, " + (i == 0 ? "1" : "0") + ");";
  testutil::sqliteShell(path, sql);
  base->initCameras();
  auto cams = base->cameras();
  ASSERT_EQ(cams.size(), 64u);
  EXPECT_EQ(cams[0]->uid(), "ABCD-100000-ABCDE");
  EXPECT_TRUE(cams[0]->select);
  EXPECT_FALSE(cams[1]->select);
  EXPECT_EQ(cams[0]->videoQuality, 1);
}

TEST_F(GBaseTest, WhichCamerasConnect) {
  // With a well-formed UID, states 0 and 3 allow a connect while 1 and 4 do not. The AAES prefix
  // and the incomplete UID are refused even in state 0.
  struct Case {
    const char* uid;
    int state;
    bool connects;
  } cases[] = {
      {"ABCD-123456-ABCDE", 0, true},  {"ABCD-123456-ABCDE", 3, true},  {"ABCD-123456-ABCDE", 4, false},
      {"ABCD-123456-ABCDE", 1, false}, {"AAES-123456-ABCDE", 0, false}, {"ABCD", 0, false},
  };
  for (const auto& c : cases) {
    auto cam = WatchedCamera::make(c.uid, "n", "admin", "pw");
    cam->setConnectState(c.state);
    EXPECT_EQ(GBase::mayConnectNow(*cam), c.connects) << c.uid << " " << c.state;
    cam->delete_camera();
  }
}

TEST_F(GBaseTest, ConnectSavesMissingPasswordsAndRepairsUids) {
  testutil::sqliteShell(path,
                        "insert into device (dev_uid, dev_nickname, view_acc, view_pwd) values "
                        "('ABCD-123456-ABCDE', 'a', 'admin', NULL),"
                        "('WXYZ654321QWERT', 'b', 'admin', 'pw'),"
                        "('EFGH-111111-AAAAA', 'c', 'admin', 'pw');");
  base->initCameras();
  base->connectCameras();
  ASSERT_TRUE(waitForConnects(3));  // the repaired camera is connected too, and the walk goes on
  // quote() tells the saved empty password from NULL, which would print as NULL. The repaired row
  // was inserted second but now sorts last by id, and the camera list below shows the same move.
  EXPECT_EQ(testutil::sqliteShell(path, "select dev_uid, quote(view_pwd) from device order by id"),
            "ABCD-123456-ABCDE|''\nEFGH-111111-AAAAA|'pw'\nWXYZ-654321-QWERT|'pw'\n");
  std::vector<std::string> uids;
  for (auto& c : base->cameras()) uids.push_back(c->uid());
  EXPECT_EQ(uids, (std::vector<std::string>{"ABCD-123456-ABCDE", "EFGH-111111-AAAAA", "WXYZ-654321-QWERT"}));
  base->disconnectCameras();
}

}  // namespace
