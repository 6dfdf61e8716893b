// Synchronous queries: several statements in one request, server errors in
// text and fields, COPY in both directions through the callbacks, prepared
// statements across sessions, and what the debug log may show.

#include "PgTestSupport.h"

#include <qzPgDatabase/qzPostgreSynchronousBinaryQuery.h>
#include <qzPgDatabase/qzPostgreSynchronousGenericQuery.h>

#include <cstring>
#include <string>

namespace {

using qz::pg::qzPostgreSynchronousBinaryQuery;
using qz::pg::qzPostgreSynchronousGenericQuery;

// The whole text goes to the server as one request, so an error in a later statement also undoes
// the earlier ones, and the result kept is that of the last statement.
TEST(Query, GenericTextRunsAsOneImplicitTransactionAndKeepsTheLastResult) {
  auto connection = qzpgtest::Open();
  qzPostgreSynchronousGenericQuery query(*connection);
  ASSERT_TRUE(query.execSynchronous(
      "CREATE TEMP TABLE kept (v int); INSERT INTO kept VALUES (1), (2); SELECT count(*) FROM kept"))
      << query.getLastErrorMsg();
  EXPECT_EQ(query.getResult().getValueAsInt64(0, 0), 2);
  EXPECT_TRUE(query.getLastErrorMsg().empty());

  EXPECT_FALSE(query.execSynchronous("CREATE TEMP TABLE dropped (v int); SELECT 1/0"));
  EXPECT_FALSE(query.getResult().isValid());
  EXPECT_NE(query.getLastErrorMsg().find("division by zero"), std::string::npos);
  const auto& fields = query.getLastDetailedErrorMsg();
  // 22012 is the standard SQLSTATE for division by zero. The fields are compared exactly, whereas
  // the error text above is only searched because it may hold more than the message.
  EXPECT_EQ(fields.getValue("sqlstate", {}).toString(), "22012");
  EXPECT_EQ(fields.getValue("severity", {}).toString(), "ERROR");
  EXPECT_EQ(fields.getValue("message", {}).toString(), "division by zero");
  EXPECT_FALSE(query.execSynchronous("SELECT * FROM dropped")) << "the failed text was rolled back";
  EXPECT_TRUE(query.execSynchronous("SELECT 1"));
  // A successful statement clears the error fields of the failure before it.
  EXPECT_TRUE(query.getLastDetailedErrorMsg().empty());

  qzPostgreSynchronousBinaryQuery binary(*connection);
  // The extended protocol parses a single statement per request, so the server rejects this text.
  EXPECT_FALSE(binary.execSynchronous("SELECT 1; SELECT 2")) << "a binary query runs one statement";

  qzPostgreSynchronousGenericQuery detached(nullptr);
  EXPECT_FALSE(detached.execSynchronous("SELECT 1"));
  EXPECT_EQ(detached.getLastErrorMsg(), "No open connection to the database");
  qzPostgreSynchronousBinaryQuery empty(*connection);
  // No statement was ever set on this query, so exec has nothing to run and must report failure.
  EXPECT_FALSE(empty.exec());
}

// Serves as the data source of a COPY FROM or the sink of a COPY TO. The test passes its address
// as the callbacks' user pointer, so it has to outlive the execSynchronous call.
struct CopySource {
  std::string mData;
  std::size_t mAt = 0;
  int mChunk = 3;   // bytes per call, to cross call boundaries
  bool mFail = false;
  std::string mReceived;
  int mCalls = 0;

  // The return value steers the copy: a positive number is the count of bytes placed in `buffer`,
  // 0 ends the data, and -1 aborts with the text in `error`.
  static int Read(qz::pg::qzPostgreQueryInterface*, char* buffer, int size, std::string* error,
                  void* self) {
    auto* source = static_cast<CopySource*>(self);
    if (source->mFail) {
      *error = "source broke";
      return -1;
    }
    // The smallest of buffer room, chunk and remaining bytes. The 21 bytes of the test below take
    // seven calls of 3, which split rows in the middle, and then min gives 0, the end signal.
    const int n = std::min<int>({size, source->mChunk, static_cast<int>(source->mData.size() - source->mAt)});
    std::memcpy(buffer, source->mData.data() + source->mAt, static_cast<std::size_t>(n));
    source->mAt += static_cast<std::size_t>(n);
    return n;
  }
  static bool Write(qz::pg::qzPostgreQueryInterface*, const char* data, int size, std::string*,
                    void* self) {
    auto* sink = static_cast<CopySource*>(self);
    // The length is passed on explicitly because COPY data may hold zero bytes, as the binary form
    // does.
    sink->mReceived.append(data, static_cast<std::size_t>(size));
    ++sink->mCalls;
    return true;
  }
};

TEST(Query, CopyFeedsAndDrainsThroughTheCallbacks) {
  auto connection = qzpgtest::Open();
  qzPostgreSynchronousGenericQuery query(*connection);
  ASSERT_TRUE(query.execSynchronous("CREATE TEMP TABLE copied (id int, name text)"));
  CopySource source;
  // In COPY text form the apostrophe needs no escaping, and \N stands for NULL.
  source.mData = "1\tone\n2\tO'Brien\n3\t\\N\n";
  ASSERT_TRUE(query.execSynchronous("COPY copied FROM STDIN", &CopySource::Read, nullptr, &source))
      << query.getLastErrorMsg();
  EXPECT_TRUE(query.getResult().isValid());

  CopySource sink;
  // The ORDER BY fixes the row order, without which the byte comparison with the source would rest
  // on storage order.
  ASSERT_TRUE(query.execSynchronous("COPY (SELECT * FROM copied ORDER BY id) TO STDOUT", nullptr,
                                    &CopySource::Write, &sink))
      << query.getLastErrorMsg();
  EXPECT_EQ(sink.mReceived, source.mData);
  EXPECT_EQ(sink.mCalls, 3) << "one call per row";

  // The binary query speaks COPY too (extended protocol), here in binary form.
  qzPostgreSynchronousBinaryQuery binary(*connection);
  CopySource binarySink;
  ASSERT_TRUE(binary.execSynchronous("COPY copied TO STDOUT (FORMAT binary)", nullptr,
                                     &CopySource::Write, &binarySink));
  // The signature ends with a zero byte, so the length of 11 is given; a comparison as a C string
  // would stop before it.
  EXPECT_EQ(binarySink.mReceived.compare(0, 11, "PGCOPY\n\xff\r\n\0", 11), 0);

  CopySource broken;
  broken.mFail = true;
  // The source fails on its first call, and its own text must reach the caller through the query's
  // error message.
  EXPECT_FALSE(query.execSynchronous("COPY copied FROM STDIN", &CopySource::Read, nullptr, &broken));
  EXPECT_NE(query.getLastErrorMsg().find("source broke"), std::string::npos) << query.getLastErrorMsg();
  EXPECT_FALSE(query.execSynchronous("COPY copied FROM STDIN"));
  EXPECT_NE(query.getLastErrorMsg().find("No data source"), std::string::npos) << query.getLastErrorMsg();
  EXPECT_FALSE(query.execSynchronous("COPY copied TO STDOUT"));
  EXPECT_EQ(query.getLastErrorMsg(), "No destination for COPY TO STDOUT");
  // Runs on the same connection as the three failed COPYs, so it also shows that each of them left
  // the session ready for the next statement.
  ASSERT_TRUE(query.execSynchronous("SELECT count(*) FROM copied"));
  EXPECT_EQ(query.getResult().getValueAsInt64(0, 0), 3) << "failed COPYs added nothing";
}

TEST(Query, PreparedStatementsAreReusedPerSessionAndPreparedAgainAfterAReconnect) {
  auto connection = qzpgtest::Open();
  qzPostgreSynchronousBinaryQuery query(*connection);
  qzPostgreSynchronousGenericQuery probe(*connection);
  // The view lists the prepared statements of the current session. The probe is a generic query on
  // the same connection and does not add one of its own to the count.
  const auto preparedCount = [&] {
    EXPECT_TRUE(probe.execSynchronous("SELECT count(*) FROM pg_prepared_statements"));
    return probe.getResult().getValueAsInt64(0, 0);
  };
  for (int round = 0; round < 2; ++round) {
    for (int value : {5, 6}) {
      ASSERT_TRUE(query.setStatement("SELECT $1::int4 * 2", {qz::pg::PG_INT4}, true));
      ASSERT_TRUE(query.setParameterValueAsInt32(1, value));
      ASSERT_TRUE(query.exec()) << query.getLastErrorMsg();
      EXPECT_EQ(query.getResult().getValueAsInt32(0, 0), value * 2);
    }
    // Two executions with different values share one prepared statement. In the second round the
    // session is new, so 1 means the statement was prepared there again.
    EXPECT_EQ(preparedCount(), 1);
    // Closing ends the session and its prepared statements on the server while the query object
    // lives on. Were it to rely on the earlier preparation, the next exec would name a statement
    // the server does not know.
    connection->close();
    ASSERT_TRUE(connection->open());
  }
  // Another text or other types prepare another statement.
  ASSERT_TRUE(query.setStatement("SELECT $1::int8 * 2", {qz::pg::PG_INT8}, true));
  ASSERT_TRUE(query.setParameterValueAsInt64(1, 1));
  ASSERT_TRUE(query.exec());
  ASSERT_TRUE(query.setStatement("SELECT $1::int4 * 2", {qz::pg::PG_INT4}, true));
  ASSERT_TRUE(query.setParameterValueAsInt32(1, 1));
  ASSERT_TRUE(query.exec());
  // The loop ended with a reconnect, so this session started empty: one statement for the int8
  // text and one for the int4 text.
  EXPECT_EQ(preparedCount(), 2);
  // A session that dropped its prepared statements gets them prepared again.
  ASSERT_TRUE(probe.execSynchronous("DEALLOCATE ALL"));
  // The DEALLOCATE went through the other query object, so this one was not told. It still holds
  // its statement and the value 1, hence the 2 below.
  ASSERT_TRUE(query.exec()) << query.getLastErrorMsg();
  EXPECT_EQ(query.getResult().getValueAsInt32(0, 0), 2);
  ASSERT_TRUE(query.setStatement("SELEC $1", {qz::pg::PG_INT4}, true));
  // The misspelled statement is accepted by setStatement; the server's syntax error shows up at
  // exec.
  EXPECT_FALSE(query.exec());
  EXPECT_NE(query.getLastErrorMsg().find("syntax error"), std::string::npos);
}

TEST(Query, DebugLogShowsStatementsButNeverBoundValues) {
  auto connection = qzpgtest::Open();
  qzpgtest::LogCapture log;
  // The log switch belongs to the whole process, so its state is remembered and put back at the
  // end for the tests that follow.
  const bool debugWasOn = qz::qzLog::get().isLogTypeEnabled(qz::DEBUG);
  qz::qzLog::edit().setLogTypeEnabled(qz::DEBUG, true);
  qzPostgreSynchronousBinaryQuery query(*connection);
  ASSERT_TRUE(query.setStatement("SELECT $1::text = 'x', $2::int4", {qz::pg::PG_TEXT, qz::pg::PG_INT4}, false));
  ASSERT_TRUE(query.setParameterValueAsText(1, "hunter2-secret"));
  ASSERT_TRUE(query.exec());
  ASSERT_TRUE(query.setStatement("SELECT $1::text::int4", {qz::pg::PG_TEXT}, false));
  // The cast fails while the statement runs, and the server's message quotes the offending value.
  // This makes the error path a second way for a bound value to reach the log.
  ASSERT_TRUE(query.setParameterValueAsText(1, "hunter2-secret"));
  EXPECT_FALSE(query.exec()) << "the value is not a number";
  EXPECT_NE(log.all().find("Execute : SELECT $1::text = 'x'"), std::string::npos) << log.all();
  EXPECT_NE(query.getLastErrorMsg().find("hunter2"), std::string::npos) << "the caller sees the server's message";
  EXPECT_EQ(log.all().find("hunter2"), std::string::npos) << log.all();
  // The bound text alone is 14 bytes long, so the estimate must count more than that value.
  EXPECT_GT(query.getEstimatedSendBytes(), 14);
  EXPECT_GT(query.getEstimatedReceivedBytes(), 0);

  query.setDebugLoggingEnabled(false);
  const std::string before = log.all();
  ASSERT_TRUE(query.setStatement("SELECT 'quiet'", {}, false));
  ASSERT_TRUE(query.exec());
  // With the query's own switch off, the log must not grow at all, although the process-wide debug
  // type is still enabled.
  EXPECT_EQ(log.all(), before);
  qz::qzLog::edit().setLogTypeEnabled(qz::DEBUG, debugWasOn);
}

} // namespace
