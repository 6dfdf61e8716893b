/*
 * Registers small resource blocks in the process-wide registry and checks lookups, conflicts,
 * repeated removal and the messages these produce. The registry outlives each test, so a test that
 * registers a block also unregisters it; a leftover would make the next registration of the same
 * names log conflicts. Messages are observed in two ways, through the log capture and through a
 * replacement system log sender.
 */
#include <qzSystem/qzLog.h>
#include <qzSystem/qzResourceRegistry.h>

#include "qzSystemLogSender.h"
#include "QzLogCapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace {

// A block as a library carries it: the bytes of every resource one after
// the other, with a table of names, sizes and offsets.
struct CompiledBlock {
  // Being static, the bytes have one address for all instances, which the pointer comparison below
  // depends on. The last resource holds a zero byte in its middle, so its size of 10 cannot be
  // found by a string length.
  static constexpr char kBytes[] = "SELECT 1;{\"a\":1}ten\0bytes!";
  const char* const names[3] = {"#/sql/one.sql", "#/json/a.json", "#/bin/ten"};
  const std::uint64_t sizes[3] = {9, 7, 10};
  const std::uint64_t offsets[3] = {0, 9, 16};

  void registerAll() const { qz::rc::impl::RegisterResources(3, kBytes, names, sizes, offsets); }
  void unregisterAll() const {
    qz::rc::impl::UnRegisterResources(3, kBytes, names, sizes, offsets);
  }
};

TEST(ResourceRegistry, RegisteredResourcesAreFoundByPath) {
  const CompiledBlock block;
  block.registerAll();
  std::string text;
  EXPECT_TRUE(qz::rc::GetResource("#/sql/one.sql", text));
  EXPECT_EQ(text, "SELECT 1;");
  EXPECT_TRUE(qz::rc::GetResource("#/json/a.json", text));
  EXPECT_EQ(text, "{\"a\":1}");

  // Pointers into the owner's block, nothing copied.
  const char* data = nullptr;
  std::uint64_t size = 0;
  EXPECT_TRUE(qz::rc::GetResource("#/bin/ten", data, size));
  EXPECT_EQ(data, CompiledBlock::kBytes + 16);
  EXPECT_EQ(size, 10u);
  EXPECT_TRUE(qz::rc::GetResource("#/bin/ten", text));
  // The explicit length is needed because a plain literal would end at the embedded zero, as
  // "ten".
  EXPECT_EQ(text, std::string("ten\0bytes!", 10));
  block.unregisterAll();
}

// A failed lookup overwrites its outputs: the pointer becomes null, the size 0 and the string
// empty. Each of the two lookups logs one line.
TEST(ResourceRegistry, AMissingResourceReportsClearly) {
  qztest::LogCapture capture;
  const char* data = "untouched";
  std::uint64_t size = 99;
  EXPECT_FALSE(qz::rc::GetResource("#/sql/absent.sql", data, size));
  EXPECT_EQ(data, nullptr);
  EXPECT_EQ(size, 0u);
  std::string text = "old";
  EXPECT_FALSE(qz::rc::GetResource("#/sql/absent.sql", text));
  EXPECT_EQ(text, "");
  const std::vector<qztest::CapturedLine> lines = capture.lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].message, "Resource is missing #/sql/absent.sql");
  EXPECT_EQ(lines[0].type, qz::CRITICAL);
}

TEST(ResourceRegistry, TheFirstRegistrationWinsAConflict) {
  const CompiledBlock block;
  block.registerAll();
  static const char kOther[] = "other";
  const char* const names[] = {"#/sql/one.sql"};
  const std::uint64_t sizes[] = {5}, offsets[] = {0};
  // The capture starts after the block is registered, so it sees only what the competing
  // registration logs.
  qztest::LogCapture capture;
  qz::rc::impl::RegisterResources(1, kOther, names, sizes, offsets);
  EXPECT_EQ(capture.count("Resource conflict #/sql/one.sql"), 1);
  std::string text;
  EXPECT_TRUE(qz::rc::GetResource("#/sql/one.sql", text));
  EXPECT_EQ(text, "SELECT 1;");
  // Removing the block is enough, because the rejected entry never replaced the first one.
  block.unregisterAll();
}

// The first removal is silent; the second logs one line for each of the three names.
TEST(ResourceRegistry, UnregisteringTwiceIsReported) {
  const CompiledBlock block;
  block.registerAll();
  qztest::LogCapture capture;
  block.unregisterAll();
  EXPECT_TRUE(capture.lines().empty());
  block.unregisterAll();
  EXPECT_EQ(capture.count("Resource is already unregistered #/json/a.json"), 1);
  EXPECT_EQ(capture.lines().size(), 3u);
}

// The sender is a plain function without a context argument, so its lines go to a variable at
// namespace scope. Nothing locks it, which suits a test that logs from one thread.
std::vector<std::string> sSystemLog;
void captureSystemLog(qz::qzLogType type, const std::string& source, const std::string& message) {
  sSystemLog.push_back(std::to_string(type) + " " + source + ": " + message);
}

TEST(ResourceRegistry, FailuresReachTheSystemLogAsTheLibrarysOwn) {
  const CompiledBlock block;
  block.registerAll();
  sSystemLog.clear();
  qz::impl::SetSystemLogSender(&captureSystemLog);
  // Registering again gives three conflicts. The first removal then succeeds silently, the second
  // gives three complaints and the lookup one more, seven lines in table order.
  block.registerAll();
  block.unregisterAll();
  block.unregisterAll();
  std::string text;
  qz::rc::GetResource("#/bin/ten", text);
  // The sender is taken out before the comparison, so later tests do not write into the vector.
  qz::impl::SetSystemLogSender(nullptr);
  const std::string critical = std::to_string(qz::CRITICAL) + " qzSystem: ";
  EXPECT_EQ(sSystemLog, (std::vector<std::string>{
                            critical + "Resource conflict #/sql/one.sql",
                            critical + "Resource conflict #/json/a.json",
                            critical + "Resource conflict #/bin/ten",
                            critical + "Resource is already unregistered #/sql/one.sql",
                            critical + "Resource is already unregistered #/json/a.json",
                            critical + "Resource is already unregistered #/bin/ten",
                            critical + "Resource is missing #/bin/ten",
                        }));
}

// The shared block is registered before the threads start and removed after they are joined, so
// each lookup must find it while other entries come and go. Four threads with 200 rounds each give
// 800 hits.
TEST(ResourceRegistry, ThreadsRegisterAndFetchAtOnce) {
  const CompiledBlock block;
  block.registerAll();
  std::atomic<int> found{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    // The index is captured by value because the loop changes it while the threads run.
    threads.emplace_back([t, &found] {
      const std::string name = "#/thread/" + std::to_string(t);
      // The table points into the string above, which lives until the thread's last round is over.
      const char* const names[] = {name.c_str()};
      const std::uint64_t sizes[] = {3}, offsets[] = {0};
      for (int round = 0; round < 200; ++round) {
        qz::rc::impl::RegisterResources(1, "abc", names, sizes, offsets);
        std::string text;
        if (qz::rc::GetResource("#/sql/one.sql", text) && text == "SELECT 1;") ++found;
        qz::rc::impl::UnRegisterResources(1, "abc", names, sizes, offsets);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(found.load(), 800);
  block.unregisterAll();
}

} // namespace
