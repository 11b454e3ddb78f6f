// The device node's state: the text and icon of every code, and the code each camera state sets,
// by event and on re-entry.
#include <gtest/gtest.h>

#include "app/liveview/core/NodeStates.h"
#include "sdk/control/ZoCamera.h"

namespace {

using namespace zo::liveview;

TEST(NodeStates, TextsAndIconsOfEveryCode) {
  struct Case {
    int32_t code;
    const char* label;
    const char* icon;
  };
  // Codes 0 to 7 each have their own text but share icons: 0, 4, 5, 6 and 7 all show
  // dev_stateNotConnect. 8 and -1 check codes outside that range, which read like 5, offline.
  const Case cases[] = {
      {0, "[ 未连接 ]", "dev_stateNotConnect"},     {1, "[ 在线 ]", "dev_stateNormal"},
      {2, "[ 连接失败! ]", "dev_stateConnectFail"}, {3, "[ 密码错误! ]", "dev_stateWrongPassword"},
      {4, "[ 连接中… ]", "dev_stateNotConnect"},    {5, "[ 离线 ]", "dev_stateNotConnect"},
      {6, "[ 无效UID! ]", "dev_stateNotConnect"},   {7, "[ 错误UID! ]", "dev_stateNotConnect"},
      {8, "[ 离线 ]", "dev_stateNotConnect"},       {-1, "[ 离线 ]", "dev_stateNotConnect"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(nodeStateLabel(c.code), c.label) << c.code;
    // Empty flags give code 1 its plain icon; the next test covers the icons that flags change.
    EXPECT_STREQ(nodeIconName(c.code, {}), c.icon) << c.code;
  }
}

TEST(NodeStates, OnlineIconFollowsLiveRecordingAndAlarm) {
  struct Case {
    NodeCameraFlags flags;
    const char* icon;
  };
  // The first flag gates the other two: with it false, {false, true, true} still gives
  // dev_stateNormal. Once it is true, the second selects the record icon, the third the alert
  // icon, and both together the combined one.
  const Case cases[] = {
      {{false, false, false}, "dev_stateNormal"},  {{false, true, true}, "dev_stateNormal"},
      {{true, false, false}, "dev_stateLiveShow"}, {{true, true, false}, "dev_stateRecord"},
      {{true, false, true}, "dev_stateAlert"},     {{true, true, true}, "dev_stateRecordAndAlert"},
  };
  for (const Case& c : cases) EXPECT_STREQ(nodeIconName(kNodeOnline, c.flags), c.icon);
  // The camera's flags never matter for another code.
  EXPECT_STREQ(nodeIconName(kNodeWrongPassword, {true, true, true}), "dev_stateWrongPassword");
}

TEST(NodeStates, CodeSetByEachCameraState) {
  struct Case {
    int state;
    int32_t current;
    bool assigned, listed;
    int32_t want;
  };
  // `assigned` matters only for the disconnected and stream-lost states, where it picks offline
  // over not connected; `listed` matters only for connecting. States with no code of their own (2,
  // -3, 99) must return `current`, so their `want` repeats it: state 2 at code 3 stays 3.
  const Case cases[] = {
      {ZO_CONNECT_LOGGED_IN, 0, false, false, kNodeOnline},
      {ZO_CONNECT_CONNECTING, 5, false, true, kNodeConnecting},
      {ZO_CONNECT_CONNECTING, 5, false, false, 5},  // not in the connect list: unchanged
      {ZO_CONNECT_WRONG_PASSWORD, 1, false, false, kNodeWrongPassword},
      {ZO_CONNECT_DISCONNECTED, 1, true, true, kNodeOffline},
      {ZO_CONNECT_DISCONNECTED, 1, false, true, kNodeNotConnected},
      {ZO_CONNECT_STREAM_LOST, 1, true, false, kNodeOffline},
      {ZO_CONNECT_STREAM_LOST, 1, false, false, kNodeNotConnected},
      {ZO_CONNECT_OPEN_FAILED, 4, false, false, kNodeInvalidUid},
      {ZO_CONNECT_NO_SERVER, 4, false, false, kNodeWrongUid},
      {2, 3, true, true, 3},
      {-3, 1, true, true, 1},
      {99, 4, false, false, 4},
  };
  for (const Case& c : cases)
    EXPECT_EQ(nodeStateForEvent(c.state, c.current, c.assigned, c.listed), c.want) << c.state;
}

// Re-entry has no current code to fall back on, so a state that an event would ignore resets the
// node here: 2 gives kNodeNotConnected, where the event test keeps 3.
TEST(NodeStates, CodeOnReentryReadsUnknownStatesAsNotConnected) {
  const std::pair<int, int32_t> cases[] = {
      {4, kNodeOnline},       {1, kNodeConnecting},   {3, kNodeWrongPassword},
      {0, kNodeNotConnected}, {5, kNodeNotConnected}, {-7, kNodeInvalidUid},
      {-8, kNodeWrongUid},    {2, kNodeNotConnected}, {-1, kNodeNotConnected},
  };
  for (auto [state, want] : cases) EXPECT_EQ(nodeStateOnReentry(state), want) << state;
}

}  // namespace
