// Stand-ins for what the settings pages use of the application: the run-log switch, the users
// store and the navigator's cameras.
#pragma once

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/core/Ports.h"
#include "tests/app/settings/core/fake_camera.h"

namespace zo::settings::testing {

// Keeps everything in memory behind the application's interfaces, with public fields that a test
// sets beforehand and reads back afterwards. The run log moves between off (type 0) and on (type 1
// after opening), and logs its state-changing calls in order. The user store works on a plain
// vector of rows, which a test may also alter directly to imitate a change made elsewhere. Cameras
// are looked up in a map the test fills.
class FakeRunLog : public zo::app::RunLogControl {
 public:
  bool on = false;
  int logType = 0;
  bool failOpen = false;  // the capture cannot start
  std::string folder = "/tmp/MirvaneCacheLogToDoc";
  std::vector<std::string> calls;

  bool isOn() const override { return on; }
  int type() const override { return logType; }
  OpenResult openFromVersionPage() override {
    calls.push_back("open");
    // Checked before failOpen, so a forced failure shows only while the log is off; the call is
    // recorded whatever the outcome.
    if (on) return OpenResult::AlreadyOn;
    if (failOpen) return OpenResult::Failed;
    on = true;
    logType = 1;
    return OpenResult::Opened;
  }
  void chooseType(int t) override {
    calls.push_back("type " + std::to_string(t));
    logType = t;
  }
  void switchOff() override {
    calls.push_back("off");
    on = false;
    logType = 0;
  }
  std::string folderPath() const override { return folder; }
};

// Rows keep a stand-in for the hash: "h:" + password + ":" + serial.
class FakeUserStore : public zo::app::UserStore {
 public:
  struct Row {
    zo::app::AppUser user;
    std::string password;
  };
  std::vector<Row> rows;
  int serial = 0;
  bool failInsert = false;

  void put(const std::string& name, const std::string& rights, const std::string& password) {
    rows.push_back({zo::app::AppUser{name, rights, 0, hash(password)}, password});
  }
  // The serial makes each result differ even for equal passwords: from a new store, hashing "old"
  // twice gives "h:old:1", then "h:old:2". Passwords are therefore checked against Row::password,
  // not by hashing again.
  std::string hash(const std::string& p) { return "h:" + p + ":" + std::to_string(++serial); }
  std::vector<zo::app::AppUser> allUsers() override {
    std::vector<zo::app::AppUser> out;
    for (const Row& r : rows) out.push_back(r.user);
    return out;
  }
  bool verifyPassword(const std::string& name, const std::string& password) override {
    for (const Row& r : rows)
      if (r.user.userName == name) return r.password == password;
    return false;
  }
  bool insertUser(const zo::app::AppUser& user, const std::string& password) override {
    if (failInsert) return false;
    rows.push_back({zo::app::AppUser{user.userName, user.rights, user.number, hash(password)}, password});
    return true;
  }
  int editUser(const zo::app::AppUser& before, const zo::app::AppUser& after,
               const std::string* password) override {
    int changed = 0;
    for (Row& r : rows) {
      const zo::app::AppUser& u = r.user;
      // All four fields must still match what the caller read. If a row's rights went from "user"
      // to "guest" since then, it is skipped and the result is 0.
      if (u.userName != before.userName || u.storedPassword != before.storedPassword ||
          u.rights != before.rights || u.number != before.number)
        continue;
      r.user.userName = after.userName;
      r.user.rights = after.rights;
      // A null password leaves both the password and its stored hash as they were.
      if (password) {
        r.password = *password;
        r.user.storedPassword = hash(*password);
      }
      ++changed;
    }
    return changed;
  }
  int deleteUser(const std::string& name) override {
    return int(std::erase_if(rows, [&](const Row& r) { return r.user.userName == name; }));
  }
};

// The connect list's cameras by UID.
class NavigatorCameras : public zo::app::ParamCameras {
 public:
  std::map<std::string, std::shared_ptr<FakeCamera>> byUid;
  std::shared_ptr<zo::app::ParamCamera> cameraWithUid(const std::string& uid) override {
    auto it = byUid.find(uid);
    // An unknown UID gives null.
    return it == byUid.end() ? nullptr : it->second;
  }
};

}  // namespace zo::settings::testing
