// The PTZ handlers against cameras that keep the bytes they would send: the exact 0x8101 and
// 0x8103 payloads, the login gate, the delayed stop to the camera that moved.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>

#include "app/liveview/core/ptz/PtzControl.h"
#include "app/model/MyDefCamera.h"
#include "platform/manual_scheduler.h"

namespace zo::liveview::ptz {
namespace {

class SendingCamera : public MyDefCamera {
 public:
  static std::shared_ptr<SendingCamera> make(const std::string& uid) {
    return std::shared_ptr<SendingCamera>(new SendingCamera(uid));
  }
  std::vector<std::string> sent;  // "8101: 00000000 02000000 01000000 1900 1900"

 protected:
  int sessionSend(int command, const uint8_t* data, int size) override {
    char head[16];
    std::snprintf(head, sizeof head, "%04x:", command);
    std::string line = head;
    for (int i = 0; i < size; ++i) {
      // Words of four bytes, the two speeds of two.
      if (i % 4 == 0 && i < 12) line += ' ';
      if (i >= 12 && i % 2 == 0) line += ' ';
      char b[4];
      std::snprintf(b, sizeof b, "%02x", data[i]);
      line += b;
    }
    sent.push_back(line);
    return 0;
  }

 private:
  explicit SendingCamera(const std::string& uid) : MyDefCamera(uid, "admin", "pw") {}
};

class PtzTest : public ::testing::Test {
 protected:
  PtzTest() {
    a->isChipV1 = true;  // the older chip family moves at speed 25
    PtzControl::Setup s;
    s.scheduler = &scheduler;
    s.selectedCamera = [this] { return selected; };
    s.loggedIn = [this] { return loggedIn; };
    s.askLogin = [this] { ++loginPrompts; };
    control = std::make_unique<PtzControl>(s);
  }
  zo::ManualScheduler scheduler;
  std::shared_ptr<SendingCamera> a = SendingCamera::make("A"), b = SendingCamera::make("B");
  std::shared_ptr<MyDefCamera> selected = a;
  bool loggedIn = true;
  int loginPrompts = 0;
  std::unique_ptr<PtzControl> control;
};

TEST_F(PtzTest, PadSendsItsMovesOnceWithoutAStop) {
  struct Case {
    int index;
    std::vector<std::string> sent;
  } cases[] = {
      {8, {"8101: 00000000 02000000 01000000 1900 1900", "8101: 00000000 03000000 01000000 1900 1900"}},
      {0, {"8101: 00000000 01000000 01000000 1900 1900", "8101: 00000000 04000000 01000000 1900 1900"}},
      {4, {"8101: 00000000 14000000 00000000 1900 1900"}},
      {7, {"8101: 00000000 03000000 01000000 1900 1900"}},
      {9, {}},
      {-1, {}},
  };
  for (const auto& c : cases) {
    a->sent.clear();
    control->direction(c.index);
    scheduler.advance(1000);
    EXPECT_EQ(a->sent, c.sent) << c.index;
  }
  a->isChipV1 = false;  // the other family (and any camera before its live reply) at 50
  a->sent.clear();
  control->direction(1);
  EXPECT_EQ(a->sent, std::vector<std::string>{"8101: 00000000 04000000 01000000 3200 3200"});
}

// A function move, then (0, 0) 150 ms later to the camera that moved, though another pane is
// selected in between.
TEST_F(PtzTest, FunctionStopGoesToTheCameraThatMoved) {
  control->function(0);
  EXPECT_EQ(a->sent, std::vector<std::string>{"8101: 00000000 0b000000 00000000 1900 1900"});
  selected = b;
  scheduler.advance(149);
  EXPECT_EQ(a->sent.size(), 1u);
  scheduler.advance(1);
  EXPECT_EQ(a->sent.back(), "8101: 00000000 00000000 00000000 1900 1900");
  EXPECT_TRUE(b->sent.empty());
  for (int i : {6, -1}) control->function(i);
  selected = nullptr;
  control->function(2);
  scheduler.advance(1000);
  EXPECT_TRUE(b->sent.empty());
  EXPECT_EQ(a->sent.size(), 2u);
}

// The quit waits for the stops of the function presses still to come (two presses 100 ms apart:
// until the second stop has gone), even when the control is gone by then; with none waiting it
// goes on at once.
TEST_F(PtzTest, QuitWaitsForThePendingStops) {
  int done = 0;
  control->whenStopsSent([&] { ++done; });
  EXPECT_EQ(done, 1);
  control->function(0);
  scheduler.advance(100);
  selected = b;
  control->function(2);
  control->whenStopsSent([&] { ++done; });
  control.reset();
  scheduler.advance(50);  // the first stop
  EXPECT_EQ(a->sent.back(), "8101: 00000000 00000000 00000000 1900 1900");
  EXPECT_EQ(done, 1);
  scheduler.advance(99);
  EXPECT_EQ(done, 1);
  scheduler.advance(1);  // the second
  EXPECT_EQ(b->sent.back().substr(0, 32), "8101: 00000000 00000000 00000000");
  EXPECT_EQ(done, 2);
}

// Presets: the row is the number; nothing before a row is selected; "删除" with row 4 selected.
TEST_F(PtzTest, PresetsAndTheLoginGate) {
  control->preset(2, 4);
  control->preset(0, 0);
  control->preset(3, 4);
  control->preset(1, 257);
  control->preset(0, 256);
  EXPECT_EQ(a->sent, (std::vector<std::string>{"8103: 00000000 19000000 03000000",
                                               "8103: 00000000 17000000 ff000000"}));

  loggedIn = false;
  a->sent.clear();
  control->direction(8);
  control->function(0);
  control->preset(0, 4);
  scheduler.advance(1000);
  EXPECT_TRUE(a->sent.empty());
  EXPECT_EQ(loginPrompts, 3);
}

}  // namespace
}  // namespace zo::liveview::ptz
