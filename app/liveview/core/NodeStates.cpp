/*
 * Translates in two steps: a camera's ZoConnectState becomes a node code, and the code becomes the
 * text and icon name that a tree shows. A running event goes through nodeStateForEvent, which
 * needs the node's current code; a rebuilt tree has none and uses nodeStateOnReentry. No function
 * here keeps state, so they can be called in any order.
 */
#include "app/liveview/core/NodeStates.h"

#include "sdk/control/ZoCamera.h"

namespace zo::liveview {

const char* nodeStateText(int32_t code) {
  switch (code) {
    case kNodeNotConnected:
      return "未连接";
    case kNodeOnline:
      return "在线";
    case kNodeConnectFailed:
      return "连接失败!";
    case kNodeWrongPassword:
      return "密码错误!";
    case kNodeConnecting:
      return "连接中…";
    case kNodeInvalidUid:
      return "无效UID!";
    case kNodeWrongUid:
      return "错误UID!";
    case kNodeOffline:
    default:
      return "离线";
  }
}

std::string nodeStateLabel(int32_t code) { return std::string("[ ") + nodeStateText(code) + " ]"; }

const char* nodeIconName(int32_t code, const NodeCameraFlags& camera) {
  switch (code) {
    case kNodeOnline:
      // Live video is tested first: a recording or alarm flag has no effect on the icon while the
      // camera is not live.
      if (!camera.isLiveShow) return "dev_stateNormal";
      // The pair must come before the single flags, or an alarm during recording would show as
      // recording only.
      if (camera.isRecording && camera.isDeviceAlarmMessageState) return "dev_stateRecordAndAlert";
      if (camera.isRecording) return "dev_stateRecord";
      if (camera.isDeviceAlarmMessageState) return "dev_stateAlert";
      return "dev_stateLiveShow";
    case kNodeConnectFailed:
      return "dev_stateConnectFail";
    case kNodeWrongPassword:
      return "dev_stateWrongPassword";
    default:
      return "dev_stateNotConnect";
  }
}

int32_t nodeStateForEvent(int state, int32_t current, bool hasPaneAssignment, bool inConnectList) {
  switch (state) {
    case ZO_CONNECT_LOGGED_IN:
      return kNodeOnline;
    case ZO_CONNECT_CONNECTING:
      return inConnectList ? kNodeConnecting : current;
    case ZO_CONNECT_WRONG_PASSWORD:
      return kNodeWrongPassword;
    // Code 5 with a pane assigned, 0 without.
    case ZO_CONNECT_DISCONNECTED:
    case ZO_CONNECT_STREAM_LOST:
      return hasPaneAssignment ? kNodeOffline : kNodeNotConnected;
    case ZO_CONNECT_OPEN_FAILED:
      return kNodeInvalidUid;
    case ZO_CONNECT_NO_SERVER:
      return kNodeWrongUid;
    default:
      return current;
  }
}

int32_t nodeStateOnReentry(int state) {
  switch (state) {
    case ZO_CONNECT_LOGGED_IN:
      return kNodeOnline;
    case ZO_CONNECT_CONNECTING:
      return kNodeConnecting;
    case ZO_CONNECT_WRONG_PASSWORD:
      return kNodeWrongPassword;
    case ZO_CONNECT_OPEN_FAILED:
      return kNodeInvalidUid;
    case ZO_CONNECT_NO_SERVER:
      return kNodeWrongUid;
    // Disconnected and stream-lost cameras land here too, giving 0 where an event could give 5.
    default:
      return kNodeNotConnected;
  }
}

}  // namespace zo::liveview
