// The reading of `_bulk` and `_delete_by_query` answers and the rate text,
// without a server.

#include "EsBulkBody.h"

#include "QzLogCapture.h"

#include <gtest/gtest.h>

namespace {

// Feeds literal answers to the reading functions and checks both what they return and which
// CRITICAL lines they log. Each answer case has its own log capture, so counts do not carry over,
// and lines are matched by the start of their message.
int Criticals(const qztest::LogCapture& log, const std::string& prefix) {
  int n = 0;
  for (const auto& line : log.lines())
    if (line.type == qz::CRITICAL && line.message.rfind(prefix, 0) == 0) ++n;
  return n;
}

TEST(EsBulkAnswer, FailedItemsAreReportedOnlyWhenErrorsIsNotFalse) {
  // Completes an object opened by the case. Of the statuses 201, 400, 409 and 404, just 400 and
  // 404 count as failures: a 409 is passed over, which gives 2.
  const std::string twoFailures =
      R"("items":[{"index":{"_id":"a","status":201}},{"index":{"_id":"b","status":400,"error":{"type":"x"}}},)"
      R"({"index":{"_id":"c","status":409}},{"index":{"_id":"d","status":404}}]})";
  // `unexpected` counts items of another shape, such as one with two operations or the bare number
  // 7; text that does not parse gives 0 and neither line.
  struct Case {
    std::string answer;
    std::size_t failed;
    int unexpected;
  } cases[] = {
      {R"({"errors":false,)" + twoFailures, 0, 0},
      {R"({"errors":true,)" + twoFailures, 2, 0},
      {"{" + twoFailures, 2, 0},
      {R"({"errors":true,"items":[{"index":{"status":201},"delete":{"status":201}}]})", 0, 1},
      {R"({"errors":true,"items":[{"index":{"status":500}},7]})", 1, 1},
      {"not json", 0, 0},
      {"", 0, 0},
  };
  for (const Case& c : cases) {
    qztest::LogCapture log;
    EXPECT_EQ(kv::proxy::impl::ReportBulkAnswer(c.answer), c.failed) << c.answer;
    EXPECT_EQ(Criticals(log, "Error during bulk operation 'index' "), static_cast<int>(c.failed)) << c.answer;
    EXPECT_EQ(Criticals(log, "Unexpected bulk result "), c.unexpected) << c.answer;
  }
}

TEST(EsBulkAnswer, DeleteByQueryAnswersFailOnConflictsFailuresAndGarbage) {
  struct Case {
    std::string answer;
    bool ok;
    int deleted;
    const char* line;
  } cases[] = {
      {R"({"deleted":3,"version_conflicts":0,"failures":[]})", true, 3, nullptr},
      {R"({"deleted":1,"version_conflicts":2,"failures":[]})", false, 1, "Got conflict while removing documents "},
      {R"({"deleted":0,"failures":[{"cause":"x"}]})", false, 0, "Got es error while removing documents "},
      {R"({"deleted":0})", false, 0, "Got es error while removing documents "},
      {"{", false, 0, "Fail to parse _delete_by_query result "},
  };
  for (const Case& c : cases) {
    qztest::LogCapture log;
    // Starts at -1 so that the unparsable case proves the function sets 0 itself.
    int deleted = -1;
    EXPECT_EQ(kv::proxy::impl::ReadDeleteByQueryAnswer(c.answer, deleted), c.ok) << c.answer;
    EXPECT_EQ(deleted, c.deleted) << c.answer;
    if (c.line != nullptr) {
      EXPECT_EQ(Criticals(log, c.line), 1) << c.answer;
    }
  }
}

TEST(EsBulkAnswer, RatesCarryAPrefixAndOneDecimalBelowAHundred) {
  // Rates are per second: 1 in 2000 ms is 0.5, written "500m". A time of 0 ms gives the result of
  // 1 ms: 5 becomes "5k".
  struct Case {
    std::uint64_t count;
    std::int64_t ms;
    const char* text;
  } cases[] = {{1000, 1000, "1k"}, {1500, 1000, "1.5k"}, {250, 1000, "250"}, {5, 0, "5k"},
               {1, 2000, "500m"}, {0, 10, "0"}, {12345678, 1000, "12.3M"}};
  for (const Case& c : cases) EXPECT_EQ(kv::proxy::impl::FormatRate(c.count, c.ms), c.text) << c.count;
}

} // namespace
