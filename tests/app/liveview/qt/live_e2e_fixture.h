// The live page end to end: the real client under zo-drive on the X display, in the test's own
// network namespace, with simulated cameras from the rig (devices named by their UIDs, in live panes
// 0, 1, ...), a 2 x 2 grid as the preferences page would have left it.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <fstream>
#include <sstream>

// The login request of the cameras' protocol in the command log.
#define LOGIN_COMMAND "1000"
#include <string>

#include "tests/sdk/camera/e2e_util.h"
#include "zo_test_paths.h"

namespace livee2e {

using namespace e2e;

std::string uidOf(int i) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "SIMR-%06d-ABCDE", i);
  return buf;
}

size_t countOf(const std::string& text, const std::string& needle) {
  size_t n = 0;
  for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
  return n;
}

class LiveE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    if (env("DISPLAY").empty()) GTEST_SKIP() << "no display: X window tests skipped";
    if (access(ZO_DRIVE_BIN, X_OK) != 0 || access(env("ZO_SIM_BIN").c_str(), X_OK) != 0)
      GTEST_SKIP() << "zo-drive / zo-sim not built";
    home = env("ZO_HOME") + "/" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::system(("rm -rf '" + home + "' && mkdir -p '" + home + "/Config'").c_str());
    // A 2 x 2 grid, as the preferences page would have left it.
    std::ofstream(home + "/Config/defaults.json")
        << R"({"Total_Picture_Number_Mode": 4, "Saved_Local_Picture_Number_Mode": 1})";
  }
  // Runs the rig with `cameras` cameras (given `cameraOptions`) and zo-drive with `script`, the
  // client given `clientEnv` besides; returns zo-drive's exit code.
  int drive(const std::string& script, int cameras = 4, const std::string& cameraOptions = "--log-commands",
            const std::string& size = "160x96", Env clientEnv = {}) {
    clientEnv.push_back({"QT_QPA_PLATFORM", "xcb"});
    std::ofstream(home + "/script.txt") << script;
    Child rig({ZO_SOURCE_DIR "/scripts/sim-rig", "--build", ZO_BINARY_DIR, "--home", home, "-n",
               std::to_string(cameras), "--size", size, "--cam", cameraOptions, "--", ZO_DRIVE_BIN,
               home + "/script.txt"},
              home + "/rig.log", clientEnv);
    return rig.wait();
  }
  QJsonObject shot(const std::string& name) {
    QJsonDocument doc =
        QJsonDocument::fromJson(QByteArray::fromStdString(slurp(home + "/" + name + ".json")));
    return doc.object()["pages"].toObject()["live"].toObject();
  }
  std::string sql(const std::string& q) {
    return testfiles::shell("sqlite3 '" + home + "/Library/mirvane.sqlite' \"" + q + "\"");
  }
  std::string home;
};

}  // namespace livee2e
