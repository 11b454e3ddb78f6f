// The device-management page's interface text. The Chinese text is both the key and the shown text
// (the interface has one language).
#pragma once

namespace zo::devices::text {

// Buttons, in tag order (three groups: regions, devices by UID, LAN).
inline constexpr const char* kButtons[9] = {"添加区域", "修改区域", "删除区域", "输入设备UID", "修改设备",
                                            "删除设备", "添加",     "搜索",     "选择全部"};
inline constexpr const char* kManageMenu = "设备管理";
inline constexpr const char* kListColumn = "列表";
inline constexpr const char* kNumberColumn = "序号";

// Dialog titles and captions.
inline constexpr const char* kAddRegionTitle = "添加区域";
inline constexpr const char* kEditRegionTitle = "编辑区域";
inline constexpr const char* kAddDeviceTitle = "添加设备";
inline constexpr const char* kEditDeviceTitle = "编辑设备";
// The captions carry their own full-width colon, so a label that appends one would show two.
inline constexpr const char* kRegionNameCaption = "区域名称：";
inline constexpr const char* kParentRegionCaption = "所属区域：";
inline constexpr const char* kUidCaption = "UID：";
inline constexpr const char* kNameCaption = "名称：";
inline constexpr const char* kUserCaption = "用户名：";
inline constexpr const char* kPasswordCaption = "密码：";
inline constexpr const char* kRegionCaption = "区域：";

// Regions.
inline constexpr const char* kChooseParentRegion = "请选择父层区域！";
inline constexpr const char* kChooseRegionToEdit = "请选择要修改的区域！";
inline constexpr const char* kRegionNotEditable = "该区域不能编辑！";
inline constexpr const char* kRegionNameEmpty = "区域名称不能为空！";
inline constexpr const char* kRegionNameReserved = "该名称不能使用！";
inline constexpr const char* kRegionNameTaken = "区域名称已经存在！";
inline constexpr const char* kRegionNotAdded = "区域添加失败！";
inline constexpr const char* kRegionNotRenamed = "区域名称未能修改！";

// Devices by UID.
inline constexpr const char* kUidEmpty = "IP或域名不能为空！";
// The only notice here in English; the text is shown as it stands.
inline constexpr const char* kUidUnavailable = "Unavailable UID";
// Begins with a space because it is joined behind other text, as in "ABC-1 设备已经存在！".
inline constexpr const char* kDeviceExistsSuffix = " 设备已经存在！";
inline constexpr const char* kChooseDeviceToEdit = "请选择要修改的设备！";
inline constexpr const char* kDeviceNotAdded = "设备添加失败！";
inline constexpr const char* kDeviceNotEdited = "设备信息未能修改！";
// Tells the operator that the device is logged in and must be disconnected before its password can
// change; DeviceDialog::passwordLocked carries that state.
inline constexpr const char* kPasswordLocked = "设备已登录，断开连接后才能修改密码";
// The limit counts bytes, not characters: a Chinese character usually takes three bytes in UTF-8,
// so 85 of them already fill the 255.
inline constexpr const char* kUserTooLong = "用户名过长，最多255字节！";
inline constexpr const char* kPasswordTooLong = "密码过长，最多255字节！";
// A std::string can hold a zero byte, but code reading it as a C string would stop there and see a
// shorter name.
inline constexpr const char* kUserHasZeroByte = "用户名不能含有空字符！";
inline constexpr const char* kPasswordHasZeroByte = "密码不能含有空字符！";

// Deletion.
inline constexpr const char* kConfirmDelete = "您确定删除？";
inline constexpr const char* kChooseRegionToDelete = "请选择要删除的区域！";
// Asks for the channel to be closed before deleting; DeviceManager::isBusy counts a camera as in
// use when it is logged in or shown in a live pane.
inline constexpr const char* kDeviceInUse = "区域有通道正在使用，关闭通道后再删除";
inline constexpr const char* kDeleting = "正在删除，请稍候……";
// Ends in a colon because the names of what could not be deleted follow it.
inline constexpr const char* kNotDeletedPrefix = "以下未能删除：";

// LAN.
inline constexpr const char* kChooseRegionToAddTo = "请选择要添加的区域！";
inline constexpr const char* kSearching = "正在搜索……";
// Not a final state: LanList still accepts a late answer after NoAnswer, lists it and moves on to
// Answered.
inline constexpr const char* kNoAnswer = "没有设备应答";

}  // namespace zo::devices::text
