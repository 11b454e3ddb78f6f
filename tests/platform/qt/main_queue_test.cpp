#include "platform/qt/main_queue.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "platform/dispatch.h"

namespace {

// Work posted to the main queue, from the GUI thread and from other threads, runs on the GUI
// thread inside Qt's event loop, in order per poster; delayed blocks run too.
TEST(MainQueue, RunsPostedAndDelayedBlocksOnTheQtThread) {
  int argc = 1;
  char name[] = "main_queue_test";
  char* argv[] = {name, nullptr};
  QCoreApplication app(argc, argv);
  zo::qt::bindMainQueue(&app);

  const std::thread::id gui = std::this_thread::get_id();
  std::vector<int> order;  // touched on the GUI thread only
  std::atomic<int> offThread{0};
  bool wrongThread = false;
  bool delayedRan = false;

  zo::dispatch::onMain([&] { order.push_back(1); });
  zo::dispatch::onMain([&] { order.push_back(2); });
  std::vector<std::thread> posters;
  for (int t = 0; t < 4; ++t) {
    posters.emplace_back([&] {
      for (int i = 0; i < 50; ++i)
        zo::dispatch::onMain([&] {
          if (std::this_thread::get_id() != gui) wrongThread = true;
          ++offThread;
        });
    });
  }
  for (auto& t : posters) t.join();
  zo::dispatch::after(std::chrono::milliseconds(30), zo::dispatch::mainQueue(), [&] {
    delayedRan = true;
    QCoreApplication::quit();
  });
  QTimer::singleShot(60000, &app, &QCoreApplication::quit);  // safety net
  QElapsedTimer elapsed;
  elapsed.start();
  app.exec();

  EXPECT_TRUE(delayedRan);
  // Its 30 ms, with room for a loaded machine; a delay taken in seconds would be 30 s.
  EXPECT_LT(elapsed.elapsed(), 15000);
  ASSERT_GE(order.size(), 2u);
  EXPECT_EQ(order[0], 1);
  EXPECT_EQ(order[1], 2);
  EXPECT_EQ(offThread.load(), 200);
  EXPECT_FALSE(wrongThread);
  EXPECT_TRUE(zo::dispatch::isMainThread());
  zo::qt::unbindMainQueue();
}

// Once the binding is dropped nothing posted for the main thread runs, not even a drain Qt already
// had queued: at the end of the program the window may still draw, but the pages hear nothing more.
TEST(MainQueue, NothingRunsOnceTheBindingIsDropped) {
  int argc = 1;
  char name[] = "main_queue_test";
  char* argv[] = {name, nullptr};
  QCoreApplication app(argc, argv);
  zo::qt::bindMainQueue(&app);
  QCoreApplication::sendPostedEvents();
  auto ran = std::make_shared<bool>(false);
  zo::dispatch::onMain([ran] { *ran = true; });  // queues a drain with Qt
  zo::qt::unbindMainQueue();
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents();
  EXPECT_FALSE(*ran);
  EXPECT_EQ(zo::dispatch::mainQueueLength(), 1u);
  zo::dispatch::drainMain();  // leaves nothing behind for the next test
}

}  // namespace
