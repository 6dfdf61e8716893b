// Concurrent query groups on the test cluster: each group on its own
// connection, statements in order, timings reported by group and phase.

#include "QzLogCapture.h"
#include "SqlQueryGroups.h"
#include "Step30TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace {

using kv::migration::step30::ExecQueries;
using kv::migration::step30::GroupOfQueries;
using kv::migration::step30::SqlFunctor;
using steptest::Sql;

class QueryGroups : public ::testing::Test {
protected:
  void SetUp() override {
    mDb = steptest::FreshPgDb("step30_groups");
    Sql("CREATE TABLE runs(name text, step int)", mDb);
    auto parameters = qzpgtest::Params(mDb);
    mFunctor = std::make_unique<SqlFunctor>(parameters);
  }
  static GroupOfQueries Group(const std::string& name, const std::vector<std::string>& sql) {
    GroupOfQueries group(name);
    for (const std::string& text : sql) group.mQueries.emplace_back(text);
    return group;
  }

  std::string mDb;
  std::unique_ptr<SqlFunctor> mFunctor;
  qz::qzVariant::qzVariantMapImpl mReport;
  std::int64_t mTotal = 5;
};

TEST_F(QueryGroups, EveryGroupRunsAndIsTimed) {
  std::vector<GroupOfQueries> groups;
  for (int i = 0; i < 13; ++i)
    groups.push_back(Group("g" + std::to_string(i),
                           {"INSERT INTO runs VALUES ('g" + std::to_string(i) + "', 1)",
                            "INSERT INTO runs VALUES ('g" + std::to_string(i) + "', 2)"}));
  // A name used twice keeps one entry.
  groups.push_back(Group("g0", {"SELECT pg_sleep(0.05)"}));
  // Parameters are bound as text.
  GroupOfQueries bound("bound");
  bound.mQueries.emplace_back("INSERT INTO runs VALUES ($1, $2::int)").mParameters = {"b", "7"};
  groups.push_back(std::move(bound));
  ASSERT_TRUE(ExecQueries(*mFunctor, groups, "Phase", mTotal, mReport, 2));
  EXPECT_EQ(Sql("SELECT count(*) FROM runs", mDb), "27");
  EXPECT_EQ(Sql("SELECT step FROM runs WHERE name = 'b'", mDb), "7");
  const auto& phase = mReport["Phase"].getMap();
  EXPECT_EQ(phase.size(), 15u); // 13 names, "bound" and "time"
  EXPECT_GE(phase.find("g0")->second.toInteger(), 50);
  EXPECT_GE(mTotal, 5 + phase.find("time")->second.toInteger());
}

TEST_F(QueryGroups, OneGroupOnTheMachinesPool) {
  std::vector<GroupOfQueries> groups{Group("only", {"SELECT 1"})};
  // A value that is no map under the phase name is replaced.
  mReport["Only"] = qz::qzVariant("x");
  ASSERT_TRUE(ExecQueries(*mFunctor, groups, "Only", mTotal, mReport));
  const auto& phase = mReport["Only"].getMap();
  EXPECT_EQ(phase.size(), 2u);
  EXPECT_TRUE(phase.contains("only"));
  EXPECT_TRUE(phase.contains("time"));
}

TEST_F(QueryGroups, FailingStatementStopsItsGroupAndThePhase) {
  std::vector<GroupOfQueries> groups{
      Group("fine", {"INSERT INTO runs VALUES ('fine', 1)"}),
      Group("broken", {"INSERT INTO runs VALUES ('broken', 1)", "SELECT * FROM missing",
                       "INSERT INTO runs VALUES ('broken', 3)"})};
  qztest::LogCapture capture;
  EXPECT_FALSE(ExecQueries(*mFunctor, groups, "Phase", mTotal, mReport, 2));
  EXPECT_TRUE(capture.has(qz::CRITICAL, "", "Sql error : "));
  EXPECT_EQ(Sql("SELECT string_agg(name || step, ',' ORDER BY name) FROM runs", mDb),
            "broken1,fine1");
  EXPECT_FALSE(mReport["Phase"].getMap().contains("time"));
  EXPECT_EQ(mTotal, 5);
  // A database that does not exist: no connection, no line of its own.
  auto missing = qzpgtest::Params("step30_no_such_db");
  std::vector<GroupOfQueries> alone{Group("a", {"SELECT 1"})};
  EXPECT_FALSE(ExecQueries(SqlFunctor(missing), alone, "Other", mTotal, mReport, 1));
}

// Many short groups on few workers, phase after phase for a bounded time:
// every group runs once per phase and the report is whole (run under
// ThreadSanitizer too).
TEST_F(QueryGroups, PhasesOfManyGroupsStayWhole) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  int phases = 0;
  while (std::chrono::steady_clock::now() < until || phases < 2) {
    std::vector<GroupOfQueries> groups;
    for (int i = 0; i < 24; ++i)
      groups.push_back(Group("g" + std::to_string(i), {"INSERT INTO runs VALUES ('g', 1)"}));
    ASSERT_TRUE(ExecQueries(*mFunctor, groups, "P" + std::to_string(phases), mTotal, mReport, 3));
    ASSERT_EQ(mReport["P" + std::to_string(phases)].getMap().size(), 25u);
    ++phases;
  }
  EXPECT_EQ(Sql("SELECT count(*) FROM runs", mDb), std::to_string(24 * phases));
}

TEST(StepDuration, TotalIsAppendedFromOneSecond) {
  EXPECT_EQ(kv::migration::step30::FormatDuration(0), "0ms");
  EXPECT_EQ(kv::migration::step30::FormatDuration(250), "250ms");
  EXPECT_EQ(kv::migration::step30::FormatDuration(61500), "1m 1s (61500ms)");
}

} // namespace
