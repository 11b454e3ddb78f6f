// zo-cli param: the records of the system, network and account pages.
#include "app/model/PayloadAccount.h"
#include "app/model/PayloadTime.h"
#include "tools/zo-cli/commands/param_record.h"

namespace zo::tools::param {

namespace {

// Works for classes whose parser is a static initWithData taking just a pointer and a size; others
// need a codec of their own, as DeviceInfo has below.
template <class R>
Codec<R> codecOf(bool settable = true) {
  Codec<R> c;
  c.parse = [](const Bytes& b) { return R::initWithData(b.data(), static_cast<int>(b.size())); };
  // The compile-time test lets classes without model() use this template too. The codec therefore
  // lacks a model either when the class has none or when settable is false, and in both cases the
  // record needs set command 0.
  if constexpr (requires(const R& r) { r.model(); })
    if (settable) c.model = [](const R& r) { return r.model(); };
  return c;
}

// Parses with initWithNewData, which codecOf would not call. It sets no model, in keeping with the
// set command 0 of both records that use it.
Codec<DeviceInfo> deviceInfoCodec() {
  Codec<DeviceInfo> c;
  c.parse = [](const Bytes& b) { return DeviceInfo::initWithNewData(b.data(), static_cast<int>(b.size())); };
  return c;
}

// Shared by both device-info records, so a field added here shows up in both. The order of the
// list is the order in which the values are printed.
std::vector<Field<DeviceInfo>> deviceInfoFields() {
  using R = DeviceInfo;
  return {text("strCableMAC", &R::strCableMAC),
          text("strWifiMAC", &R::strWifiMAC),
          number("u32NetType", &R::u32NetType),
          text("strSoftVer", &R::strSoftVer),
          text("strHardVer", &R::strHardVer),
          text("strDeviceName", &R::strDeviceName),
          number("sUserNum", &R::sUserNum),
          text("strDeviceType", &R::strDeviceType),
          text("aszStartDate", &R::aszStartDate),
          number("s32SDStatus", &R::s32SDStatus),
          number("s32SDFreeSpace", &R::s32SDFreeSpace),
          number("s32SDTotalSpace", &R::s32SDTotalSpace),
          text("aszWebVersion", &R::aszWebVersion)};
}

}  // namespace

void addSystemRecords(std::vector<Record>& out) {
  out.push_back(describe<DeviceInfo>("device-info", "device information (0x7111)", 0x7111, 0,
                                     DeviceInfo::kNewSize, deviceInfoCodec(), deviceInfoFields()));
  // Differs from the record above only in the get command; minimum size, parser and fields are the
  // same.
  out.push_back(describe<DeviceInfo>("device-info-new", "device information, newer request (0x4117)", 0x4117,
                                     0, DeviceInfo::kNewSize, deviceInfoCodec(), deviceInfoFields()));
  {
    using R = NetParam;
    // Passing false leaves out the model even if NetParam has one, which keeps these settings
    // read-only together with set command 0.
    out.push_back(describe<R>(
        "network", "network settings (0x4101)", 0x4101, 0, R::kSize, codecOf<R>(false),
        {number("u32Channel", &R::u32Channel), text("strIPAddr", &R::strIPAddr),
         text("strNetMask", &R::strNetMask), text("strGateWay", &R::strGateWay),
         text("strFDNSIP", &R::strFDNSIP), text("strSDNSIP", &R::strSDNSIP), number("u32Port", &R::u32Port),
         number("u32DhcpFlag", &R::u32DhcpFlag), number("u32DnsDynFlag", &R::u32DnsDynFlag)}));
  }
  {
    using R = TimeParam;
    // The fields are separate numbers and only those given are changed. If build gets a current
    // reply, u32Hour=8 alone keeps the date, minute and second from that reply; without one they
    // hold a new TimeParam's values.
    out.push_back(describe<R>("time", "device date and time (0x7107 / 0x7108)", 0x7107, 0x7108, R::kSize,
                              codecOf<R>(),
                              {number("u32Year", &R::u32Year), number("u32Month", &R::u32Month),
                               number("u32Day", &R::u32Day), number("u32Hour", &R::u32Hour),
                               number("u32Minute", &R::u32Minute), number("u32Second", &R::u32Second)}));
  }
  {
    using R = TimeNTPInfo;
    out.push_back(describe<R>("ntp", "NTP settings (0x7109 / 0x7110)", 0x7109, 0x7110, R::kSize, codecOf<R>(),
                              {number("u32Channel", &R::u32Channel), number("u32Enable", &R::u32Enable),
                               number("u32Interval", &R::u32Interval), text("strSvr", &R::strSvr)}));
  }
  {
    using R = newTimeZone;
    out.push_back(describe<R>("zone-name", "time zone by name (0x4164 / 0x4165)", 0x4164, 0x4165, R::kSize,
                              codecOf<R>(), {text("timeName", &R::timeName), number("dst", &R::dst)}));
  }
  {
    using R = TimeZone;
    // The numbers run the other way round from the neighbouring records: the higher one, 0x7117,
    // reads and 0x7116 sets.
    out.push_back(describe<R>("zone", "time zone in hours (0x7117 / 0x7116)", 0x7117, 0x7116, R::kSize,
                              codecOf<R>(),
                              {number("u32Channel", &R::u32Channel), number("s32TimeZone", &R::s32TimeZone),
                               number("u32DstMode", &R::u32DstMode)}));
  }
  {
    using R = FishDevInfo;
    out.push_back(
        describe<R>("fish", "fish-eye parameters (0x4179)", 0x4179, 0, R::kReplySize, codecOf<R>(false),
                    {number("fish", &R::fish), number("mold", &R::mold), number("type", &R::type)}));
  }
  {
    using R = LoginInInfoCredentialRecordExt;
    Codec<R> c = codecOf<R>();
    // Dropping the parser makes build start from a new record every time, and that is the only
    // path on which prefill runs.
    c.parse = nullptr;  // set only
    // Runs before the given fields are applied, so a userName on the command line replaces this
    // default. The password has no such default and has to be given to be anything but the class's
    // own initial value.
    c.prefill = [](R& r, const Context& ctx) { r.userName = ctx.user; };
    out.push_back(describe<R>("account", "password change, extended form (0x4166; userName defaults to USER)",
                              0, 0x4166, 0, c,
                              {text("userName", &R::userName), text("password", &R::password)}));
  }
  {
    using R = LoginInInfoCredentialRecord;
    Codec<R> c = codecOf<R>();
    c.parse = nullptr;
    // For USER admin and password=new, the record holds admin as both userName and oldUserName,
    // new as password, and PASS as oldPassword. To rename the account, give userName; oldUserName
    // then still holds USER.
    c.prefill = [](R& r, const Context& ctx) {
      r.userName = r.oldUserName = ctx.user;
      r.oldPassword = ctx.pass;
    };
    // Get command and minimum reply size are 0 because nothing is read. Without a parser, the read
    // function that describe adds returns false.
    out.push_back(describe<R>("account-old",
                              "password change, older form (0x7106; the user names default to USER, "
                              "oldPassword to PASS)",
                              0, 0x7106, 0, c,
                              {text("userName", &R::userName), text("password", &R::password),
                               text("oldUserName", &R::oldUserName), text("oldPassword", &R::oldPassword)}));
  }
}

}  // namespace zo::tools::param
