// The time-zone lists of the system page: the built-in rows as shown, the SDK table as a list, the
// rules that find a device's zone in them and the records filled from a chosen row.
#include <gtest/gtest.h>

#include "app/params/core/TimeZoneLists.h"
#include "sdk/control/ZoCamera.h"

namespace zo::params {
namespace {

TEST(ZoneListsTest, BuiltInListHas24WholeHourRowsWithTheirTitles) {
  ZoneList list = ZoneList::builtIn();
  EXPECT_FALSE(list.byName());
  ASSERT_EQ(list.titles().size(), 24u);
  EXPECT_EQ(list.titles().front(), "GMT-11 Midway Islands;Samoa;");
  EXPECT_EQ(list.titles().back(), "GMT+12 Wellington;Auckland;fiji");
  EXPECT_EQ(list.titles()[7], "GMT-4 Atlantic Time(Canada);");
  EXPECT_EQ(list.titles()[8], "GMT-3 Atlantic Time(Canada);");
  EXPECT_EQ(list.titles()[11], "GMT 0 London;Iceland;Lisbon;");
  EXPECT_EQ(list.titles()[22], "GMT+11 Magadan;New Caledonia;Solomon Islands;  ");
  for (int row = 0; row < 24; ++row) EXPECT_EQ(userChoseAllTimeZoneArr()[row].timeZone, row - 11);
}

TEST(ZoneListsTest, DeviceHoursFindTheirRowAndTheDstRule) {
  ZoneList list = ZoneList::builtIn();
  struct Case {
    int32_t hours;
    int row;  // -1: no row
    bool dstShown;
  };
  for (Case c : {Case{8, 19, false}, Case{-5, 6, true}, Case{-11, 0, false}, Case{12, 23, true},
                 Case{0, 11, true}, Case{13, -1, false}, Case{-12, -1, false}, Case{INT32_MIN, -1, false}}) {
    SCOPED_TRACE(c.hours);
    const int row = list.rowForHours(c.hours).value_or(-1);
    EXPECT_EQ(row, c.row);
    EXPECT_EQ(list.observesDst(row), c.dstShown);
  }
  EXPECT_FALSE(list.observesDst(-1));
  EXPECT_FALSE(list.observesDst(24));
}

TEST(ZoneListsTest, SdkTableBecomesTheNamedListInRowOrder) {
  const ZoneTable table = ZoCamera::GetAllTimeZoneDictionary();
  ASSERT_EQ(table.size(), 74u);
  ZoneList list = ZoneList::named(table);
  EXPECT_TRUE(list.byName());
  ASSERT_EQ(list.titles().size(), 74u);
  // Row 10 of the table ("10" sorts before "2" in the table, never in the list).
  const auto& row10 = table.at("10");
  EXPECT_EQ(list.titles()[10], row10.at("Zone") + " " + row10.at("pszCityName"));
  EXPECT_EQ(list.rowForName(row10.at("pszCityName")), 10);
  EXPECT_EQ(list.observesDst(10), row10.at("u32STDSign") != "0");
  EXPECT_EQ(list.rowForName("Nowhere/At_All"), std::nullopt);
  EXPECT_EQ(list.rowOfTitle(list.titles()[40]), 40);
  EXPECT_EQ(list.rowOfTitle("not a title"), 0);
}

TEST(ZoneListsTest, AMalformedTableStopsAtItsFirstGapAndReadsSignsAsNumbers) {
  ZoneTable table = {
      {"0", {{"pszCityName", "A/One"}, {"Zone", "GMT+1:00"}, {"u32STDSign", "1"}}},
      {"1", {{"pszCityName", "B/Two"}, {"Zone", "GMT+2:00"}, {"u32STDSign", "x"}}},
      {"2", {{"Zone", "GMT+3:00"}}},  // no name, no sign
      {"4", {{"pszCityName", "D/Four"}, {"Zone", "GMT+4:00"}, {"u32STDSign", "1"}}},
  };
  ZoneList list = ZoneList::named(table);
  ASSERT_EQ(list.titles().size(), 3u);
  EXPECT_EQ(list.titles()[2], "GMT+3:00 ");
  EXPECT_TRUE(list.observesDst(0));
  EXPECT_FALSE(list.observesDst(1));
  EXPECT_FALSE(list.observesDst(2));
}

TEST(ZoneListsTest, TheChosenRowFillsTheHeldRecordOfItsForm) {
  ZoneList hours = ZoneList::builtIn();
  // After a zone reply that was not 12 bytes the page holds an all-zero record.
  TimeZone old;
  ASSERT_TRUE(hours.fill(old, 6, true));
  EXPECT_EQ(old.model(), (std::vector<uint8_t>{0, 0, 0, 0, 0xFB, 0xFF, 0xFF, 0xFF, 1, 0, 0, 0}));
  old.u32Channel = 3;
  ASSERT_TRUE(hours.fill(old, 19, false));
  EXPECT_EQ(old.model(), (std::vector<uint8_t>{3, 0, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0}));
  newTimeZone unused;
  EXPECT_FALSE(hours.fill(unused, 0, false));  // a list fills only its own form
  EXPECT_FALSE(hours.fill(old, 24, false));

  ZoneList names = ZoneList::named(ZoCamera::GetAllTimeZoneDictionary());
  newTimeZone named;
  ASSERT_TRUE(names.fill(named, 5, true));
  EXPECT_EQ(named.timeName, ZoCamera::GetAllTimeZoneDictionary().at("5").at("pszCityName"));
  EXPECT_EQ(named.dst, 1);
  EXPECT_EQ(named.model().size(), 40u);
  EXPECT_FALSE(names.fill(old, 0, false));
}

}  // namespace
}  // namespace zo::params
