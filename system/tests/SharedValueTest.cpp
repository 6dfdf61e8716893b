/*
 * Tests a holder whose copies all refer to one value, and a byte buffer that gets its storage on
 * the first edit. For the holder, a value set through one copy must be read through the others,
 * first in one thread and then with four readers running against a writer.
 */
#include <qzSystem/qzFixedCapacityMemoryBuffer.h>
#include <qzSystem/qzMultithreadTemplateHolder.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

namespace {

using tTokenHolder = qz::qzMultithreadTemplateHolder<std::string>;

TEST(MultithreadTemplateHolder, CopiesShareTheValue) {
  tTokenHolder writer(std::string("first"));
  tTokenHolder reader = writer;
  EXPECT_EQ(reader.getValue(), "first");
  writer.setValue("second");
  EXPECT_EQ(reader.getValue(), "second");
  tTokenHolder later;
  EXPECT_EQ(later.getValue(), "");
  // Assignment drops the empty value of this holder and joins the shared one, so the next set
  // reaches all three.
  later = reader;
  reader.setValue("third");
  EXPECT_EQ(writer.getValue(), "third");
  EXPECT_EQ(later.getValue(), "third");
  tTokenHolder separate(std::string("own"));
  EXPECT_EQ(separate.getValue(), "own");
}

// One thread renews the value while others read their own copies: every
// read sees a whole value that was set, and the last one is seen by all.
TEST(MultithreadTemplateHolder, ReadersFollowAWriterThread) {
  tTokenHolder shared(std::string("token-0"));
  constexpr int kRenewals = 2000;
  std::atomic<int> badReads{0};
  std::vector<std::thread> readers;
  for (int r = 0; r < 4; ++r) {
    // Each thread captures its own holder by value; what the threads share is the value behind the
    // copies.
    readers.emplace_back([copy = shared, &badReads]() mutable {
      // The deadline turns a lost update into a counted bad read below instead of a join that
      // waits forever.
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      while (std::chrono::steady_clock::now() < deadline) {
        const std::string& value = copy.getValue();
        if (value.rfind("token-", 0) != 0) ++badReads;
        if (value == "token-" + std::to_string(kRenewals)) break;
      }
      if (copy.getValue() != "token-" + std::to_string(kRenewals)) ++badReads;
    });
  }
  tTokenHolder writer = shared;
  for (int i = 1; i <= kRenewals; ++i) writer.setValue("token-" + std::to_string(i));
  for (std::thread& t : readers) t.join();
  EXPECT_EQ(badReads, 0);
}

TEST(FixedCapacityMemoryBuffer, StorageComesOnFirstEdit) {
  qz::qzFixedCapacityMemoryBuffer buffer(4096);
  EXPECT_EQ(buffer.getCapacity(), 4096u);
  EXPECT_EQ(buffer.getSize(), 0u);
  EXPECT_EQ(buffer.getData(), nullptr);
  char* data = buffer.editData();
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(buffer.editData(), data) << "kept once made";
  // Filling the full capacity, not just the 100 bytes declared next, requires storage for all 4096
  // bytes.
  std::memset(data, 'x', 4096);
  buffer.setSize(100);
  EXPECT_EQ(buffer.getSize(), 100u);
  EXPECT_EQ(buffer.getData(), data);

  // With zero capacity even an edit gives null.
  qz::qzFixedCapacityMemoryBuffer empty(0);
  EXPECT_EQ(empty.editData(), nullptr);
}

} // namespace
