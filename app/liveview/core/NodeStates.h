// The connection state a device node of a region/device tree shows (its `DevNodeConnectState`):
// a small code apart from the camera's own ZoConnectState, with the state row's text and the
// device's icon. One mapping for every tree that shows device states (the live view's tree, the
// settings navigator): the camera's state goes in, the code, text and icon name come out.
#pragma once

#include <cstdint>
#include <string>

namespace zo::liveview {

enum DevNodeConnectState : int32_t {
  kNodeNotConnected = 0,   // "未连接"
  kNodeOnline = 1,         // "在线"
  kNodeConnectFailed = 2,  // "连接失败!" (no transition produces it)
  kNodeWrongPassword = 3,  // "密码错误!"
  kNodeConnecting = 4,     // "连接中…"
  kNodeOffline = 5,        // "离线"
  kNodeInvalidUid = 6,     // "无效UID!"
  kNodeWrongUid = 7,       // "错误UID!"
};

// The state text of a code ("在线" for 1); a code outside 0..7 reads "离线".
const char* nodeStateText(int32_t code);
// The state row's label: "[ " + text + " ]".
std::string nodeStateLabel(int32_t code);

// What decides an online device's icon: the flags of the camera bound to its node.
struct NodeCameraFlags {
  bool isLiveShow = false;
  bool isRecording = false;
  bool isDeviceAlarmMessageState = false;
};
// The device icon's image name for a code; an online device (1) takes it from its camera:
// "dev_stateNormal", or while live "dev_stateLiveShow" / "dev_stateRecord" / "dev_stateAlert" /
// "dev_stateRecordAndAlert". Codes without an icon of their own show "dev_stateNotConnect".
const char* nodeIconName(int32_t code, const NodeCameraFlags& camera);
// The icons of region nodes and of state rows.
inline constexpr const char* kRegionIcon = "zone";
inline constexpr const char* kStateRowIcon = "devStateForStateCell";

// The code a camera event sets: `state` is the camera's new ZoConnectState. For 0 and 5 the
// device shows "离线" when a pane is assigned to it (`hasPaneAssignment`), else "未连接"; for 1
// it shows "连接中…" only when its camera is in the connect list (`inConnectList`), else it keeps
// `current`. Any other unknown state keeps `current`.
int32_t nodeStateForEvent(int state, int32_t current, bool hasPaneAssignment, bool inConnectList);
// The code a node of a freshly built tree takes from its camera's state when the page is shown
// again: like an event, without the two conditions; anything unknown reads 0.
int32_t nodeStateOnReentry(int state);

}  // namespace zo::liveview
