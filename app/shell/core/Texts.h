// The shell's interface text. The Chinese text is both the key and the shown text (the interface
// has one language); every string the shell shows comes from here.
#pragma once

namespace zo::shell::text {

// The display name: names the title strip, the run-log folder and files and the storage folders
// (zo::folders::appName() holds the same name for the folders).
inline constexpr const char* kDisplayName = "Mirvane";

inline constexpr const char* kProductLabel = "IP CAMERA";
inline constexpr const char* kUserPrefix = "用户：";
inline constexpr const char* kNobody = "无";
inline constexpr const char* kLoading = "数据正在加载，请稍后…";
inline constexpr const char* kQuitting = "正在退出，请稍后…";

// Top buttons.
inline constexpr const char* kPreview = "预览";
inline constexpr const char* kAutoAdd = "自动添加设备";
inline constexpr const char* kLocalPlayback = "本地回放";
inline constexpr const char* kRemotePlayback = "远程回放";
inline constexpr const char* kSettings = "设置";
inline constexpr const char* kLogout = "注销用户";
inline constexpr const char* kQuit = "退出程序";

// Dialogs.
inline constexpr const char* kTitleTip = "提示";
inline constexpr const char* kTitleWarn = "警告";
inline constexpr const char* kTitleLogin = "登录";
inline constexpr const char* kOk = "确定";
inline constexpr const char* kCancel = "取消";
inline constexpr const char* kConfirmLogout = "你确定要注销用户？";
inline constexpr const char* kConfirmQuit = "你确定要退出系统？";
inline constexpr const char* kUserNameCaption = "用户名：";
inline constexpr const char* kPasswordCaption = "密码：";
inline constexpr const char* kWrongPassword = "密码输入错误！";
inline constexpr const char* kUnknownUser = "该用户不存在，请重新选择！";
// Followed by the database file's path.
inline constexpr const char* kDatabaseUnusable =
    "应用数据库无法打开（被其他程序占用或已损坏），本次运行的设备与用户都不会被保存：";
// Followed by the data folder and, in brackets, the system's reason.
inline constexpr const char* kDataFolderUnusable =
    "数据文件夹无法创建或写入，本次运行的设备与用户都不会被保存：";
inline constexpr const char* kSettingsNotKept = "设置文件夹无法创建或写入，本次运行更改的设置都不会被保存：";
// Followed by the path the unreadable settings file was moved to.
inline constexpr const char* kSettingsSetAside = "设置文件无法读取，本次使用默认设置；原文件已另存为：";
inline constexpr const char* kUsersUnreadable = "无法读取用户信息（数据库被占用或已损坏），请稍后重试！";

// Notices.
inline constexpr const char* kStoppingPlayback = "正在停止回放，请稍候……";
inline constexpr const char* kOneKeyAdding = "一键添加中!请稍候~";
inline constexpr const char* kLogOpened = "日志已打开";

// The default application user of a first run.
inline constexpr const char* kDefaultUser = "admin";
inline constexpr const char* kDefaultRights = "admin";

// Device records of the one-key LAN add.
inline constexpr const char* kRootRegion = "区域";
inline constexpr const char* kFactoryUser = "admin";
inline constexpr const char* kFactoryPassword = "kevro";

}  // namespace zo::shell::text
