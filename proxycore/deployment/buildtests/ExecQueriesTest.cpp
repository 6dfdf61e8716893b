#include <DaemonRelayCore/ExecQueries.h>

#include "PgTestSupport.h"
#include "QzLogCapture.h"

#include <qzSystem/qzConcurrentPool.h>

#include <gtest/gtest.h>

#include <cstring>

namespace {

using kv::deployment::ExecQueries;
using kv::deployment::GroupOfQueries;
using kv::deployment::SqlQuerie;

class ExecQueriesTest : public ::testing::Test {
protected:
  void SetUp() override {
    mDb = qzpgtest::Unique("execq");
    qz::pg::qzPostgreConnection::DropPgDb(qzpgtest::Params(mDb));
    ASSERT_TRUE(qz::pg::qzPostgreConnection::CreatePgDb(qzpgtest::Params(mDb)));
  }
  void TearDown() override { qz::pg::qzPostgreConnection::DropPgDb(qzpgtest::Params(mDb)); }

  bool run(std::list<GroupOfQueries>& groups, const std::string& label = "L") {
    return ExecQueries(qzpgtest::Params(mDb), groups, label, mElapsed, mReport, mPool);
  }
  const qz::qzVariant::qzVariantMapImpl& timings(const std::string& label = "L") {
    return mReport[label].getMap();
  }
  std::string sql(const std::string& text) { return qzpgtest::RawQuery(text, mDb); }

  std::string mDb;
  std::int64_t mElapsed = 0;
  qz::qzVariant::qzVariantMapImpl mReport;
  qz::ConcurrentPool mPool{4};
};

TEST_F(ExecQueriesTest, EmptyListsAndGroupsSucceedWithTheirTimes) {
  std::list<GroupOfQueries> none;
  mReport["L"] = "not a map";
  mElapsed = 7;
  ASSERT_TRUE(run(none));
  EXPECT_GE(mElapsed, 7);
  ASSERT_EQ(mReport["L"].getType(), qz::qzVariant::MAP);
  EXPECT_EQ(timings().size(), 1u);
  EXPECT_TRUE(timings().contains("time"));

  std::list<GroupOfQueries> empty{GroupOfQueries("nothing")};
  ASSERT_TRUE(run(empty));
  EXPECT_TRUE(empty.empty());
  EXPECT_EQ(timings().getValue("nothing", qz::qzVariant()).getType(), qz::qzVariant::INTEGER);
}

TEST_F(ExecQueriesTest, AFailedGroupKeepsTheListAndReportsOnlyTheGroupsBeforeIt) {
  qztest::LogCapture log;
  std::list<GroupOfQueries> groups{
      GroupOfQueries("first", {SqlQuerie("CREATE TABLE a (x int4);")}),
      GroupOfQueries("second", {SqlQuerie("SELECT 1;"), SqlQuerie("SELECT * FROM missing_table;"),
                                SqlQuerie("CREATE TABLE never (x int4);")}),
      GroupOfQueries("third", {SqlQuerie("CREATE TABLE c (x int4);")})};
  mElapsed = 5;
  EXPECT_FALSE(run(groups));
  EXPECT_EQ(groups.size(), 3u);
  EXPECT_EQ(mElapsed, 5);
  EXPECT_TRUE(timings().contains("first"));
  EXPECT_FALSE(timings().contains("second"));
  EXPECT_FALSE(timings().contains("third"));
  EXPECT_FALSE(timings().contains("time"));
  EXPECT_TRUE(log.has(qz::CRITICAL, "", "Sql error : "));
  // The third group ran to its end; the rest of the failed group did not.
  EXPECT_EQ(sql("SELECT count(*) FROM pg_tables WHERE tablename IN ('a', 'c')"), "2");
  EXPECT_EQ(sql("SELECT count(*) FROM pg_tables WHERE tablename = 'never'"), "0");
}

TEST_F(ExecQueriesTest, AnUnreachableDatabaseFailsEveryGroupWithoutAnSqlLine) {
  qztest::LogCapture log;
  std::list<GroupOfQueries> groups{GroupOfQueries("g", {SqlQuerie("SELECT 1;")})};
  EXPECT_FALSE(ExecQueries(qzpgtest::Params(mDb + "_missing"), groups, "L", mElapsed, mReport, mPool));
  EXPECT_EQ(groups.size(), 1u);
  EXPECT_FALSE(log.has(qz::CRITICAL, "", "Sql error : "));
}

TEST_F(ExecQueriesTest, TheSameLabelTwiceAddsGroupsAndReplacesTheTime) {
  std::list<GroupOfQueries> one{GroupOfQueries("a", {SqlQuerie("SELECT pg_sleep(0.02);")})};
  ASSERT_TRUE(run(one));
  const std::int64_t afterFirst = mElapsed;
  const std::int64_t firstTime = timings().getValue("time", 0).toInteger();
  std::list<GroupOfQueries> two{GroupOfQueries("b", {SqlQuerie("SELECT pg_sleep(0.04);")})};
  ASSERT_TRUE(run(two));
  EXPECT_TRUE(timings().contains("a"));
  EXPECT_TRUE(timings().contains("b"));
  EXPECT_EQ(timings().size(), 3u);
  const std::int64_t secondTime = timings().getValue("time", 0).toInteger();
  EXPECT_GE(secondTime, 40);
  EXPECT_EQ(mElapsed, afterFirst + secondTime);
  EXPECT_GE(afterFirst, firstTime);
}

TEST_F(ExecQueriesTest, GroupsRunOnSessionsOfTheirOwnAtTheSameTime) {
  // Four groups that each wait for all four sessions to be in: only
  // parallel groups on distinct sessions get past the barrier.
  sql("CREATE TABLE arrivals (pid int4)");
  std::list<GroupOfQueries> groups;
  for (int i = 0; i < 4; ++i)
    groups.emplace_back("g" + std::to_string(i),
                        std::list<SqlQuerie>{
                            SqlQuerie("INSERT INTO arrivals VALUES (pg_backend_pid());"),
                            SqlQuerie("DO $$ BEGIN FOR k IN 1..600 LOOP EXIT WHEN (SELECT count(DISTINCT pid) "
                                      "FROM arrivals) >= 4; PERFORM pg_sleep(0.05); END LOOP; "
                                      "IF (SELECT count(DISTINCT pid) FROM arrivals) < 4 THEN "
                                      "RAISE EXCEPTION 'groups did not overlap'; END IF; END $$;")});
  EXPECT_TRUE(run(groups));
}

TEST_F(ExecQueriesTest, ACopyWithoutParametersStreamsThroughItsHelper) {
  sql("CREATE TABLE t (x int4, y text)");
  SqlQuerie copyIn("COPY t FROM STDIN;");
  const std::string rows = "1\tone\n2\ttwo\n";
  copyIn.mCopyHelper.addSrcBuffer(std::vector<char>(rows.begin(), rows.end()));
  std::list<GroupOfQueries> groups{GroupOfQueries("in", {copyIn})};
  ASSERT_TRUE(run(groups));
  EXPECT_EQ(sql("SELECT string_agg(y, ',' ORDER BY x) FROM t"), "one,two");

  // With parameters the text is prepared and run without the helper: its
  // rows never reach the table, whatever the server makes of the COPY.
  SqlQuerie prepared("COPY t FROM STDIN;", {"unused"});
  prepared.mCopyHelper.addSrcBuffer(std::vector<char>(rows.begin(), rows.end()));
  std::list<GroupOfQueries> refused{GroupOfQueries("prepared", {prepared})};
  run(refused);
  EXPECT_EQ(sql("SELECT count(*) FROM t"), "2");

  SqlQuerie insert("INSERT INTO t VALUES ($1::int4, $2);", {"3", "it's three"});
  std::list<GroupOfQueries> withParameters{GroupOfQueries("insert", {insert})};
  ASSERT_TRUE(run(withParameters));
  EXPECT_EQ(sql("SELECT y FROM t WHERE x = 3"), "it's three");
}

TEST(SqlQuerieTest, MovingKeepsTheHelperOfTheSource) {
  SqlQuerie source("COPY t TO STDOUT;", {"p"});
  source.mCopyHelper.editDstBuffer() = {'a', 'b'};
  SqlQuerie moved(std::move(source));
  EXPECT_EQ(moved.mSql, "COPY t TO STDOUT;");
  EXPECT_EQ(moved.mParameters, std::vector<std::string>{"p"});
  EXPECT_EQ(moved.mCopyHelper.getDstBuffer().size(), 2u);
  EXPECT_EQ(source.mCopyHelper.getDstBuffer().size(), 2u);
}

} // namespace
