// What the operator sets on the live page comes back at the next start of the real client, quit
// the ordinary way with a camera logged in (the quit then waits only for the recordings).
#include "tests/app/liveview/qt/live_e2e_fixture.h"

namespace {

using namespace livee2e;
using namespace e2e;

const char* const kLogin =
    "page local\nwait-for UserLoginWindowController visible 10\nlogin admin \"\"\n"
    "wait-for localPlayVC visible 10\npage live\nwait-for liveShowVC visible 10\n";

TEST_F(LiveE2E, AVolumeSetJustBeforeQuittingComesBack) {
  const std::string live =
      "wait-for liveShowVC visible 10\nwait-for livePaneLabel0 text=" + uidOf(1) + " 30\n";
  ASSERT_EQ(drive(live + kLogin + "slide liveBarVolume 30%\nquit\n", 1), 0) << slurp(home + "/rig.log");
  ASSERT_EQ(drive(live + "shot " + driveWord(home + "/again") + "\nquit\n", 1), 0)
      << slurp(home + "/rig.log");
  EXPECT_NEAR(shot("again")["bar"].toObject()["volume"].toDouble(), 0.3, 0.01);
}

}  // namespace
