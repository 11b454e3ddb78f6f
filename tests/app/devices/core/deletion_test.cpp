// Deleting ticked regions and devices: each edge case of the two buttons as one row.
#include <gtest/gtest.h>

#include <sstream>

#include "app/devices/core/DeviceTexts.h"
#include "tests/app/devices/core/fakes.h"

namespace zo::devices::testing {
namespace {

using Names = std::vector<std::string>;

// Space-separated names, "" for none.
Names words(const char* text) {
  Names out;
  std::istringstream in(text);
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

// Rows as words: "R/" a region under the root, "A1/A" a region under A, "d:R" a device in R, "x" a
// device under the root.
std::vector<ShellDevice> rowsOf(const char* text) {
  std::vector<ShellDevice> rows;
  for (const std::string& w : words(text)) {
    size_t slash = w.find('/'), colon = w.find(':');
    if (slash != std::string::npos) {
      rows.push_back(region(w.substr(0, slash), slash + 1 < w.size() ? w.substr(slash + 1) : "区域"));
    } else {
      rows.push_back(colon == std::string::npos ? device(w)
                                                : device(w.substr(0, colon), w.substr(colon + 1)));
    }
  }
  return rows;
}

enum Path { kRegions, kDevices };  // the button pressed: 删除区域 or 删除设备
const std::string kInUse = std::string("long: ") + text::kDeviceInUse;

struct DeletionCase {
  const char* what;
  const char* rows;
  Path path;
  const char* ticks;    // nodes whose check mark is clicked, in order
  const char* unticks;  // then unticked
  const char* highlight;
  const char* busy;     // logged in (state 4); "live:UID" shown in a pane instead
  const char* failing;  // removals that fail
  const char* left;     // rows left, regions and devices by name, table order
  std::string notice;   // "" none
  bool close;
  int refreshes;
  const char* highlightAfter;  // "" none
  const char* tickedAfter;
};

TEST(DeletionTest, EachCase) {
  // clang-format off
  const DeletionCase cases[] = {
      // what / rows, path, ticks, unticks, highlight, busy, failing,
      //        left, notice, close, refreshes, highlight after, ticked after
      {"a region holding only devices goes with them",
       "R/ d1:R d2:R x", kRegions, "R", "", "R", "", "", "x", "", true, 1, "", ""},
      {"a busy device refuses the whole region deletion",
       "R/ d1:R d2:R x", kRegions, "R", "", "R", "d2", "", "R d1 d2 x", kInUse, true, 0, "R", "d1 d2 R"},
      {"a device shown live refuses it too",
       "R/ d1:R d2:R x", kRegions, "R", "", "R", "live:d1", "", "R d1 d2 x", kInUse, true, 0, "R", "d1 d2 R"},
      {"an unticked device of a ticked region abandons silently",
       "R/ d1:R d2:R x", kRegions, "R", "d1", "R", "", "", "R d1 d2 x", "", true, 0, "R", "d2 R"},
      {"a region with a sub-region stays, its ticked nodes go",
       "A/ A1/A a:A s:A1", kRegions, "A", "", "A", "", "", "A", "", true, 1, "A", "A"},
      {"the root is never deleted, the rest is",
       "R/ d1:R d2:R x", kRegions, "区域", "", "区域", "", "", "", "", true, 1, "区域", "区域"},
      {"only the root left to delete: nothing happens",
       "", kRegions, "区域", "", "区域", "", "", "", "", true, 0, "区域", "区域"},
      {"devices of another region go, the highlighted region stays",
       "B/ C/ c1:C c2:C", kRegions, "c1 c2", "", "B", "", "", "B C", "", true, 1, "", ""},
      {"a failed child removal keeps its region and says what is left",
       "R/ d1:R d2:R x", kRegions, "R", "", "R", "", "d1", "R d1 x", "long: 以下未能删除：d1、R", false, 1, "R", "d1 R"},
      {"device path: a busy device is refused alone",
       "a b c", kDevices, "a b c", "", "a", "live:b", "", "b", kInUse, true, 1, "", "b"},
      {"device path: only regions ticked, nothing happens",
       "R/ d1:R d2:R x", kDevices, "R", "d1 d2", "R", "", "", "R d1 d2 x", "", true, 0, "R", "R"},
      {"device path: the highlight moves to the region, then goes unless ticked",
       "R/ d1:R", kDevices, "d1", "", "d1", "", "", "R", "", true, 1, "", ""},
      {"device path: a failed removal keeps the dialog open and names the device",
       "a b", kDevices, "a b", "", "a", "", "b", "b", "long: 以下未能删除：b", true, 1, "", "b"},
  };
  // clang-format on
  for (const DeletionCase& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<ShellDevice> rows = rowsOf(c.rows);
    Fixture f(rows);
    for (const ShellDevice& r : rows) {
      if (!r.isTheRegion) f.store->needConnect.push_back(r.dev_uid), f.store->panes.push_back(r.dev_uid);
    }
    for (const std::string& b : words(c.busy)) {
      bool live = b.rfind("live:", 0) == 0;
      f.cameras->connectList[live ? b.substr(5) : b] = {true, live ? 0 : 4, live};
    }
    for (const std::string& n : words(c.failing)) f.store->failDelete.insert(n);
    for (const std::string& t : words(c.ticks)) f.manager->tick(f.node(t), true);
    for (const std::string& t : words(c.unticks)) f.manager->tick(f.node(t), false);
    f.manager->select(f.node(c.highlight));
    if (c.path == kRegions) {
      ASSERT_TRUE(f.manager->canDeleteRegions());
    }

    int closes = 0;
    bool closed = false;
    f.manager->deleteTicked(c.path == kRegions, [&](bool close) { ++closes, closed = close; });
    f.scheduler.runDue();
    ASSERT_EQ(closes, 1);
    EXPECT_EQ(closed, c.close);
    Names left;
    for (const ShellDevice& r : f.store->rows) left.push_back(r.isTheRegion ? r.regionName : r.dev_uid);
    EXPECT_EQ(left, words(c.left));
    EXPECT_EQ(f.view.notices, c.notice.empty() ? Names{} : Names{c.notice});
    EXPECT_EQ(f.refreshes, c.refreshes);
    const Node& h = f.manager->tree().highlighted();
    EXPECT_EQ(h ? (h->isNodeAsRegion() ? h->regionName : h->dev_uid) : "", c.highlightAfter);
    EXPECT_EQ(f.ticked(), words(c.tickedAfter));
    // A deleted device leaves no connect-list or pane row, and its cameras are stopped, then forgotten.
    for (const ShellDevice& r : rows) {
      if (r.isTheRegion || f.store->has(r.dev_uid)) continue;
      EXPECT_EQ(std::count(f.store->needConnect.begin(), f.store->needConnect.end(), r.dev_uid), 0);
      EXPECT_EQ(std::count(f.store->panes.begin(), f.store->panes.end(), r.dev_uid), 0);
      auto stop = std::find(f.cameras->calls.begin(), f.cameras->calls.end(), "stop " + r.dev_uid);
      auto forget = std::find(f.cameras->calls.begin(), f.cameras->calls.end(), "forget " + r.dev_uid);
      EXPECT_TRUE(stop < forget && forget != f.cameras->calls.end()) << r.dev_uid;
    }
    EXPECT_FALSE(f.manager->deleting());
  }
}

// The camera forgotten at the limit is let go in the background, not on the main thread: its end
// waits for its threads, which its stop may still be ending.
TEST(DeletionTest, ACameraThatDoesNotStopIsDroppedAfterTheLimit) {
  Fixture f({device("a")});
  std::vector<std::function<void()>> pending;  // background jobs, run only when the test says
  f.manager->setBackground([&](std::function<void()> job) { pending.push_back(std::move(job)); });
  std::weak_ptr<MyDefCamera> camera = f.cameras->cameras["a"] = MyDefCamera::create("a", "admin", "pw");
  f.manager->tick(f.node("a"), true);
  bool closed = false;
  f.manager->deleteTicked(false, [&](bool close) { closed = close; });
  EXPECT_TRUE(f.manager->deleting());
  f.scheduler.advance(DeviceManager::kStopCamerasLimitMs - 1);
  EXPECT_FALSE(closed);
  f.scheduler.advance(1);
  EXPECT_TRUE(closed);
  EXPECT_EQ(f.cameras->calls, std::vector<std::string>{"forget a"});
  EXPECT_EQ(f.refreshes, 1);
  ASSERT_EQ(pending.size(), 2u);   // the stop that does not end, and the letting go
  EXPECT_FALSE(camera.expired());  // not ended on the main thread
  pending[1]();
  EXPECT_TRUE(camera.expired());
  // The late end of the stop changes nothing more.
  pending[0]();
  f.scheduler.runDue();
  EXPECT_EQ(f.refreshes, 1);
}

}  // namespace
}  // namespace zo::devices::testing
