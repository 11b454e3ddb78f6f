/*
 * Checks that a folder's lock has one holder at a time, is free again once the holder object or
 * its process is gone, and tells Busy from Failed. The tests go through take(), which also checks
 * that a lock object comes back exactly when the result is Held. The fixture names the folder
 * after the running test, so one test's lock does not block another's.
 */
#include "platform/instance_lock.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>

namespace {

using Result = zo::InstanceLock::Result;

class InstanceLockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = ::testing::TempDir() + "/instance_lock/" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name() + "/Library";
  }
  // Without into, the lock is released as take returns, so a probe that got Held leaves the folder
  // free.
  Result take(std::unique_ptr<zo::InstanceLock>* into = nullptr) {
    Result r = Result::Failed;
    auto lock = zo::InstanceLock::acquire(folder, &r);
    EXPECT_EQ(lock != nullptr, r == Result::Held);
    if (into) *into = std::move(lock);
    return r;
  }
  std::string folder;
};

TEST_F(InstanceLockTest, OneHolderAtATimeAndTheLockComesBackWhenItEnds) {
  std::unique_ptr<zo::InstanceLock> first;
  ASSERT_EQ(take(&first), Result::Held);  // the folder is made on the way
  EXPECT_EQ(take(), Result::Busy);
  EXPECT_EQ(take(), Result::Busy);
  first.reset();
  EXPECT_EQ(take(), Result::Held);
}

// A client killed outright leaves its lock file behind but not its lock.
TEST_F(InstanceLockTest, AKilledHolderLeavesNoStaleLock) {
  // The child reports through this pipe once it has tried the lock; without the wait the parent
  // could take it first.
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    Result r;
    auto lock = zo::InstanceLock::acquire(folder, &r);
    const char c = r == Result::Held ? 'y' : 'n';
    [[maybe_unused]] ssize_t n = write(ready[1], &c, 1);
    pause();
    _exit(0);
  }
  // With the parent's write end closed, a child that dies early makes the read return 0 instead of
  // blocking forever.
  close(ready[1]);
  char c = 0;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  close(ready[0]);
  EXPECT_EQ(c, 'y');
  EXPECT_EQ(take(), Result::Busy);
  kill(child, SIGKILL);
  int status = 0;
  // SIGKILL is only sent above; waiting makes sure the child has ended before the lock is tried
  // again.
  waitpid(child, &status, 0);
  EXPECT_EQ(take(), Result::Held);
}

TEST_F(InstanceLockTest, AFolderThatCannotBeMadeFailsAndSaysWhere) {
  const std::string file = ::testing::TempDir() + "/instance_lock_not_a_folder";
  std::ofstream(file) << "x";
  folder = file + "/Library";
  // Starts as the opposite of what is expected, so the check below proves that acquire set it.
  Result r = Result::Held;
  std::string why;
  EXPECT_EQ(zo::InstanceLock::acquire(folder, &r, &why), nullptr);
  EXPECT_EQ(r, Result::Failed);
  EXPECT_NE(why.find(folder), std::string::npos) << why;
}

}  // namespace
