// The river's change queues and revision values.

#include "CouchToEsRiverRegistry.h"
#include "QzLogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace {

using namespace qz::couch::impl;

ChangeRecord Change(const std::string& id, std::uint64_t seq, bool deleted = false) {
  ChangeRecord change;
  change.mId = id;
  change.setSeq(seq, deleted);
  return change;
}

std::vector<std::string> Order(ChangeQueue& queue) {
  std::vector<std::string> order;
  for (auto it = queue.begin(); it != queue.end(); ++it)
    order.push_back(it->mId + "@" + std::to_string(it->seq()) + (it->deleted() ? "d" : ""));
  return order;
}

// Its id index points into its own list: a copy would share the original's
// records; a moved queue keeps finding its documents.
static_assert(!std::is_copy_constructible_v<ChangeQueue>);
TEST(RiverQueue, MovedQueueStillFindsItsDocuments) {
  ChangeQueue queue;
  for (const char* id : {"a", "b"}) queue.insert(Change(id, 1), queue.end(), ChangeQueue::AppendOrMove);
  ChangeQueue moved(std::move(queue));
  *moved.insert(Change("a", 2), moved.end(), ChangeQueue::AppendOrMove) = Change("a", 2);
  EXPECT_EQ(Order(moved), (std::vector<std::string>{"b@1", "a@2"}));
  EXPECT_EQ(moved.takeFront().mId, "b");
}

TEST(RiverQueue, NewerChangeMovesToTheEndAndHandedBackChangesGoToTheFront) {
  ChangeQueue queue;
  for (const auto& [id, seq] : std::vector<std::pair<std::string, int>>{{"a", 1}, {"b", 2}, {"c", 3}}) {
    *queue.insert(Change(id, seq), queue.end(), ChangeQueue::AppendOrMove) = Change(id, seq);
  }
  // A newer change of "a": one record, at the end, carrying the newer change.
  ChangeRecord* record = queue.insert(Change("a", 4, true), queue.end(), ChangeQueue::AppendOrMove);
  ASSERT_NE(record, nullptr);
  *record = Change("a", 4, true);
  EXPECT_EQ(Order(queue), (std::vector<std::string>{"b@2", "c@3", "a@4d"}));
  // Already last: stays.
  *queue.insert(Change("a", 5), queue.end(), ChangeQueue::AppendOrMove) = Change("a", 5);
  EXPECT_EQ(Order(queue), (std::vector<std::string>{"b@2", "c@3", "a@5"}));

  // A worker hands back x and c (last first, before the front): x is new and
  // goes to the front; c is queued already with a newer change and stays.
  const ChangeRecord takenB = queue.takeFront();
  EXPECT_EQ(takenB.mId, "b");
  std::vector<ChangeRecord> handedBack = {Change("x", 1), Change("c", 0)};
  for (auto it = handedBack.rbegin(); it != handedBack.rend(); ++it)
    queue.insert(*it, queue.begin(), ChangeQueue::InsertIfAbsent);
  EXPECT_EQ(Order(queue), (std::vector<std::string>{"x@1", "c@3", "a@5"}));
  EXPECT_EQ(queue.insert(Change("a", 1), queue.begin(), ChangeQueue::InsertIfAbsent), nullptr);
  EXPECT_EQ(Order(queue), (std::vector<std::string>{"x@1", "c@3", "a@5"}));
  EXPECT_EQ(queue.size(), 3u);
  while (!queue.empty()) queue.takeFront();
  // Ids taken out can come back.
  queue.insert(Change("a", 6), queue.end(), ChangeQueue::InsertIfAbsent);
  EXPECT_EQ(Order(queue), (std::vector<std::string>{"a@6"}));
}

TEST(RiverQueue, ParseCdbRevReadsWellFormedRevisionsOnly) {
  const std::string hash = "0123456789abcdefABCDEF0123456789";
  struct Case {
    std::string text;
    bool logged;
    std::int64_t generation;
  };
  const std::vector<Case> cases = {
      {"3-" + hash, false, 3},  {"0x10-" + hash, false, 16}, {"010-" + hash, false, 8},
      {"-" + hash, false, 0},   {"4294967295-" + hash, false, 4294967295LL},
      {"", false, 0},           {"3-abc", true, 0},          {"x3-" + hash, true, 0},
      {"3x-" + hash, true, 0},  {"3", true, 0},              {"3-" + hash + "0", true, 0},
      {"4294967296-" + hash, true, 0}, {"3-" + hash.substr(0, 31) + "g", true, 0},
  };
  for (const auto& c : cases) {
    qztest::LogCapture capture;
    const CdbRev rev = ParseCdbRev(c.text);
    EXPECT_EQ(capture.count("CdbRev fail to parse rev " + c.text), c.logged ? 1 : 0) << c.text;
    if (!c.logged) {
      EXPECT_EQ(rev.mGeneration, c.generation) << c.text;
    }
  }
  const CdbRev a = ParseCdbRev("3-" + hash);
  EXPECT_EQ(a.mHash[0], 0x01);
  EXPECT_EQ(a.mHash[15], 0x89);
  EXPECT_EQ(a, ParseCdbRev("3-" + hash));
  EXPECT_NE(a, ParseCdbRev("4-" + hash));
  EXPECT_NE(a, ParseCdbRev("3-1123456789abcdefABCDEF0123456789"));
}

} // namespace
