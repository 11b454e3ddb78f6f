// The LAN list: answers from search threads become rows on the main thread, once per UID; hostile
// UIDs are not listed; checks, "选择全部" and adding the checked devices.
#include <gtest/gtest.h>

#include <thread>

#include "app/devices/core/DeviceTexts.h"
#include "app/devices/core/LanList.h"
#include "tests/app/devices/core/fakes.h"

namespace zo::devices::testing {
namespace {

// A search the test answers through; counts its starts and stops.
struct FakeSearch : zo::app::LanSearch {
  // These point into the fixture, so the counts and the latest callback do not depend on how long
  // any one FakeSearch lives.
  std::function<void(const SearchAnswer&)>* answer;
  int* starts;
  int* stops;
  // Each start overwrites the callback of the one before; a test that wants to answer for an older
  // search must copy it first.
  void start(std::function<void(const SearchAnswer&)> onAnswer) override {
    *answer = std::move(onAnswer);
    ++*starts;
  }
  void stop() override { ++*stops; }
};

// `list` comes last because its factory hands out pointers to the members above it. They are built
// before it and destroyed after it, so a stop made while the list is being destroyed still finds
// its counter.
struct LanFixture {
  zo::ManualScheduler scheduler;
  std::function<void(const SearchAnswer&)> answer;
  int starts = 0, stops = 0, changes = 0;
  LanList list{scheduler, [this] {
                 auto s = std::make_unique<FakeSearch>();
                 s->answer = &answer;
                 s->starts = &starts;
                 s->stops = &stops;
                 return s;
               }};
  LanFixture() {
    list.changed = [this] { ++changes; };
  }
  // search() alone only arms the start. The delay has to pass before the fake's start() sets
  // `answer`; calling it earlier would throw, as an empty std::function does.
  void started() {
    list.search();
    scheduler.advance(LanList::kStartDelayMs);
  }
  std::vector<std::string> uids() const {
    std::vector<std::string> out;
    for (const SearchAnswer& a : list.rows()) out.push_back(a.uid);
    return out;
  }
};

// Only the UID differs between answers; the other fields are filler.
SearchAnswer found(const std::string& uid) { return SearchAnswer{uid, "192.168.7.10", 80, "cam", "1.0"}; }

TEST(LanListTest, ListsEachAcceptableUidOnceInOrderOfArrival) {
  LanFixture f;
  f.started();
  ASSERT_EQ(f.starts, 1);
  // Nine answers give four rows. The repeat, the empty UID and the ones with quotes, blanks or
  // slashes are dropped. Of the two long ones, 31 characters are accepted and 32 refused. Case
  // counts, so the lower-case form of the first UID is a row of its own.
  for (const char* uid :
       {"AAAA-000001-BBBBB", "lower-case-ok", "AAAA-000001-BBBBB", "x'; DROP TABLE tab_Devices;--",
        "../../etc", "", "A123456789012345678901234567890X", "A12345678901234567890123456789X",
        "aaaa-000001-bbbbb"})
    f.answer(found(uid));
  EXPECT_TRUE(f.list.rows().empty());  // nothing before the main queue runs
  f.scheduler.runDue();
  EXPECT_EQ(f.uids(), (std::vector<std::string>{"AAAA-000001-BBBBB", "lower-case-ok",
                                                "A12345678901234567890123456789X", "aaaa-000001-bbbbb"}));
  EXPECT_EQ(f.list.state(), LanList::State::Answered);
}

TEST(LanListTest, ANewSearchEmptiesAtOnceAndDropsLateAnswers) {
  LanFixture f;
  f.started();
  f.answer(found("OLD1-000001-AAAAA"));
  f.scheduler.runDue();
  f.list.setChecked(0, true);
  // A copy, because the next start replaces f.answer and the old search must still be able to
  // report.
  auto oldAnswer = f.answer;
  f.list.search();
  f.list.search();  // a second press within the start delay starts nothing more
  EXPECT_TRUE(f.list.rows().empty());
  EXPECT_EQ(f.list.state(), LanList::State::Starting);
  oldAnswer(found("LATE-000001-AAAAA"));
  f.scheduler.advance(LanList::kStartDelayMs);
  // One start from started() and one for the two presses together.
  EXPECT_EQ(f.starts, 2);
  EXPECT_TRUE(f.list.rows().empty());
  EXPECT_EQ(f.list.state(), LanList::State::Searching);
  f.scheduler.advance(LanList::kNoAnswerMs);
  EXPECT_EQ(f.list.state(), LanList::State::NoAnswer);
  // NoAnswer does not end the search: an answer arriving after the limit is still listed.
  f.answer(found("NEW1-000001-AAAAA"));
  f.scheduler.runDue();
  EXPECT_EQ(f.uids(), std::vector<std::string>{"NEW1-000001-AAAAA"});
  // Row 0 was checked in the old list; the check must not pass to whatever takes its place.
  EXPECT_FALSE(f.list.isChecked(0));
}

TEST(LanListTest, ChecksSelectAllAndClicksOnRowsThatAreGone) {
  LanFixture f;
  f.list.selectAll();  // an empty list stays empty
  EXPECT_TRUE(f.list.checkedRows().empty());
  f.started();
  for (const char* uid : {"A", "B", "C"}) f.answer(found(uid));
  f.scheduler.runDue();
  f.list.setChecked(1, true);
  f.list.setChecked(7, true);  // no such row
  // With one of three rows checked this checks the rest; only when all are checked, as in the next
  // call, does it clear them.
  f.list.selectAll();
  EXPECT_EQ(f.list.checkedRows().size(), 3u);
  f.list.selectAll();
  EXPECT_TRUE(f.list.checkedRows().empty());
  f.list.search();
  f.list.setChecked(0, true);  // the table may still show a row of the old list
  EXPECT_TRUE(f.list.checkedRows().empty());
}

TEST(LanListTest, TwoSearchThreadsAnsweringWhileTheMainThreadReads) {
  LanFixture f;
  f.started();
  constexpr int kAnswers = 500;
  auto feed = [&](int thread) {
    for (int i = 0; i < kAnswers; ++i) {
      // Both threads report UIDs 0..249 (repeats), each also its own 250 UIDs.
      int n = i < 250 ? i : 1000 * (thread + 1) + i;
      f.answer(found("UID-" + std::to_string(n)));
    }
  };
  // Both threads call the same std::function, so no new search may start before the joins, since
  // start() assigns it. Of 1000 answers, 250 UIDs are shared and each thread adds 250 of its own
  // (1250 to 1499 and 2250 to 2499), which makes 750 rows.
  std::thread a(feed, 0), b(feed, 1);
  size_t seen = 0;
  while (seen < 750) {
    f.scheduler.runDue();
    seen = f.list.rows().size();
    for (const SearchAnswer& r : f.list.rows()) ASSERT_FALSE(r.uid.empty());
    if (seen < 750) std::this_thread::yield();
  }
  a.join();
  b.join();
  // The loop can end at 750 rows with repeats still queued; running them now would show a
  // duplicate as row 751.
  f.scheduler.runDue();
  std::vector<std::string> uids = f.uids();
  // std::unique compares neighbours only, so equal UIDs have to be brought together first.
  std::sort(uids.begin(), uids.end());
  EXPECT_EQ(std::unique(uids.begin(), uids.end()), uids.end());
  EXPECT_EQ(uids.size(), 750u);
}

TEST(LanListTest, AddingFoundDevicesStoresThemUnderTheHighlightedRegion) {
  Fixture f({region("A"), device("HAVE-000001-AAAAA")});
  std::vector<SearchAnswer> checked{found("NEW1-000001-AAAAA"), found("HAVE-000001-AAAAA"),
                                    found("new2-raw")};
  f.manager->select(f.node("HAVE-000001-AAAAA"));
  // With a device highlighted there is no region to add to, so the whole batch is refused with one
  // short notice.
  EXPECT_EQ(f.manager->addFound(checked), 0u);
  EXPECT_EQ(f.view.notices, std::vector<std::string>{text::kChooseRegionToAddTo});

  f.view.notices.clear();
  f.manager->select(f.node("A"));
  // The UID already stored gets its notice and is skipped without stopping the rest: two of three
  // are added, which with the two rows present before makes four.
  EXPECT_EQ(f.manager->addFound(checked), 2u);
  EXPECT_EQ(f.view.notices, std::vector<std::string>{"long: HAVE-000001-AAAAA 设备已经存在！"});
  // One refresh for the batch, not one per device.
  EXPECT_EQ(f.refreshes, 1);
  ASSERT_EQ(f.store->rows.size(), 4u);
  const ShellDevice& last = f.store->rows.back();
  EXPECT_EQ(last.dev_uid, "new2-raw");  // as reported, not normalised
  EXPECT_EQ(last.fatherRegion, "A");
  EXPECT_EQ(last.view_acc, "admin");
  EXPECT_EQ(last.dev_pwd, "kevro");
  EXPECT_EQ(last.view_pwd, "kevro");
  EXPECT_EQ(last.dev_name, "");
  EXPECT_EQ(f.cameras->calls.size(), 2u);

  // Added again: one long notice per UID, nothing stored, no refresh.
  f.view.notices.clear();
  EXPECT_EQ(f.manager->addFound({found("NEW1-000001-AAAAA"), found("new2-raw")}), 0u);
  EXPECT_EQ(f.view.notices.size(), 2u);
  EXPECT_EQ(f.refreshes, 1);
}

}  // namespace
}  // namespace zo::devices::testing
