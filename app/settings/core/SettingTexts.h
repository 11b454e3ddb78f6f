// The settings pages' interface text. The Chinese text is both the key and the shown text (the
// interface has one language).
#pragma once

namespace zo::settings::text {

// The settings menu.
inline constexpr const char* kDevManage = "设备管理";
inline constexpr const char* kParams = "参数设置";
inline constexpr const char* kUsers = "用户管理";
inline constexpr const char* kOther = "其他管理";
inline constexpr const char* kVersion = "版本信息";
inline constexpr const char* kRunLog = "运行日志";

// The camera parameter pages.
inline constexpr const char* kNotConnected = "设备未连接!";
inline constexpr const char* kSetOk = "设置成功!";
inline constexpr const char* kSetFailed = "设置失败!";

}  // namespace zo::settings::text
