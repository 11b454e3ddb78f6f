/*
 * Checks how the model records turn stored columns and constructor arguments into fields. Rows go
 * in as maps from column name to typed value, and the tests read back the texts, flags and times
 * that result. The device tests also cover the child list and the way back to columns. Video times
 * depend on the local time zone, so their tests share a fixture that sets the zone and puts the
 * old one back.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "app/model/DevItem.h"
#include "app/model/LocalVideoItem.h"
#include "app/model/SearchDeviceItem.h"
#include "app/model/UserInfoModel.h"

using namespace zo::model;

namespace {

TEST(DevItem, FromRowsAndDesignatedInit) {
  auto regionItem = DevItem::initWithNSDictionary(
      {{"isTheRegion", int64_t(1)}, {"regionName", std::string("区域")}, {"dev_uid", std::string("")}});
  EXPECT_TRUE(regionItem->isNodeAsRegion());
  EXPECT_EQ(regionItem->description(), "区域");
  EXPECT_EQ(regionItem->video_quality, "0");

  DevItem d("ABCD-123456-ABCDE", "", "front", "pw", "admin", "pw", "", 1, "", false, "区域", false);
  EXPECT_EQ(d.video_quality, "1");
  EXPECT_EQ(d.isTheRegion, "0");
  EXPECT_EQ(d.isAutoSize, "0");
  EXPECT_FALSE(d.isNodeAsRegion());
  // A device describes itself as its UID and name joined with no separator, while the region above
  // gives just its region name.
  EXPECT_EQ(d.description(), "ABCD-123456-ABCDEfront");

  // Texts "1"/"YES" read as true; a missing key gives an empty text or "0".
  auto fromText = DevItem::initWithNSDictionary({{"isTheRegion", std::string("YES")},
                                                 {"isAutoSize", std::string("1")},
                                                 {"video_quality", std::string("1")}});
  EXPECT_EQ(fromText->isTheRegion, "1");
  EXPECT_EQ(fromText->isAutoSize, "1");
  EXPECT_EQ(fromText->video_quality, "1");
  EXPECT_EQ(fromText->dev_uid, "");
  // The columns go back into the tables under the same names.
  auto cols = d.columns();
  ASSERT_EQ(cols.size(), 12u);
  EXPECT_EQ(cols[0].first, "dev_uid");
  // Index 7 matches the eighth constructor argument, the quality 1, so a reordered column list
  // fails here.
  EXPECT_EQ(valueText(cols[7].second), "1");
}

TEST(DevItem, PlaceholderHasNoChildList) {
  auto holder = DevItem::initAsOneDeviceDeStateItem();
  EXPECT_FALSE(holder->isNodeInLiveShowVC());
  holder->addSonItem(std::make_shared<DevItem>("u", "", "", "", "", "", "", 0, "", false, "", false));
  EXPECT_EQ(holder->getBelowSonArrayNumbers(), 0u);

  DevItem parent("", "", "", "", "", "", "", 0, "Hall", true, "区域", false);
  auto child = std::make_shared<DevItem>("u", "", "n", "", "", "", "", 0, "", false, "Hall", false);
  parent.addSonItem(child);
  // The returned list is a snapshot: it still holds one child after the second add, while the
  // parent counts the same child twice.
  auto copy = parent.getBelowSonArray();
  parent.addSonItem(child);
  EXPECT_EQ(copy.size(), 1u);
  EXPECT_EQ(parent.getBelowSonArrayNumbers(), 2u);
}

class LocalVideoTimes : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* tz = std::getenv("TZ");
    // Copied at once, because the pointer from getenv may no longer be valid after setenv changes
    // the variable.
    saved = tz ? tz : "";
    hadTz = tz != nullptr;
    ::setenv("TZ", "Asia/Shanghai", 1);
    ::tzset();
  }
  void TearDown() override {
    if (hadTz)
      ::setenv("TZ", saved.c_str(), 1);
    else
      ::unsetenv("TZ");
    ::tzset();
  }
  std::string saved;
  // Tells an unset TZ from an empty one, so that TearDown unsets it instead of leaving an empty
  // value behind.
  bool hadTz = false;
};

TEST_F(LocalVideoTimes, TimesComeFromDayAndTimeTexts) {
  LocalVideoItem v("UID", "20260301", "100000", "100002", 0, "mp4", false);
  EXPECT_EQ(v.dateAndStartTimeStr, "20260301100000");
  EXPECT_EQ(v.startTime, 1772330400);  // 2026-03-01 10:00:00 +08:00
  EXPECT_EQ(v.endTime - v.startTime, 2);
  v.setStartTimeStr("110000");
  EXPECT_EQ(v.dateAndStartTimeStr, "20260301100000");  // the key stays
  EXPECT_EQ(v.startTime, 1772330400 + 3600);

  LocalVideoItem late("UID", "20260301", "235959", "000001", 0, "mp4", false);
  // Both texts are read on the same day, with no roll past midnight: 00:00:01 lies 86398 seconds
  // before 23:59:59.
  EXPECT_LT(late.endTime, late.startTime);

  // In order: empty, 13 digits, 31 February, a letter in the last place, month 13. Each gives 0
  // rather than a date carried over into the next month or year.
  for (const char* bad : {"", "2026030110000", "20260231100000", "2026030110000x", "20261301100000"})
    EXPECT_EQ(LocalVideoItem::secondsFromDateTimeText(bad), 0) << bad;

  auto fromRow = LocalVideoItem::initWithDict({{"dev_uid", std::string("UID")},
                                               {"dateTime", std::string("20260301")},
                                               {"startTime", std::string("100000")},
                                               {"endTime", std::string("100500")},
                                               {"dateAndStartTime", std::string("KEY")},
                                               {"videoRecordType", int64_t(1)},
                                               {"videoType", std::string("mp4")},
                                               {"isDownLoad", int64_t(1)}});
  // A stored key wins over one built from day and start text, yet the times still come from their
  // own columns: 10:00:00 to 10:05:00 is 300 seconds.
  EXPECT_EQ(fromRow->dateAndStartTimeStr, "KEY");
  EXPECT_EQ(fromRow->endTime - fromRow->startTime, 300);
  EXPECT_EQ(fromRow->vidRecType, 1);
  EXPECT_TRUE(fromRow->isDownLoad);
}

TEST(UserInfoModel, OneNumIsText) {
  auto u = UserInfoModel::initWithNSDictionary({{"userName", std::string("a")}, {"oneNum", int64_t(0)}});
  EXPECT_EQ(u->oneNum, "0");
  EXPECT_EQ(UserInfoModel("a", "b", "c", 12).oneNum, "12");
}

TEST(SearchDeviceItem, InvalidUtf8GivesEmptyText) {
  // 0xC3 opens a two-byte UTF-8 sequence but 0x28 cannot continue it, so the name is invalid. The
  // null version ends as empty text too.
  const char bad[] = {'\xC3', '\x28', 0};
  SearchDeviceItem item("ABCD-123456-ABCDE", "192.168.1.9", 80, bad, nullptr);
  EXPECT_EQ(item.uid, "ABCD-123456-ABCDE");
  EXPECT_EQ(item.ip, "192.168.1.9");
  EXPECT_EQ(item.port, 80);
  EXPECT_EQ(item.name, "");
  EXPECT_EQ(item.version, "");
  SearchDeviceItem cn("u", "ip", 1, "前门", "v1");
  EXPECT_EQ(cn.name, "前门");
}

}  // namespace
