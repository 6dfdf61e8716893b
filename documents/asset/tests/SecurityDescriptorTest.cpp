/*
 * Covers the access rules of a container's security descriptor: which rights value goes in and
 * which comes back, when a write is allowed, and how the state passes through a variant map.
 * Rights are given as 3 for read and write but answered as 2, so the tables keep given and
 * answered numbers apart. Later tests read maps on top of descriptors that already hold entries,
 * since reading adds to the lists. Whole descriptors are compared to prove a complete round trip
 * or a full reset.
 */
#include <TaskCore/Container.h>

#include "QzLogCapture.h"

#include <gtest/gtest.h>

#include <vector>

using Descriptor = kv::asset::Container::SecurityDescriptor;

TEST(SecurityDescriptor, RightsGivenAndAnswered) {
  struct Case {
    const char* name;
    // Applied left to right, so a case ends in the state left by the last value that counted: {3,
    // -1, 4, 7} answers 2 because only the 3 is taken.
    std::vector<int> given; // in order, to one user and, separately, one team
    int answered;
  } cases[] = {
      {"read", {1}, 1},
      {"read and write moves to the writers", {3}, 2},
      {"read then read and write", {1, 3}, 2},
      {"read and write then read", {3, 1}, 1},
      {"2 is no rights value", {1, 2}, 1},
      {"other values change nothing", {3, -1, 4, 7}, 2},
      {"none", {3, 0}, 0},
      {"none from read", {1, 0}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Descriptor descriptor;
    for (int rights : c.given) {
      descriptor.setUserAccessRights("u", rights);
      descriptor.setTeamAccessRights("t", rights);
    }
    EXPECT_EQ(descriptor.getUserAccessRights("u"), c.answered);
    EXPECT_EQ(descriptor.getTeamAccessRights("t"), c.answered);
    // Users and teams are separate lists.
    EXPECT_EQ(descriptor.getUserAccessRights("t"), 0);
    EXPECT_EQ(descriptor.getTeamAccessRights("u"), 0);
    // Withdrawing or lowering the last writer leaves no writers: {3, 0} and {3, 1} both expect
    // false.
    EXPECT_EQ(descriptor.hasWriters(), c.answered == 2);
  }
}

TEST(SecurityDescriptor, WriteCheck) {
  Descriptor writers;
  writers.setUserAccessRights("writer", 3);
  writers.setTeamAccessRights("team", 3);
  writers.setUserAccessRights("reader", 1);
  writers.setTeamAccessRights("readers", 1);
  // A copy is independent: freezing it leaves `writers` able to write in the first rows below.
  Descriptor frozen = writers;
  frozen.freeze();
  Descriptor otherProject = writers;
  otherProject.setProjectId("P2");
  Descriptor sameProject = writers;
  sameProject.setProjectId("P1");
  const Descriptor nobody;

  struct Case {
    const char* name;
    const Descriptor& descriptor;
    QByteArray user;
    std::vector<QByteArray> teams;
    bool canWrite;
  } cases[] = {
      {"user writer, any project", writers, "writer", {}, true},
      {"team writer", writers, "someone", {"x", "team"}, true},
      {"readers never write", writers, "reader", {"readers"}, false},
      {"frozen refuses a writer", frozen, "writer", {"team"}, false},
      {"other project refuses a writer", otherProject, "writer", {"team"}, false},
      {"same project", sameProject, "writer", {}, true},
      {"no writers", nobody, "writer", {"team"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each row asks about project P1. A descriptor without a project id accepts it, while one set
    // to P2 refuses even a listed writer.
    EXPECT_EQ(c.descriptor.checkUserCanWrite(c.user, c.teams, "P1"), c.canWrite);
  }
  // Freezing keeps the lists, so the writer is accepted again without being given new rights.
  frozen.unfreeze();
  EXPECT_TRUE(frozen.checkUserCanWrite("writer", {}, "P1"));
}

TEST(SecurityDescriptor, ProjectIdIsSetOnce) {
  Descriptor descriptor;
  descriptor.setProjectId("first");
  descriptor.setProjectId("second");
  EXPECT_EQ(descriptor.getProjectId(), "first");
  // Unlike the setter, reading a map replaces an id already held. Both lists are given, though
  // empty, because a map lacking either is refused.
  ASSERT_TRUE(
      descriptor.fromVariantMap({{"prj", "read"}, {"r", QStringList()}, {"rw", QStringList()}}));
  EXPECT_EQ(descriptor.getProjectId(), "read");
  descriptor.clearSecurityDescriptor();
  EXPECT_EQ(descriptor, Descriptor());
}

TEST(SecurityDescriptor, TeamsListedOnceWritersFirst) {
  Descriptor descriptor;
  descriptor.setTeamAccessRights("R", 1);
  descriptor.setTeamAccessRights("W", 3);
  // A stored descriptor may hold a team in both lists.
  ASSERT_TRUE(descriptor.fromVariantMap(
      {{"r", QStringList{"TR", "TW", "TR", "Uuser"}}, {"rw", QStringList{"TW", "TX"}}}));
  // W is a writer from the setter and a reader from the map, and the answer adds up: 1 for the
  // read list plus 2 for the write list.
  EXPECT_EQ(descriptor.getTeamAccessRights("W"), 3);
  // The stored names lose their T prefix, a team found in both lists or twice in one appears once,
  // and Uuser is left out as a user.
  EXPECT_EQ(descriptor.getTeams(), (QStringList{"W", "X", "R"}));
}

TEST(SecurityDescriptor, MapFormRoundTrip) {
  Descriptor descriptor;
  descriptor.setTeamAccessRights("A", 1);
  descriptor.setUserAccessRights("b", 1);
  descriptor.setTeamAccessRights("C", 3);
  descriptor.setUserAccessRights("d", 3);
  descriptor.setProjectId("\xC3\xA9p");
  descriptor.freeze();
  // A key the descriptor knows nothing about, to show that writing adds to the map without
  // clearing it.
  QVariantMap map{{"other", 1}};
  descriptor.toVariantMap(map);
  EXPECT_EQ(map["r"].toStringList(), (QStringList{"TA", "Ub"}));
  EXPECT_EQ(map["rw"].toStringList(), (QStringList{"TC", "Ud"}));
  EXPECT_EQ(map["prj"].toString(), QString::fromUtf8("\xC3\xA9p"));
  EXPECT_EQ(map["frozen"], QVariant(true));
  EXPECT_EQ(map["other"], QVariant(1));

  Descriptor read;
  ASSERT_TRUE(read.fromVariantMap(map));
  EXPECT_EQ(read, descriptor);
  // Reading appends to the lists as they are.
  ASSERT_TRUE(read.fromVariantMap(map));
  EXPECT_NE(read, descriptor);
}

TEST(SecurityDescriptor, ReadingPrefixesAndMissingLists) {
  Descriptor descriptor;
  ASSERT_TRUE(
      descriptor.fromVariantMap({{"r", QStringList{"Xabc", "tlower"}}, {"rw", QVariantList()}}));
  EXPECT_EQ(descriptor.getUserAccessRights("abc"), 1);
  // The team prefix is case-sensitive: anything else names a user.
  EXPECT_EQ(descriptor.getUserAccessRights("lower"), 1);
  // The map had no frozen key and was still read; the descriptor then stays unfrozen.
  EXPECT_FALSE(descriptor.isFrozen());

  for (const char* missing : {"r", "rw"}) {
    SCOPED_TRACE(missing);
    // The copy starts with two users and is frozen, so ending equal to an empty descriptor proves
    // that a failed reading also drops what was held before.
    Descriptor read = descriptor;
    read.freeze();
    QVariantMap map{
        {"frozen", true}, {"prj", "p"}, {"r", QStringList{"TA"}}, {"rw", QStringList{"Ub"}}};
    map.remove(missing);
    qztest::LogCapture log;
    EXPECT_FALSE(read.fromVariantMap(map));
    EXPECT_EQ(log.count(std::string("GET_VAR_MAP_VALUE missing key ") + missing), 1);
    EXPECT_EQ(read, Descriptor());
  }
}
