// Device information, the packed date-time, the time-zone table and the capability bitmap.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "sdk/control/ZoCommandFunction.h"
#include "sdk/control/ZoDeviceInfo.h"

namespace {

// Zeroes the whole record first, so a text shorter than its field ends in a zero. The copy stops
// at the field width, so a text that fills the field has no terminator.
ZoDeviceInfoRecord record(const char* model, const char* firmware) {
  ZoDeviceInfoRecord r;
  std::memset(&r, 0, sizeof r);
  std::memcpy(r.aszSystemModel, model, std::min(std::strlen(model), sizeof r.aszSystemModel));
  std::memcpy(r.aszSystemSoftVersion, firmware,
              std::min(std::strlen(firmware), sizeof r.aszSystemSoftVersion));
  return r;
}

TEST(DeviceInfo, ChipVersionAndBitRateLimit) {
  struct Case {
    const char* model;
    const char* firmware;
    int chip;
    bool limited;
  } cases[] = {
      {"C9Sn", "V1-20151127", 1, false},  // chip 1 is never limited
      {"CXSn", "V1-20151127", 0, true},    {"CXSn", "V1-20160315", 0, true},
      {"CXSn", "V1-20151126", 0, false},   {"CXSn", "V1-20160316", 0, false},
      {"9XSn", "V1-20160101", 0, true},     // "9" as the first character does not count
      {"9", "V1-2016010", 0, false},        // one character; date of seven digits
      {"CXSn", "V1-2-20160101", 0, false},  // two dashes
  };
  // The limit covers firmware dates from 20151127 to 20160315 with both ends included: one day
  // earlier or later gives false. A "9" after the first character makes the chip 1, which is why
  // "C9Sn" and "9XSn" differ.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.model) + " " + c.firmware);
    ZoDeviceInfo info(record(c.model, c.firmware));
    EXPECT_EQ(info.getChipVersion(), c.chip);
    EXPECT_EQ(info.isLimitMaxBitRate(), c.limited);
  }
}

TEST(DeviceInfo, TextFieldsAreReadWithinTheirWidth) {
  ZoDeviceInfoRecord r;
  std::memset(&r, 'A', sizeof r);  // no terminating zero anywhere
  ZoDeviceInfo info(r);
  EXPECT_EQ(info.model().size(), 40u);
  EXPECT_EQ(info.softwareVersion().size(), 64u);
  uint8_t bytes[376] = {};
  bytes[0] = 7;
  // Four 0xFF bytes at offset 292 are read as one signed 32-bit status, giving -1. The record
  // takes 376 bytes, and an input of 375 is refused.
  bytes[292] = 0xFF, bytes[293] = 0xFF, bytes[294] = 0xFF, bytes[295] = 0xFF;
  ZoDeviceInfoRecord parsed;
  ASSERT_TRUE(ZoDeviceInfo::fromBytes(bytes, 376, &parsed));
  EXPECT_EQ(parsed.u32Channel, 7u);
  EXPECT_EQ(parsed.s32SDStatus, -1);
  EXPECT_FALSE(ZoDeviceInfo::fromBytes(bytes, 375, &parsed));
}

TEST(TimeDay, PacksLocalTimeWithSundayFirstWeekday) {
  // The expected hour depends on a fixed zone: second 0 is 00:00 UTC and 08:00 in Shanghai. tzset
  // makes the C library take up the changed variable.
  setenv("TZ", "Asia/Shanghai", 1);
  tzset();
  ZoTimeDay t = zoTimeDayFromSeconds(0);
  EXPECT_EQ(t.year, 1970);
  EXPECT_EQ(t.month, 1);
  EXPECT_EQ(t.day, 1);
  EXPECT_EQ(t.hour, 8);
  EXPECT_EQ(t.minute, 0);
  EXPECT_EQ(t.wday, 5) << "1970-01-01 was a Thursday: 5 when Sunday is 1";
  uint8_t wire[8];
  ZoTimeDay{2020, 3, 9, 21, 5, 7, 2}.encode(wire);
  // The year takes two bytes, low byte first: 2020 is 0x07E4, so E4 07. The other six fields take
  // one byte each.
  const uint8_t expect[8] = {0xE4, 0x07, 3, 9, 21, 5, 7, 2};
  EXPECT_EQ(std::memcmp(wire, expect, 8), 0);
  EXPECT_EQ(ZoTimeDay::decode(wire), (ZoTimeDay{2020, 3, 9, 21, 5, 7, 2}));
  unsetenv("TZ");
  tzset();
}

TEST(TimeZones, TableRows) {
  ASSERT_NE(ZoTimeZone_GetRow(73), nullptr);
  EXPECT_STREQ(ZoTimeZone_GetRow(73)->pszCityName, "Pacific/Tongatapu");
  EXPECT_EQ(ZoTimeZone_GetRow(74), nullptr);
  EXPECT_EQ(ZoTimeZone_GetRow(-1), nullptr);
  auto all = ZoTimeZone_AllRows();
  EXPECT_EQ(all.size(), 74u);
  EXPECT_EQ(all["15"]["Zone"], "GMT-4:30");
  EXPECT_EQ(all["6"]["Zone"], "GMT-7:00");
  int dst = 0;
  // The sign is text, so it is turned into a string to compare its characters and not its address.
  for (int i = 0; i < kZoTimeZoneCount; ++i) dst += std::string(ZoTimeZone_GetRow(i)->u32STDSign) == "1";
  EXPECT_EQ(dst, 41);
}

TEST(CommandFunction, BitmapLookups) {
  uint8_t bitmap[256] = {};
  bitmap[0] = 0x01;
  // A command's table index picks its bit, counted from the lowest: 226 is 28 * 8 + 2, hence 0x04
  // in byte 28.
  bitmap[28] = 0x04;
  ZoCommandFunction f(bitmap);
  EXPECT_TRUE(f.getCmdFunction(0x1001));
  EXPECT_FALSE(f.getCmdFunction(0x1002));
  EXPECT_FALSE(f.getCmdFunction(0x413C)) << "not in the table";
  EXPECT_TRUE(f.getCmdFunction(0x41AD)) << "index 226: bit 2 of byte 28";
  std::memset(bitmap, 0xFF, sizeof bitmap);
  f.setFunction(bitmap);
  // With every bit set, a false answer comes from the lookup itself and not from the bitmap.
  EXPECT_FALSE(f.getCmdFunction(0x481B));
  EXPECT_FALSE(f.getCmdFunction(0x416D));
  // The round trip also rules out duplicate ids, since a repeated id could not return both of its
  // indexes.
  for (int i = 0; i < kZoCommandIdCount; ++i) EXPECT_EQ(ZoCommandId_Index(ZoCommandId_At(i)), i);
  EXPECT_EQ(zoHexString(bitmap, 2), "FF FF ");
}

}  // namespace
