// Command ids of the system page.
#pragma once

namespace zo::params::cmd {
// Replies are told apart by these same ids: SystemSettings::handleReply switches on the values
// that the page's requests were sent with.
enum : int {
  kNetParamGet = 0x4101,
  kDeviceInfoGet = 0x4117,
  kZoneNameGet = 0x4164,
  kZoneNameSet = 0x4165,
  kTimeGet = 0x7107,
  kTimeSet = 0x7108,
  kNtpGet = 0x7109,
  kNtpSet = 0x7110,
  kDeviceInfoGetOld = 0x7111,
  kDeviceInfoFollowUp = 0x7114,
  kZoneHoursSet = 0x7116,
  kZoneHoursGet = 0x7117,
  kReboot = 0x9101,
  kFactoryReset = 0x9102,
};
}  // namespace zo::params::cmd
