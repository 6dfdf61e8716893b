/*
 * Drives a bounded queue of pointers from real threads and checks blocking, order, delivery and
 * shutdown. Producers push addresses inside a vector, so an item is known by its address and the
 * ints' values are not read. closeAndWait(n) gives n consumers an end marker, seen as null from
 * pop or true from popChunk, and returns once they have called signalConsumerEnd. Calls that could
 * block for good mostly run in std::async and are waited for with a limit, since a lost wake-up
 * shows only as a thread that does not finish.
 */
#include <qzClashComputationLib/WorkQueue.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <future>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
// Limit for waits that should succeed, reached only on failure. The 100ms waits are the reverse:
// they are expected to expire.
constexpr auto kTimeout = 30s;

TEST(WorkQueue, AFullQueueHoldsItsProducerUntilAPop) {
  clash::WorkQueue<int> queue(10);
  // The constructor takes an exponent: 10 gives 2^10 = 1024 slots. The fill below runs on this
  // thread, so a smaller ring would block it with nobody popping.
  ASSERT_EQ(queue.getCapacity(), 1024u);
  std::vector<int> values(1025);
  for (int i = 0; i < 1024; ++i) queue.push(&values[std::size_t(i)]);
  std::atomic<bool> pushed{false};
  auto producer = std::async(std::launch::async, [&] {
    queue.push(&values[1024]);
    pushed = true;
  });
  // The 1025th push cannot complete while every slot is full.
  EXPECT_EQ(producer.wait_for(100ms), std::future_status::timeout);
  EXPECT_FALSE(pushed.load());
  // Frees one slot, which is what lets the waiting push finish.
  EXPECT_EQ(queue.pop(), &values[0]);
  ASSERT_EQ(producer.wait_for(kTimeout), std::future_status::ready);
  EXPECT_TRUE(pushed.load());
  for (int i = 1; i < 1025; ++i) EXPECT_EQ(queue.pop(), &values[std::size_t(i)]);
}

TEST(WorkQueue, ItemsComeOutInPushOrderAcrossTheWrap) {
  // Rings of 4 and 1024 slots: 5000 items go round the first 1250 times and the second more than
  // four times.
  for (const std::uint32_t k : {2u, 10u}) {
    clash::WorkQueue<int> queue(k);
    std::vector<int> values(5000);
    auto producer = std::async(std::launch::async, [&] {
      for (int& v : values) queue.push(&v);
      // A null pushed by hand ends the loop below; no consumer signals its end here, so
      // closeAndWait is not used.
      queue.push(nullptr);
    });
    std::size_t next = 0;
    for (int* item = queue.pop(); item != nullptr; item = queue.pop()) {
      ASSERT_LT(next, values.size());
      EXPECT_EQ(item, &values[next]) << "k " << k;
      ++next;
    }
    EXPECT_EQ(next, values.size());
    ASSERT_EQ(producer.wait_for(kTimeout), std::future_status::ready);
  }
}

TEST(WorkQueue, CloseAndWaitReturnsAfterEveryConsumerSignalledItsEnd) {
  clash::WorkQueue<int> queue(10);
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<int> ended{0};
  std::vector<std::future<void>> consumers;
  for (int c = 0; c < 3; ++c)
    consumers.push_back(std::async(std::launch::async, [&, c] {
      while (queue.pop() != nullptr) {
      }
      // The last consumer holds back its signal until told.
      if (c == 2) released.wait();
      // Counted before the signal, so that all three increments have happened once closeAndWait(3)
      // returns.
      ++ended;
      queue.signalConsumerEnd();
    }));
  auto closer = std::async(std::launch::async, [&] { queue.closeAndWait(3); });
  // At most two of the three signals can have arrived by now.
  EXPECT_EQ(closer.wait_for(100ms), std::future_status::timeout);
  release.set_value();
  ASSERT_EQ(closer.wait_for(kTimeout), std::future_status::ready);
  EXPECT_EQ(ended.load(), 3);
  for (auto& consumer : consumers) ASSERT_EQ(consumer.wait_for(kTimeout), std::future_status::ready);
}

TEST(WorkQueue, ChunkedConsumersTakeEveryItemOnceAndOneEndMarkerEach) {
  // A small ring, so that the producer waits for room and the consumers for
  // items many times over: a lost wake-up stops the run.
  clash::WorkQueue<int> queue(3);
  constexpr int kItems = 20000, kConsumers = 4;
  std::vector<int> values(kItems);
  std::vector<std::atomic<int>> seen(kItems);
  std::atomic<int> ends{0};
  std::vector<std::future<void>> consumers;
  for (int c = 0; c < kConsumers; ++c)
    consumers.push_back(std::async(std::launch::async, [&] {
      std::vector<int*> chunk;
      for (bool ended = false; !ended;) {
        // The call that reports the end may also deliver items, so the chunk is counted before the
        // loop tests the flag.
        ended = queue.popChunk(chunk, 5);
        EXPECT_TRUE(!chunk.empty() || ended);
        EXPECT_LE(chunk.size(), 5u);
        // The distance from the start of values is the item's index.
        for (int* item : chunk) ++seen[std::size_t(item - values.data())];
      }
      ++ends;
      queue.signalConsumerEnd();
    }));
  auto producer = std::async(std::launch::async, [&] {
    for (int& v : values) queue.push(&v);
    // Called after the last push, so the end markers come behind all the items.
    queue.closeAndWait(kConsumers);
  });
  if (producer.wait_for(kTimeout) != std::future_status::ready) {
    ADD_FAILURE() << "a consumer or the producer was never woken";
    // Returning would run the destructors of the std::async futures, which wait for their threads
    // and would hang on a stuck one.
    std::_Exit(1);
  }
  for (auto& consumer : consumers) ASSERT_EQ(consumer.wait_for(kTimeout), std::future_status::ready);
  EXPECT_EQ(ends.load(), kConsumers);
  for (int i = 0; i < kItems; ++i) ASSERT_EQ(seen[std::size_t(i)].load(), 1) << "item " << i;
}

TEST(WorkQueue, ManyProducersAndConsumersOverSeveralClosesLoseNoItemAndNoWakeUp) {
  // Stress for the sleep and wake-up paths, kept short for the thread
  // sanitizer: several producers and consumers of mixed chunk sizes (single
  // pops among them) on rings small enough that both sides sleep often, the
  // queue reused over several closes as the batches of one computation do.
  struct Case {
    // Exponent of the ring size: 1, 3 and 6 give 2, 8 and 64 slots.
    std::uint32_t k;
    int producers, consumers;
  };
  for (const Case c : {Case{1, 3, 5}, Case{3, 4, 2}, Case{6, 2, 7}}) {
    // Made outside the round loop: after each close the same queue must accept pushes again.
    clash::WorkQueue<int> queue(c.k);
    constexpr int kItemsPerProducer = 1500, kRounds = 3;
    std::vector<int> values(std::size_t(c.producers) * kItemsPerProducer);
    for (int round = 0; round < kRounds; ++round) {
      std::vector<std::atomic<int>> seen(values.size());
      std::atomic<int> ends{0};
      std::vector<std::future<void>> consumers;
      for (int i = 0; i < c.consumers; ++i)
        consumers.push_back(std::async(std::launch::async, [&, i] {
          // Chunk sizes 1, 6, 11, 16, then 1 again: seven consumers get 1, 6, 11, 16, 1, 6, 11.
          const std::uint32_t chunk = std::uint32_t(1 + i % 4 * 5);
          std::vector<int*> items;
          for (bool ended = false; !ended;) {
            if (chunk == 1) {
              int* item = queue.pop();
              ended = item == nullptr;
              // At the end marker this empties items, so the null is not counted as an item.
              items.assign(ended ? 0 : 1, item);
            } else {
              ended = queue.popChunk(items, chunk);
            }
            for (int* item : items) ++seen[std::size_t(item - values.data())];
          }
          ++ends;
          queue.signalConsumerEnd();
        }));
      std::vector<std::future<void>> producers;
      for (int p = 0; p < c.producers; ++p)
        producers.push_back(std::async(std::launch::async, [&, p] {
          // Producers own disjoint ranges: p = 1 pushes items 1500 to 2999.
          for (int i = 0; i < kItemsPerProducer; ++i) queue.push(&values[std::size_t(p * kItemsPerProducer + i)]);
        }));
      auto closer = std::async(std::launch::async, [&] {
        // Closing waits for all producers, otherwise an item could land behind the end markers and
        // be left for the next round.
        for (auto& producer : producers) producer.wait();
        queue.closeAndWait(std::uint32_t(c.consumers));
      });
      if (closer.wait_for(kTimeout) != std::future_status::ready) {
        ADD_FAILURE() << "ring 2^" << c.k << ", round " << round << ": a consumer or a producer was never woken";
        std::_Exit(1);
      }
      for (auto& consumer : consumers) ASSERT_EQ(consumer.wait_for(kTimeout), std::future_status::ready);
      EXPECT_EQ(ends.load(), c.consumers);
      for (std::size_t i = 0; i < seen.size(); ++i)
        ASSERT_EQ(seen[i].load(), 1) << "ring 2^" << c.k << ", round " << round << ", item " << i;
    }
  }
}

} // namespace
