// Several producers, one consumer on a ZoThread: every entry arrives exactly once, whole, and in
// order per producer. Run under ThreadSanitizer as well.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "sdk/control/ZoCommandQueue.h"
#include "sdk/control/ZoFrameQueue.h"
#include "sdk/control/ZoThread.h"

namespace {

constexpr int kProducers = 4;
constexpr int kPerProducer = 5000;

// Payload of entry `seq` from producer `p`: its length varies, its bytes depend on both.
int32_t payloadLength(int p, int seq) { return (seq * 131 + p * 17) % 700; }
uint8_t payloadByte(int p, int seq, int i) { return uint8_t(p * 61 + seq * 7 + i); }

void fill(std::vector<uint8_t>& b, int p, int seq) {
  for (size_t i = 0; i < b.size(); ++i) b[i] = payloadByte(p, seq, int(i));
}

struct Checker {
  std::vector<int> next = std::vector<int>(kProducers, 0);
  std::atomic<int> received{0};
  std::atomic<int> faults{0};

  // `p` and `seq` travel in the first 8 payload bytes when there is room, else in the command.
  void check(int p, int seq, const uint8_t* data, int32_t len) {
    if (p < 0 || p >= kProducers || seq != next[size_t(p)] || len != payloadLength(p, seq)) {
      ++faults;
      return;
    }
    for (int32_t i = 0; i < len; ++i) {
      if (data[i] != payloadByte(p, seq, i)) {
        ++faults;
        return;
      }
    }
    ++next[size_t(p)];
    ++received;
  }
};

// Runs kProducers producer threads against one consumer on a ZoThread until every entry is
// through. `take()` takes one entry into the checker: 0 taken, -1 nothing queued, anything else a
// fault. `put(p, seq)` queues entry `seq` of producer `p`: 0 queued, otherwise full for now.
template <typename Take, typename Put, typename Empty>
void runManyProducersOneConsumer(Checker& checker, Take take, Put put, Empty isEmpty) {
  std::atomic<int> producersDone{0};
  std::unique_ptr<ZoThread> consumer;
  consumer = std::make_unique<ZoThread>(
      [&] {
        consumer->lock();
        while (consumer->isRunning()) {
          int rc = take();
          if (rc == -1) {
            if (producersDone.load() == kProducers && isEmpty()) break;
            consumer->sleep(0.01);
          } else if (rc != 0) {
            ++checker.faults;
          }
        }
        consumer->unlock();
      },
      "consumer");
  ASSERT_TRUE(consumer->start());

  std::vector<std::thread> producers;
  for (int p = 0; p < kProducers; ++p) {
    producers.emplace_back([&, p] {
      for (int seq = 0; seq < kPerProducer; ++seq) {
        while (put(p, seq) != 0) {
          consumer->weakup();
          std::this_thread::yield();
        }
        consumer->weakup();
      }
      ++producersDone;
      consumer->weakup();
    });
  }
  for (auto& t : producers) t.join();
  ASSERT_TRUE(consumer->join(std::chrono::seconds(30)));

  EXPECT_EQ(checker.faults.load(), 0);
  EXPECT_EQ(checker.received.load(), kProducers * kPerProducer);
}

TEST(QueueStress, CommandQueueManyProducersOneConsumer) {
  ZoCommandQueue queue;
  Checker checker;
  std::vector<uint8_t> buf(5000);  // the consumer's
  runManyProducersOneConsumer(
      checker,
      [&] {
        int32_t cmd = 0, len = 0;
        int rc = queue.getLast(&cmd, buf.data(), &len, int32_t(buf.size()));
        if (rc == 0) checker.check(cmd >> 16, cmd & 0xFFFF, buf.data(), len);
        return rc;
      },
      [&](int p, int seq) {
        thread_local std::vector<uint8_t> payload;
        payload.resize(size_t(payloadLength(p, seq)));
        fill(payload, p, seq);
        return queue.addCtrl(p << 16 | seq, payload.data(), int32_t(payload.size()));
      },
      [&] { return queue.isEmpty(); });
  for (int p = 0; p < kProducers; ++p) EXPECT_EQ(checker.next[size_t(p)], kPerProducer);
}

TEST(QueueStress, FrameQueueManyProducersOneConsumer) {
  constexpr int H = ZoFrameQueue::kHeaderSize;
  ZoFrameQueue queue(16384);
  Checker checker;
  uint8_t header[H];               // the consumer's
  std::vector<uint8_t> buf(1024);  // the consumer's
  runManyProducersOneConsumer(
      checker,
      [&] {
        int32_t len = 0;
        int rc = queue.getLast(header, buf.data(), &len, int32_t(buf.size()));
        if (rc == 0) {
          uint32_t ts;
          std::memcpy(&ts, header + 8, 4);  // the producer and sequence ride in the timestamp
          checker.check(int(ts >> 16), int(ts & 0xFFFF), buf.data(), len);
        }
        return rc;
      },
      [&](int p, int seq) {
        thread_local std::vector<uint8_t> frame;
        int32_t n = payloadLength(p, seq);
        frame.assign(size_t(H + n), 0);
        uint32_t words[4] = {0x46565848, uint32_t(n), uint32_t(p << 16 | seq), 0};
        std::memcpy(frame.data(), words, H);
        for (int32_t i = 0; i < n; ++i) frame[size_t(H + i)] = payloadByte(p, seq, i);
        return queue.addCtrl(frame.data(), int32_t(frame.size()));
      },
      [&] { return queue.isEmpty(); });
  EXPECT_EQ(queue.getNum(), 0);
}

// Emptying and releasing the queue from other threads while the consumer is inside it.
TEST(QueueStress, EmptyAndRemoveAllWhileConsumerRuns) {
  ZoFrameQueue queue(4096);
  std::atomic<bool> stop{false};
  std::thread consumer([&] {
    uint8_t header[16];
    uint8_t buf[256];
    int32_t len;
    while (!stop.load()) queue.getLast(header, buf, &len, sizeof buf);
  });
  std::thread producer([&] {
    uint8_t frame[16 + 100] = {};
    uint32_t words[2] = {0x46565848, 100};
    std::memcpy(frame, words, 8);
    while (!stop.load()) queue.addCtrl(frame, sizeof frame);
  });
  for (int i = 0; i < 200; ++i) {
    queue.Enpty();
    std::this_thread::yield();
  }
  queue.removeAll();
  stop = true;
  consumer.join();
  producer.join();
  EXPECT_EQ(queue.getNum(), 0);
}

}  // namespace
