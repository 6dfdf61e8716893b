/*
 * Checks how attribute descriptions are ordered for display, how attribute types convert to words
 * and back, and what a description holds before it is filled.
 */
#include <TaskCore/AttributesDictionnaryInterface.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

using Dictionary = kv::client::AttributesDictionnaryInterface;
using Info = Dictionary::AttributeInfo;

Info Named(const char* name, int priority) {
  Info info;
  info.mName = name;
  info.mDisplayPriority = priority;
  return info;
}

TEST(AttributesDictionnary, DisplayOrderAndTypeNames) {
  // Higher priority comes first, so zeta (5) and Gamma (2) lead. The two with priority 0 go by
  // name without regard to case: a plain character comparison would put Beta before alpha.
  std::vector<Info> infos{Named("Beta", 0), Named("zeta", 5), Named("alpha", 0), Named("Gamma", 2)};
  std::sort(infos.begin(), infos.end(), Info::OrderOperator);
  std::vector<QString> names;
  for (const Info& info : infos) names.push_back(info.mName);
  EXPECT_EQ(names, (std::vector<QString>{"zeta", "Gamma", "alpha", "Beta"}));
  EXPECT_TRUE(infos[0] == QString("zeta"));

  struct Case {
    const char* word;
    qz::qzVariant::Type type;
  };
  for (const Case& c : {Case{"string", qz::qzVariant::STRING}, Case{"integer", qz::qzVariant::INTEGER},
                        Case{"real", qz::qzVariant::REAL}, Case{"datetime", qz::qzVariant::DATETIME},
                        Case{"boolean", qz::qzVariant::BOOL}}) {
    EXPECT_EQ(Dictionary::AttributeTypeFromString(c.word), c.type);
    EXPECT_EQ(Dictionary::AttributeTypeToString(c.type), c.word);
  }
  // The words are matched with their case, so a capital letter is enough to give UNKNOWN.
  EXPECT_EQ(Dictionary::AttributeTypeFromString("Integer"), qz::qzVariant::UNKNOWN);
  EXPECT_EQ(Dictionary::AttributeTypeFromString(""), qz::qzVariant::UNKNOWN);
  EXPECT_EQ(Dictionary::AttributeTypeToString(qz::qzVariant::UNKNOWN), "unknown");
  // A number without a word of its own falls back to the same text as UNKNOWN.
  EXPECT_EQ(Dictionary::AttributeTypeToString(static_cast<qz::qzVariant::Type>(9)), "unknown");

  const Info empty;
  EXPECT_EQ(empty.mType, 0);
  EXPECT_TRUE(empty.mMin.isNull() && empty.mMax.isNull());
  EXPECT_FALSE(empty.mHide || empty.mIsRange || empty.mIsInQuickIdCard || empty.mIsQuickSplitHelper);
}

} // namespace
