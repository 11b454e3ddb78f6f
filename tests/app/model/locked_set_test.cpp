/*
 * Exercises a locked, ordered list of shared pointers that holds an object at most once. The
 * single-threaded tests fix the rules for membership, copies and replacement; the last test lets
 * three writers and a reader share one set while the main thread clears and trims it. Ordinary
 * calls need no outside locking, but edits through lockedItemArray belong between letOperationLock
 * and letOperationUnlock.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "app/model/TbxLockItemMutableSet.h"

namespace {

struct Cam {
  std::string uid;
};
using Set = TbxLockItemMutableSet<Cam>;

TEST(LockedSet, MembershipIsByIdentityAndKeepsOrder) {
  Set set;
  auto a = std::make_shared<Cam>(Cam{"ABCD-123456-ABCDE"});
  auto b = std::make_shared<Cam>(Cam{"ABCD-123456-ABCDE"});  // same UID, another object
  auto c = std::make_shared<Cam>(Cam{"WXYZ-000001-QQQQQ"});
  set.addObjectForItemArrayObject(a);
  set.addObjectForItemArrayObject(b);
  set.addObjectForItemArrayObject(c);
  set.addObjectForItemArrayObject(a);  // already a member: nothing changes
  set.addObjectForItemArrayObject(nullptr);
  ASSERT_EQ(set.count(), 3u);
  auto items = set.itemArray();
  EXPECT_EQ(items[0], a);
  EXPECT_EQ(items[1], b);
  EXPECT_EQ(items[2], c);

  auto copy = set.itemArray();
  set.removeObjectForItemArrayObject(b);
  set.removeObjectForItemArrayObject(std::make_shared<Cam>());  // not a member
  EXPECT_EQ(set.count(), 2u);
  EXPECT_EQ(copy.size(), 3u);  // a copy taken before still holds the removed member
  EXPECT_EQ(copy[1], b);
  EXPECT_EQ(set.findFirst([](const Cam& cam) { return cam.uid == "WXYZ-000001-QQQQQ"; }), c);
}

TEST(LockedSet, ReplacingTheListEmptiesOrRebuilds) {
  Set set;
  auto a = std::make_shared<Cam>();
  set.addObjectForItemArrayObject(a);
  set.setItemArray({});
  EXPECT_EQ(set.count(), 0u);
  // Adding the same object again shows that the replacement also forgot its membership; a stale
  // record would leave the count at 0.
  set.addObjectForItemArrayObject(a);
  EXPECT_EQ(set.count(), 1u);
  set.setItemArray({a, a, std::make_shared<Cam>()});  // duplicates are dropped
  EXPECT_EQ(set.count(), 2u);

  // Compound work: replace a member in place under the set's own lock.
  auto b = std::make_shared<Cam>();
  set.letOperationLock();
  // This writes into the live list. As b is a new object, no duplicate can arise.
  set.lockedItemArray()[0] = b;
  set.letOperationUnlock();
  EXPECT_EQ(set.itemArray()[0], b);
}

// Camera threads add, remove and read while the main thread replaces and copies the list.
TEST(LockedSet, ConcurrentWritersAndReadersSeeWholeStates) {
  Set set;
  std::vector<std::shared_ptr<Cam>> pool;
  for (int i = 0; i < 16; ++i) pool.push_back(std::make_shared<Cam>(Cam{std::to_string(i)}));
  std::atomic<bool> stop{false};
  std::atomic<int> badCopies{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 3; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 2000; ++i) {
        // The threads start at cameras 0, 5 and 10 of 16. Every third step removes, and since 3
        // and 16 share no factor, each camera gets both added and removed.
        auto& cam = pool[(i + t * 5) % pool.size()];
        if (i % 3 == 2)
          set.removeObjectForItemArrayObject(cam);
        else
          set.addObjectForItemArrayObject(cam);
      }
    });
  std::thread reader([&] {
    while (!stop) {
      auto copy = set.itemArray();
      for (size_t i = 0; i < copy.size(); ++i)
        for (size_t j = i + 1; j < copy.size(); ++j)
          if (copy[i] == copy[j] || !copy[i]) ++badCopies;
      (void)set.count();
    }
  });
  for (int i = 0; i < 200; ++i) {
    if (i % 50 == 0) set.setItemArray({});
    set.letOperationLock();
    // The empty check and pop_back share one lock, or a writer could remove the last member
    // between them.
    if (!set.lockedItemArray().empty()) set.lockedItemArray().pop_back();
    set.letOperationUnlock();
  }
  for (auto& t : threads) t.join();
  // Set only after the writers have ended, so the reader overlaps them; joining the reader first
  // would wait forever.
  stop = true;
  reader.join();
  EXPECT_EQ(badCopies.load(), 0);
  EXPECT_LE(set.count(), pool.size());
}

}  // namespace
