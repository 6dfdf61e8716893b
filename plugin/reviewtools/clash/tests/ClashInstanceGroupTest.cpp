/*
 * Checks how an instance group takes its set from dropped bytes and how it is copied. One helper
 * builds the drop as a count followed by ids, another reads the group's set back as ascending ids,
 * so each test compares plain lists.
 */
#include <LumerisPlugin/ClashInstanceGroup.h>

#include <QDataStream>
#include <QIODevice>

#include <gtest/gtest.h>

#include <vector>

namespace {

using kv::client::ClashInstanceGroup;

// The count is written as given, not taken from the ids, so a case can announce more ids than
// follow.
QByteArray selection3d(quint32 count, const std::vector<quint32>& ids) {
  QByteArray bytes;
  QDataStream stream(&bytes, QIODevice::WriteOnly);
  stream << count;
  for (quint32 id : ids) stream << id;
  return bytes;
}

std::vector<std::uint32_t> bits(const ClashInstanceGroup& group) {
  std::vector<std::uint32_t> set;
  for (std::uint32_t id = 0; id < group.variables; ++id)
    if (group.instances->getVar(id)) set.push_back(id);
  return set;
}

TEST(ClashInstanceGroup, Selection3dDrops) {
  struct Case {
    const char* what;
    QByteArray bytes;
    bool read;
    std::vector<std::uint32_t> set;
  };
  // With 10 variables the valid ids are 0 to 9, so 9 stays and 10 is skipped without failing the
  // read. The cut case keeps 10 of 12 bytes: id 2 is whole, yet the set must end empty.
  const std::vector<Case> cases = {
      {"ids", selection3d(3, {1, 5, 9}), true, {1, 5, 9}},
      {"top bits mark other ids", selection3d(3, {0x40000001, 0x80000002, 4}), true, {4}},
      {"ids past the build's count", selection3d(3, {10, 11, 1000000}), true, {}},
      {"a count past the bytes", selection3d(0x3FFFFFFF, {2}), false, {}},
      {"cut inside an id", selection3d(2, {2, 3}).left(10), false, {}},
      {"no count", QByteArray("\\0", 2), false, {}},
      {"empty", QByteArray(), false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ClashInstanceGroup group;
    group.allBut = true;
    EXPECT_EQ(group.setFromSelection3d(c.bytes, 10), c.read);
    // Holds for refused drops too: the group still becomes a set of 10 variables, with none true.
    EXPECT_EQ(group.kind, kv::client::InstanceSet);
    EXPECT_EQ(group.variables, 10u);
    EXPECT_EQ(bits(group), c.set);
  }
}

TEST(ClashInstanceGroup, EveryCutOfADropIsRefused) {
  const QByteArray full = selection3d(3, {1, 5, 9});
  // Stops at 15 of the 16 bytes, since the full length is a valid drop.
  for (int length = 0; length < full.size(); ++length) {
    SCOPED_TRACE(length);
    ClashInstanceGroup group;
    EXPECT_FALSE(group.setFromSelection3d(full.left(length), 10));
    EXPECT_TRUE(bits(group).empty());
  }
}

TEST(ClashInstanceGroup, CopiesKeepTheirOwnSet) {
  ClashInstanceGroup source;
  source.resetInstances(70);
  source.instances->setTrue(65);
  source.kind = kv::client::InstanceSet;
  ClashInstanceGroup copy;
  copy.copyFrom(source);
  // Changed after the copy: a shared set would show 3 in the copy as well.
  source.instances->setTrue(3);
  EXPECT_EQ(bits(copy), std::vector<std::uint32_t>{65});
  // A kind without set keeps the target's set as it was.
  ClashInstanceGroup all;
  all.kind = kv::client::AllInstances;
  all.allBut = true;
  copy.copyFrom(all);
  EXPECT_EQ(copy.kind, kv::client::AllInstances);
  EXPECT_TRUE(copy.allBut);
  EXPECT_EQ(bits(copy), std::vector<std::uint32_t>{65});
}

} // namespace
