// The system page's notices.
#pragma once

namespace zo::params::text {
inline constexpr const char* kSyncOk = "时间同步成功!";
// Also shown with nothing sent, when no device time has been read yet.
inline constexpr const char* kSyncFailed = "时间同步失败!";
// Needs both success flags; an NTP-only set raises the zone flag beforehand, so its single reply
// is enough.
inline constexpr const char* kSetOk = "设置成功!";
inline constexpr const char* kSetFailed = "设置失败!";
inline constexpr const char* kRebootOk = "重启成功，请重新连接!";
inline constexpr const char* kRebootFailed = "重启失败!";
inline constexpr const char* kResetOk = "恢复出厂设置成功，请重新连接!";
inline constexpr const char* kResetFailed = "恢复出厂设置失败!";
inline constexpr const char* kDeviceInfoFailed = "设备信息获取失败!";
inline constexpr const char* kWired = "有线";
inline constexpr const char* kWireless = "无线";
}  // namespace zo::params::text
