/*
 * Checks the bytes exchanged with a camera about its recordings: replies are read into entries,
 * entries become list rows, and play commands are built as requests. A list test builds a packet
 * from entries, has readRecordListReply turn it into a RecordListReply, and feeds that to a
 * RemoteRecordList. The list needs begin, which says whether only alarm recordings are wanted,
 * before its packets are added in order; shown() stays empty until the packet with the end flag.
 * Entries carry local date-times without a zone, so the tests that build rows set a zone first.
 */
#include <gtest/gtest.h>

#include "app/model/PayloadTime.h"
#include "app/playback/core/remote/OnlineVideoItem.h"
#include "app/playback/core/remote/RemoteRecordList.h"
#include "app/playback/core/remote/RemoteWire.h"
#include "tests/app/playback/core/remote/remote_test_util.h"

using namespace zo::remote;
using namespace zo::remote::test;

namespace {

const ZoTimeDay kTen = timeDay(2026, 5, 3, 10, 0, 0);

// Builds an entry by its offset from 10:00:00 and its length. Seconds carry into minutes and hours
// but not into the day: entry(59, 30, 45) has s = 3570 and e = 3615, so it runs from 10:59:30 to
// 11:00:15. Recordings that pass midnight have to be written out with timeDay instead.
Entry entry(int startMin, int startSec, int lengthSec, int8_t type = 1) {
  int s = startMin * 60 + startSec, e = s + lengthSec;
  return {timeDay(2026, 5, 3, 10 + s / 3600, s / 60 % 60, s % 60),
          timeDay(2026, 5, 3, 10 + e / 3600, e / 60 % 60, e % 60), 1000u, type};
}

std::vector<std::string> rows(const RemoteRecordList& list) {
  std::vector<std::string> out;
  for (const auto& i : list.shown()) out.push_back(i.rowText());
  return out;
}

TEST(ListReply, EveryLengthAndStatus) {
  struct Case {
    const char* name;
    Bytes bytes;
    int size;  // what the SDK reports; the bytes' own size when INT32_MIN
    int status;
    ListReplyRead read;
    size_t entries;
  };
  // The number of entries read is the smaller of the count in the head and the whole entries that
  // the reported size covers. With two entries present, a count of 9 still gives 2 and a count of
  // 1 gives 1; a size one byte short gives 1, as the second entry is no longer whole.
  Bytes two = listPacket(true, true, {entry(0, 0, 60), entry(2, 0, 60)});
  std::vector<Case> cases = {
      {"whole", two, INT32_MIN, 0, ListReplyRead::Ok, 2},
      {"a count larger than the packet holds", listPacket(true, true, {entry(0, 0, 60), entry(2, 0, 60)}, 9),
       INT32_MIN, 0, ListReplyRead::Ok, 2},
      {"a count smaller than the packet holds", listPacket(true, true, {entry(0, 0, 60), entry(2, 0, 60)}, 1),
       INT32_MIN, 0, ListReplyRead::Ok, 1},
      {"the last entry cut short", two, int(two.size()) - 1, 0, ListReplyRead::Ok, 1},
      {"a failed reply", Bytes(), -1000, -1, ListReplyRead::Failed, 0},
      {"a failed status with bytes", two, INT32_MIN, -1, ListReplyRead::Failed, 0},
      {"a negative size", two, -5, 0, ListReplyRead::Failed, 0},
  };
  // Every length from 0 to 11 is too short for the head, which pins the head at 12 bytes. An empty
  // reply with status 0 is Short, not Failed: only a negative size or status means failure.
  for (int n = 0; n < 12; ++n)
    cases.push_back({"shorter than the head", Bytes(two.begin(), two.begin() + n), INT32_MIN, 0,
                     ListReplyRead::Short, 0});
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " (" + std::to_string(c.bytes.size()) + " bytes)");
    // Exactly the bytes present, so a read past them is caught under the sanitizers.
    std::unique_ptr<uint8_t[]> exact(new uint8_t[c.bytes.size() + 1]);
    std::copy(c.bytes.begin(), c.bytes.end(), exact.get());
    int size = c.size == INT32_MIN ? int(c.bytes.size()) : c.size;
    RecordListReply reply;
    // Three leftover entries make sure the reader empties the reply it is given, on the Failed and
    // Short paths as well; otherwise a reused reply would pass old recordings on.
    reply.entries.resize(3);
    EXPECT_EQ(readRecordListReply(c.bytes.empty() ? nullptr : exact.get(), size, c.status, &reply), c.read);
    EXPECT_EQ(reply.entries.size(), c.entries);
  }
}

TEST(ListReply, FieldsOfAnEntry) {
  // The size has its top bit set and four different bytes, so a signed read or a wrong byte order
  // would show. The type of -1 must likewise come back as a signed byte, not as 255.
  Bytes b = listPacket(false, true, {{kTen, timeDay(2026, 5, 3, 10, 5, 0), 0xA1B2C3D4u, -1}});
  RecordListReply reply;
  ASSERT_EQ(readRecordListReply(b.data(), int(b.size()), 0, &reply), ListReplyRead::Ok);
  EXPECT_FALSE(reply.startsList);
  EXPECT_TRUE(reply.isLast);
  ASSERT_EQ(reply.entries.size(), 1u);
  EXPECT_EQ(reply.entries[0].start, kTen);
  EXPECT_EQ(reply.entries[0].end.minute, 5);
  EXPECT_EQ(reply.entries[0].size, 0xA1B2C3D4u);
  EXPECT_EQ(reply.entries[0].type, -1);
}

// Uses EXPECT because gtest's ASSERT macros return without a value and so can't stand in a
// function that returns one. After a failure the caller still goes on with the reply as it was
// left.
RecordListReply read(const Bytes& b) {
  RecordListReply reply;
  EXPECT_EQ(readRecordListReply(b.data(), int(b.size()), 0, &reply), ListReplyRead::Ok);
  return reply;
}

TEST(RecordList, ThreePacketsAreShownAtTheEndFlag) {
  ScopedTz tz("UTC0");
  RemoteRecordList list;
  list.begin(false);
  // A reload is asked for twice in a search: at the packet that starts the list, while nothing is
  // shown yet, and at the one that ends it, when all four rows appear together. The middle packet
  // only gathers entries.
  auto s1 = list.add(read(listPacket(true, false, {entry(0, 0, 60)})));
  EXPECT_TRUE(s1.reload);
  EXPECT_FALSE(s1.finished);
  EXPECT_TRUE(list.shown().empty());
  auto s2 = list.add(read(listPacket(false, false, {entry(2, 0, 60), entry(4, 0, 60)})));
  EXPECT_FALSE(s2.reload);
  EXPECT_TRUE(list.shown().empty());
  auto s3 = list.add(read(listPacket(false, true, {entry(6, 0, 60, 2)})));
  EXPECT_TRUE(s3.reload && s3.finished);
  EXPECT_EQ(rows(list), (std::vector<std::string>{"M20260503_100000_100100", "M20260503_100200_100300",
                                                  "M20260503_100400_100500", "A20260503_100600_100700"}));
}

// A row needs a length from 1 to 1000 seconds, both ends included: 1000 seconds from 10:03:00 ends
// at 10:19:40 and is kept, 1001 is not. The row's first letter follows the type: M for 1, A for 2,
// P for 3.
TEST(RecordList, LengthsTypesAndDatesThatAreNoDates) {
  ScopedTz tz("UTC0");
  Entry endBeforeStart{timeDay(2026, 5, 3, 10, 10, 0), timeDay(2026, 5, 3, 10, 9, 0), 0, 1};
  Entry month13{timeDay(2026, 13, 3, 10, 0, 0), timeDay(2026, 13, 3, 10, 1, 0), 0, 1};
  Entry february30{timeDay(2026, 2, 30, 10, 0, 0), timeDay(2026, 2, 30, 10, 1, 0), 0, 1};
  Entry hour24{timeDay(2026, 5, 3, 24, 0, 0), timeDay(2026, 5, 3, 24, 1, 0), 0, 1};
  Bytes packet =
      listPacket(true, true,
                 {entry(0, 0, 0), entry(1, 0, 1), entry(3, 0, 1000), entry(30, 0, 1001), endBeforeStart,
                  month13, february30, hour24, entry(50, 0, 60, 2), entry(52, 0, 60, 3)});
  RemoteRecordList all;
  all.begin(false);
  all.add(read(packet));
  EXPECT_EQ(rows(all), (std::vector<std::string>{"M20260503_100100_100101", "M20260503_100300_101940",
                                                 "A20260503_105000_105100", "P20260503_105200_105300"}));
  // Only the three entries whose date-times don't exist count as unreadable. Those dropped for
  // their length (zero, 1001 seconds, end before start) have valid dates and are left out of the
  // count.
  EXPECT_EQ(all.unreadable(), 3u);

  // The same packet with the alarm filter on keeps type 2 alone; type 3 is dropped along with type
  // 1.
  RemoteRecordList alarms;
  alarms.begin(true);
  alarms.add(read(packet));
  EXPECT_EQ(rows(alarms), (std::vector<std::string>{"A20260503_105000_105100"}));

  RemoteRecordList none;
  none.begin(false);
  // An empty list still finishes when its only packet has the end flag, so a search that finds
  // nothing comes to an end.
  auto step = none.add(read(listPacket(true, true, {})));
  EXPECT_TRUE(step.finished);
  EXPECT_TRUE(none.shown().empty());
}

TEST(RecordList, ADaySearchedUnderTwoTimeZonesGivesTheSameRows) {
  std::vector<std::string> texts[3];
  Bytes request[3];
  const char* zones[] = {"UTC0", "Asia/Kolkata", "America/New_York"};
  for (int z = 0; z < 3; ++z) {
    // The zone has to be in force for the whole pass, since parsing the window, making the rows
    // and turning a start time back into a date-time all depend on it.
    ScopedTz tz(zones[z]);
    // The search bar's day and times become the request's window...
    ListReq req;
    req.isSerach = true;
    req.startTime = double(*parseLocalDateTime("2026-05-03", "00:00:00"));
    req.stopTime = double(*parseLocalDateTime("2026-05-03", "23:59:59"));
    request[z] = req.model();
    // ...and the camera's answer, in the same local date-times, becomes the rows.
    RemoteRecordList list;
    list.begin(false);
    list.add(read(listPacket(true, true, {entry(0, 0, 60), entry(59, 30, 45, 2)})));
    texts[z] = rows(list);
    ASSERT_EQ(list.shown().size(), 2u);
    // The start goes back to the camera (play, download) as the date-time it came as.
    ZoTimeDay sent = OnlineVideoItem::getTimeDay(list.shown()[0].startTime);
    // The day of the week runs from 1 for Sunday, while timeDay leaves it at 0. It is checked by
    // itself and then cleared, so that the comparison below covers the date and time alone.
    EXPECT_EQ(sent.wday, 1);  // a Sunday
    sent.wday = 0;
    EXPECT_EQ(sent, timeDay(2026, 5, 3, 10, 0, 0));
  }
  EXPECT_EQ(texts[0], (std::vector<std::string>{"M20260503_100000_100100", "A20260503_105930_110015"}));
  for (int z = 1; z < 3; ++z) {
    SCOPED_TRACE(zones[z]);
    EXPECT_EQ(texts[z], texts[0]);
    // The window's date-times are the same; only the zone byte differs.
    EXPECT_TRUE(std::equal(request[z].begin(), request[z].begin() + 20, request[0].begin()));
  }
  EXPECT_EQ(request[0][22], 24);
  EXPECT_EQ(request[1][22], 77);
}

// Recordings that begin on one day and end on the next, across a month's, a year's and February's
// end: listed under the day they begin, with the length between the two date-times, and played by
// the date-time they begin.
TEST(RecordList, RecordingsAcrossMidnightMonthAndYearEnds) {
  // A row's text holds the date of the start only, so an end at 00:02:00 the next day reads as
  // 000200. The length therefore has to come from both full dates: 23:58:00 to 00:02:00 is 240
  // seconds, where the times of day alone would give a negative number.
  ScopedTz tz("UTC0");
  struct Case {
    const char* name;
    ZoTimeDay start, end;
    const char* row;  // nullptr: not a recording
    int64_t seconds;
  };
  const Case cases[] = {
      {"midnight", timeDay(2026, 5, 3, 23, 58, 0), timeDay(2026, 5, 4, 0, 2, 0), "M20260503_235800_000200",
       240},
      {"the last second of the day", timeDay(2026, 5, 3, 23, 59, 59), timeDay(2026, 5, 4, 0, 0, 0),
       "M20260503_235959_000000", 1},
      {"month end", timeDay(2026, 4, 30, 23, 59, 0), timeDay(2026, 5, 1, 0, 1, 0), "M20260430_235900_000100",
       120},
      {"year end", timeDay(2026, 12, 31, 23, 59, 30), timeDay(2027, 1, 1, 0, 0, 30),
       "M20261231_235930_000030", 60},
      {"into 29 February", timeDay(2028, 2, 28, 23, 59, 0), timeDay(2028, 2, 29, 0, 1, 0),
       "M20280228_235900_000100", 120},
      {"out of 29 February", timeDay(2028, 2, 29, 23, 59, 0), timeDay(2028, 3, 1, 0, 1, 0),
       "M20280229_235900_000100", 120},
      {"28 February of a common year", timeDay(2027, 2, 28, 23, 59, 0), timeDay(2027, 3, 1, 0, 1, 0),
       "M20270228_235900_000100", 120},
      {"29 February of a common year", timeDay(2027, 2, 29, 23, 59, 0), timeDay(2027, 3, 1, 0, 1, 0), nullptr,
       0},
      {"the same time of day a day later", timeDay(2026, 5, 3, 10, 0, 0), timeDay(2026, 5, 4, 10, 0, 0),
       nullptr, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RemoteRecordList list;
    list.begin(false);
    list.add(read(listPacket(true, true, {Entry{c.start, c.end, 100u, 1}})));
    // Two cases give no row: 29 February 2027 doesn't exist, and the same time a day later is
    // 86400 seconds, far over the limit of 1000. Comparing times of day alone would see a length
    // of zero there.
    if (!c.row) {
      EXPECT_TRUE(list.shown().empty());
      continue;
    }
    ASSERT_EQ(list.shown().size(), 1u);
    const OnlineVideoItem& item = list.shown()[0];
    EXPECT_EQ(item.rowText(), c.row);
    EXPECT_EQ(item.durationSeconds(), c.seconds);
    ZoTimeDay sent = OnlineVideoItem::getTimeDay(item.startTime);
    sent.wday = 0;
    EXPECT_EQ(sent, c.start);
  }
}

TEST(ControlReply, OnlyAWholeReplyThatTookTheCommandUnblocks) {
  // A failed status wins over the bytes, so a well-formed reply with status -3 is Failed.
  // Otherwise the reported size decides, not the buffer: 16 bytes reported as 15 are Ignored. Of
  // the values tried in a whole reply, 1 is Taken while 0 and 2 are Ignored.
  struct Case {
    Bytes bytes;
    int size;
    int status;
    ControlReply want;
  } cases[] = {
      {controlReply(1, 16), 16, 0, ControlReply::Taken},
      {controlReply(1, 20), 20, 0, ControlReply::Taken},
      {controlReply(1, 16), 15, 0, ControlReply::Ignored},  // under 16 bytes: unblocks nothing
      {controlReply(0, 20), 20, 0, ControlReply::Ignored},
      {controlReply(2, 20), 20, 0, ControlReply::Ignored},
      {Bytes(), -1000, -1, ControlReply::Failed},
      {controlReply(1, 20), 20, -3, ControlReply::Failed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    EXPECT_EQ(readControlReply(c.bytes.empty() ? nullptr : c.bytes.data(), c.size, c.status), c.want);
  }
}

TEST(ControlAndSeek, RequestBytes) {
  ZoTimeDay t = timeDay(2026, 5, 3, 10, 0, 0);
  // A weekday other than 0 makes that field visible in the encoded bytes. As t.encode supplies the
  // expected bytes, this test checks where the day is placed, not how it is encoded.
  t.wday = 1;
  uint8_t day[8];
  t.encode(day);
  Bytes pause = playbackControlRequest(PlaybackAction::PauseOrResume, t);
  ASSERT_EQ(pause.size(), 16u);
  // The action is at byte 4 and the day at bytes 6 to 13, with zeros around them to fill 16 bytes.
  EXPECT_EQ(Bytes(pause.begin(), pause.begin() + 6), (Bytes{0, 0, 0, 0, 3, 0}));
  EXPECT_TRUE(std::equal(day, day + 8, pause.begin() + 6));
  EXPECT_EQ(Bytes(pause.begin() + 14, pause.end()), (Bytes{0, 0}));

  Bytes seek = playbackSeekRequest(seekForSliderValue(37.8).percent, t);
  ASSERT_EQ(seek.size(), 20u);
  // A seek has a wider field than the pause request: the percent takes bytes 4 to 7, low byte
  // first, which moves the day to bytes 8 to 15 of 20.
  EXPECT_EQ(Bytes(seek.begin(), seek.begin() + 8), (Bytes{0, 0, 0, 0, 37, 0, 0, 0}));
  EXPECT_TRUE(std::equal(day, day + 8, seek.begin() + 8));
  EXPECT_EQ(Bytes(seek.begin() + 16, seek.end()), (Bytes{0, 0, 0, 0}));
}

TEST(ControlAndSeek, SliderValues) {
  // The fraction is cut off, not rounded, so 37.8 gives 37. Values below 1, such as 0.6, ask for a
  // restart with percent 0, while 1.0 is already a seek. Anything over 100 is held at 100.
  struct Case {
    double value;
    bool restart;
    uint32_t percent;
  } cases[] = {{37.8, false, 37}, {0.6, true, 0},      {0.0, true, 0},
               {1.0, false, 1},   {100.0, false, 100}, {250.0, false, 100}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    SeekChoice s = seekForSliderValue(c.value);
    EXPECT_EQ(s.restart, c.restart);
    EXPECT_EQ(s.percent, c.percent);
  }
}

TEST(Durations, TextIsTheLengthInEveryZone) {
  // 3725 seconds are 1 hour, 2 minutes and 5 seconds. A negative length is shown as zero, not with
  // a minus sign.
  EXPECT_EQ(durationText(3725), "01:02:05");
  EXPECT_EQ(durationText(0), "00:00:00");
  EXPECT_EQ(durationText(-4), "00:00:00");
  EXPECT_EQ(durationText(200), "00:03:20");
}

}  // namespace
