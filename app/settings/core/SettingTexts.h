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

// The version and run-log pages.
inline constexpr const char* kLogOpened = "日志已打开";
inline constexpr const char* kLogOpenFailed = "日志打开失败!";
inline constexpr const char* kLogClosed = "日志已关闭";
inline constexpr const char* kAllLogs = "全部日志";
inline constexpr const char* kErrorLogs = "错误日志";

// The users page.
inline constexpr const char* kChooseUser = "请选择用户！";
inline constexpr const char* kCannotDeleteSelf = "不能删除自己！";
inline constexpr const char* kEmptyUserName = "用户名不能为空！";
inline constexpr const char* kPasswordsDiffer = "两次输入的密码不一致！";
inline constexpr const char* kUserExists = "用户已经存在！";
inline constexpr const char* kConfirmDelete = "您确定删除？";
inline constexpr const char* kUserEdited = "用户信息编辑成功！";
inline constexpr const char* kUserEditFailed = "用户信息编辑失败！";
inline constexpr const char* kUserAddFailed = "用户添加失败！";
inline constexpr const char* kUserDeleteFailed = "用户删除失败！";

// The preferences page: the settings file could not be written.
inline constexpr const char* kSettingsNotSaved = "设置未能保存（磁盘已满或没有写入权限）！";

// The parameter navigator's items.
inline constexpr const char* kItemAlert = "报警设置";
inline constexpr const char* kItemSDCard = "SD卡";
inline constexpr const char* kItemLoginInfo = "登录信息";
inline constexpr const char* kItemSystem = "系统";
inline constexpr const char* kItemWireless = "无线连接";

// The camera parameter pages.
inline constexpr const char* kNotConnected = "设备未连接!";
// A read of the camera that failed: refused, or not the whole record.
inline constexpr const char* kRequestFailed = "请求失败!";
inline constexpr const char* kSetOk = "设置成功!";
inline constexpr const char* kSetFailed = "设置失败!";

}  // namespace zo::settings::text
