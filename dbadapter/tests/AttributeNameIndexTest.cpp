// The dictionary's display order and name index.
#include "AttributeNameIndex.h"
#include "QzLogCapture.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using kv::kvimpl::AttributeNameIndex;
using tRecord = AttributeNameIndex::tAttributeInfo;

// The defaults give an unlabelled record of priority 0, so a test names just what matters to it.
tRecord Record(const char* name, const char* label = "", int priority = 0) {
  tRecord record;
  record.mName = name;
  record.mLabel = label;
  record.mDisplayPriority = priority;
  return record;
}

std::vector<QString> Names(const std::vector<tRecord>& records) {
  std::vector<QString> names;
  for (const auto& record : records) names.push_back(record.mName);
  return names;
}

TEST(AttributeNameIndex, PriorityFirstThenNamesWithoutCase) {
  std::vector<tRecord> records = {Record("Beta"), Record("zeta", "", 5), Record("alpha")};
  AttributeNameIndex::tIndex index;
  AttributeNameIndex::Build(records, index);
  // Build reorders the records in place. Priority 5 puts zeta ahead of the two with 0, and alpha
  // comes before Beta although a plain character comparison would put the capital B first.
  EXPECT_EQ(Names(records), (std::vector<QString>{"zeta", "alpha", "Beta"}));
}

TEST(AttributeNameIndex, LabelsAndDbNamesFindTheirRecords) {
  qztest::LogCapture log;
  // Covers a label used twice, a label equal to another record's db name, two records without a
  // label, and a db name used twice.
  std::vector<tRecord> records = {Record("a", "Shared"), Record("b", "Shared"), Record("c"), Record("d"),
                                  Record("e", "a"), Record("a", "Other")};
  AttributeNameIndex::tIndex index;
  AttributeNameIndex::Build(records, index);
  auto find = [&index](const char* name) {
    const auto found = index.find(name);
    return found == index.end() ? QString("<none>") : found->second->mName;
  };
  EXPECT_EQ(find("Shared"), "a");
  // This record lost the label Shared to a, which came first, and is found under its db name
  // instead.
  EXPECT_EQ(find("b"), "b");
  EXPECT_EQ(find("c"), "c");
  EXPECT_EQ(find(""), "<none>");
  // The second record named a stays reachable through its own label, despite the repeated db name.
  EXPECT_EQ(find("Other"), "a");
  EXPECT_TRUE(log.has(qz::WARNING, "", "Display name 'Shared' of attributes 'b' is already used by 'a' fallback to dbname"));
  // A label equal to another record's db name falls back as well.
  EXPECT_TRUE(log.has(qz::WARNING, "", "Display name 'a' of attributes 'e' is already used by 'a' fallback to dbname"));
  EXPECT_TRUE(log.has(qz::CRITICAL, "", "Two attributes have the same db name 'a'"));
  // Unlabelled records take their db names without a word.
  EXPECT_EQ(log.lines().size(), 3u);
  // Build also writes the fallback into the record, so c and d, which started without a label,
  // have one now.
  for (const auto& record : records) EXPECT_FALSE(record.mLabel.isEmpty());
}

} // namespace
