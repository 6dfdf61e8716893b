/*
 * Checks how a configuration definition travels from UpdateConfDefinition into the database. The
 * fixture creates a fresh database with a function that records its arguments in a table; the test
 * calls the client function and reads the table back. It covers a stored definition, one that
 * cannot be read and one that the database refuses. It needs a PostgreSQL server that the test
 * support can reach.
 */
#include <TaskCore/ConfQueries.h>

#include "PgTestCluster.h"
#include "QzLogCapture.h"

#include <qzPgDatabase/qzPostgreConnection.h>
#include <qzPgDatabase/qzPostgreResult.h>
#include <qzPgDatabase/qzPostgreSynchronousBinaryQuery.h>
#include <qzPgDatabase/qzPostgreSynchronousGenericQuery.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// A database of this process with a recording stand-in of the build
// database's definition function: it keeps every call's arguments, and
// refuses the id "refused" as the real one refuses what it cannot store.
class ConfDefinitionPg : public testing::Test {
protected:
  void SetUp() override {
    mParameters = qzpgtest::Params(qzpgtest::Unique("taskcore_conf"));
    // Clears a database of that name left by an interrupted run, which would make the creation
    // fail. The result is ignored because normally there is none.
    qz::pg::qzPostgreConnection::DropPgDb(mParameters);
    ASSERT_TRUE(qz::pg::qzPostgreConnection::CreatePgDb(mParameters));
    mConnection = std::make_unique<qz::pg::qzPostgreConnection>(mParameters);
    ASSERT_TRUE(mConnection->open());
    // The schema name is quoted and keeps its capital, while the unquoted function name is folded
    // to lower case by PostgreSQL. The serial column gives calls() its order.
    ASSERT_EQ(run(R"(CREATE SCHEMA "Metadata";
      CREATE TABLE "Metadata".calls (n serial, flag boolean, id text, esquery text, definition text, a bigint, b bigint);
      CREATE FUNCTION "Metadata".confs_createOrUpdateDefinition(boolean, text, text, text, bigint, bigint)
      RETURNS void LANGUAGE plpgsql AS $$ BEGIN
        IF $2 = 'refused' THEN RAISE EXCEPTION 'definition refused'; END IF;
        INSERT INTO "Metadata".calls (flag, id, esquery, definition, a, b) VALUES ($1, $2, $3, $4, $5, $6);
      END $$;)"),
              "");
  }
  void TearDown() override {
    // The connection has to close first, since PostgreSQL refuses to drop a database that still
    // has sessions.
    mConnection.reset();
    qz::pg::qzPostgreConnection::DropPgDb(mParameters);
  }

  // Returns an empty string on success and otherwise the server's message, so that a failed
  // comparison prints the reason.
  std::string run(const std::string& sql) {
    qz::pg::qzPostgreSynchronousGenericQuery query(*mConnection);
    return query.execSynchronous(sql) ? std::string() : query.getLastErrorMsg();
  }
  // Every recorded call as "flag|id|esquery|definition|a|b", in order.
  std::vector<std::string> calls() {
    qz::pg::qzPostgreSynchronousBinaryQuery query(*mConnection);
    // concat_ws skips null arguments, so a null would shorten the line instead of leaving an empty
    // field.
    EXPECT_TRUE(query.execSynchronous(
        "SELECT concat_ws('|', flag::text, id, esquery, definition, a::text, b::text) FROM \"Metadata\".calls ORDER BY n"));
    std::vector<std::string> rows;
    for (int row = 0; row < query.getResult().getRowCount(); ++row)
      rows.push_back(query.getResult().getValueAsText(row, 0));
    return rows;
  }

  qz::pg::qzPostgreConnectionParameters mParameters;
  std::unique_ptr<qz::pg::qzPostgreConnection> mConnection;
};

TEST_F(ConfDefinitionPg, StoresDefinitionsWithTheirQuery) {
  // The quote and the SQL text in the id must come back verbatim, which fails if the values are
  // pasted into the statement unescaped.
  const std::string definition = R"({"id":"C1'; DROP TABLE x; --","exclusion":{"col":"red"}})";
  // A negative number and 2^40, which is 1099511627776 and beyond 32 bits, show that both
  // arguments pass as signed 64-bit values.
  ASSERT_TRUE(kv::conf::UpdateConfDefinition(*mConnection, true, definition, -5, 1LL << 40));
  kv::conf::ConfInformation info;
  ASSERT_TRUE(info.fromJson(definition));
  std::string esQuery;
  // The expected query comes from the library's own function, so this checks that it is passed
  // along, not what it contains.
  kv::conf::ComputeEsQuery(info.conf, esQuery);
  EXPECT_EQ(calls(), std::vector<std::string>{"true|C1'; DROP TABLE x; --|" + esQuery + "|" + definition +
                                              "|-5|1099511627776"});

  // A definition that does not read sends nothing.
  EXPECT_FALSE(kv::conf::UpdateConfDefinition(*mConnection, false, R"({"id":"only"})", 1, 2));
  EXPECT_EQ(calls().size(), 1u);

  qztest::LogCapture log;
  // The empty effectivity is enough for this definition to be read, so the call reaches the
  // database and the failure comes from the raised exception.
  EXPECT_FALSE(kv::conf::UpdateConfDefinition(*mConnection, false, R"({"id":"refused","effectivity":{}})", 1, 2));
  bool logged = false;
  for (const qztest::CapturedLine& line : log.lines())
    if (line.type == qz::WARNING && line.message.rfind("Fail to create conf : 'refused' ", 0) == 0 &&
        line.message.find("definition refused") != std::string::npos)
      logged = true;
  EXPECT_TRUE(logged);
  // The exception is raised before the insert, so the first call remains the only row.
  EXPECT_EQ(calls().size(), 1u);
}

} // namespace
