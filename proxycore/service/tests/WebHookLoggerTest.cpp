// The webhook is a canned route of the loopback test server, which keeps
// every request it receives; the logger's timers run on a clock the tests
// move.

#include "HttpKitTestServer.h"
#include "QzLogCapture.h"

#include <DaemonRelayCore/WebHookLogger.h>

#include <HttpKit/HttpConnectionPool.h>
#include <HttpKit/HttpHelpers.h>
#include <HttpKit/HttpJson.h>
#include <qzSystem/qzSystemUtils.h>
#include <qzSystem/qzVariantListImpl.h>
#include <qzSystem/qzVariantMapImpl.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

using Map = qz::qzVariant::qzVariantMapImpl;
using qztest::TestServer;

// Ties a logger to a fake webhook and a fake clock. A test feeds lines, ticks the logger by hand
// while moving mNow, then asks the server which posts arrived. No real waiting is needed, except
// where the slow route holds its answer.
class WebHookLoggerTest : public ::testing::Test {
protected:
  // The routes are registered under a tag of this test, so its request log does not mix with those
  // of other tests. "hook" accepts, "fail" answers 500, and "slow" accepts after holding the
  // request for 1.5 s.
  void SetUp() override {
    mKey = qztest::TestTag();
    qz::http::HttpConnection connection;
    ASSERT_TRUE(qz::http::HttpHelpers::HttpPut(
        connection, TestServer::At(TestServer::Get().mHttp, "canned/" + mKey),
        R"({"hook": {"status": 200, "chunks": ["{}"]}, "fail": {"status": 500, "chunks": ["boom"]},
            "slow": {"status": 200, "chunks": ["{}"], "hold_ms": 1500}})",
        0));
  }
  std::string url(const char* route) const {
    return TestServer::At(TestServer::Get().mHttp, "canned/" + mKey + "/" + route).toEncodedUrl();
  }
  // The clock passed in reads mNow through the fixture, so the logger must not outlive the test.
  // The tests keep it in a local variable.
  std::unique_ptr<kv::proxy::WebHookLogger> logger(qz::qzLogType minLevel, std::int64_t delaySec,
                                                   const char* route = "hook") {
    return std::make_unique<kv::proxy::WebHookLogger>(mPool, minLevel, delaySec, url(route),
                                                      [this] { return mNow.load(); });
  }
  /// The JSON bodies the webhook received, in order.
  std::vector<Map> reports() const {
    // Reads the server's whole log anew on each call, so the result grows as posts arrive. The
    // method and content type of every post are checked along the way.
    qz::http::HttpConnection connection;
    std::string text;
    qz::http::HttpHelpers::HttpGetJson(connection, TestServer::At(TestServer::Get().mHttp, "cannedlog/" + mKey), text);
    qz::qzVariant::qzVariantListImpl list;
    qz::json::ParseJsonList(text, list);
    std::vector<Map> bodies;
    for (std::size_t i = 0; i < list.size(); ++i) {
      const Map& request = list[i].getMap();
      EXPECT_EQ(request.getValue("method", qz::qzVariant("")).toString(), "POST");
      EXPECT_EQ(request.getValuePath("headers/content-type", qz::qzVariant(""), '/').toString(), "application/json");
      Map body;
      EXPECT_TRUE(qz::json::ParseJsonMap(request.getValue("body", qz::qzVariant("")).toString(), body));
      bodies.push_back(body);
    }
    return bodies;
  }
  /// Ticks, then moves the clock on by `ms`, `times` times.
  void tickAndWait(kv::proxy::WebHookLogger& hook, std::int64_t ms, int times = 1) {
    for (int i = 0; i < times; ++i) {
      // The tick comes before the move, so the time added last is not seen until the next tick.
      // Two rounds of 5000 ms therefore tick at 0 and at 5000.
      hook.tick();
      mNow += ms;
    }
  }
  static std::vector<std::string> Lines(const Map& report, const char* key) {
    return report.getValue(key, qz::qzVariant()).toStringList();
  }

  qz::http::HttpConnectionPool mPool;
  // In milliseconds. Atomic because some tests feed the logger from other threads while the main
  // thread moves the clock.
  std::atomic<std::int64_t> mNow{1000000};
  std::string mKey;
};

TEST_F(WebHookLoggerTest, ABurstGoesOnceFiveSecondsAfterTheFirstTickThatSawIt) {
  auto hook = logger(qz::INFO, 1);
  for (int i = 1; i <= 12; ++i) hook->feed("w" + std::to_string(i), qz::WARNING);
  hook->feed("c1", qz::CRITICAL);
  hook->feed("ignored", qz::DEBUG);
  tickAndWait(*hook, 4999);  // starts the settling
  tickAndWait(*hook, 1, 3); // 4.999 s to 5.001 s: the second of these ticks sends
  // Ten more seconds bring no second post, as nothing was fed after the first.
  tickAndWait(*hook, 1000, 10);
  const std::vector<Map> sent = reports();
  ASSERT_EQ(sent.size(), 1u);
  const Map& report = sent[0];
  EXPECT_EQ(report.getValue("numwarnings", qz::qzVariant()).toInteger(), 12);
  // All twelve are counted, but just the last three texts are kept, oldest first.
  EXPECT_EQ(Lines(report, "lastwarnings"), (std::vector<std::string>{"w10", "w11", "w12"}));
  EXPECT_EQ(report.getValue("numcriticals", qz::qzVariant()).toInteger(), 1);
  EXPECT_EQ(Lines(report, "lastcriticals"), std::vector<std::string>{"c1"});
  // A level at or above the minimum is reported even with nothing to tell: its count is 0 and its
  // list is present. DEBUG lies below the minimum and has no keys at all.
  EXPECT_EQ(report.getValue("numinformation", qz::qzVariant()).toInteger(), 0);
  EXPECT_TRUE(report.contains("lastinformation"));
  EXPECT_FALSE(report.contains("numdebug"));
  EXPECT_EQ(report.getValue("program", qz::qzVariant()).toString(), qz::qzSystemUtils::GetProgramName());
}

TEST_F(WebHookLoggerTest, OnlyTheLevelsFromTheMinimumAreKeptAndReported) {
  auto hook = logger(qz::WARNING, 1);
  hook->feed("d", qz::DEBUG);
  hook->feed("i", qz::INFO);
  hook->feed("c", qz::CRITICAL);
  // The first tick starts the 5 s of settling and the second, exactly 5 s later, sends.
  tickAndWait(*hook, 5000, 2);
  ASSERT_EQ(reports().size(), 1u);
  const Map report = reports()[0];
  std::vector<std::string> keys;
  for (const auto& entry : report) keys.push_back(entry.first);
  EXPECT_EQ(keys, (std::vector<std::string>{"lastcriticals", "lastwarnings", "numcriticals", "numwarnings", "program"}));
  // The fallback of -1 tells a reported zero from a missing key.
  EXPECT_EQ(report.getValue("numwarnings", qz::qzVariant(-1)).toInteger(), 0);
  EXPECT_TRUE(Lines(report, "lastwarnings").empty());

  // Lines kept below a minimum raised since are never sent: the next
  // report drops them with its own.
  hook->setMinLogLevel(qz::DEBUG);
  hook->feed("d2", qz::DEBUG);
  hook->setMinLogLevel(qz::WARNING);
  tickAndWait(*hook, 5000, 3);
  EXPECT_EQ(reports().size(), 1u); // nothing at the reported levels
  hook->feed("w", qz::WARNING);
  tickAndWait(*hook, 5000, 2);
  ASSERT_EQ(reports().size(), 2u);
  EXPECT_FALSE(reports()[1].contains("numdebug"));
  hook->setMinLogLevel(qz::DEBUG);
  hook->feed("d3", qz::DEBUG);
  tickAndWait(*hook, 5000, 2);
  ASSERT_EQ(reports().size(), 3u);
  // One and not two: "d2" was dropped with the report that carried "w", so raising the detail
  // again does not bring it back.
  EXPECT_EQ(reports()[2].getValue("numdebug", qz::qzVariant(-1)).toInteger(), 1);
  EXPECT_EQ(Lines(reports()[2], "lastdebug"), std::vector<std::string>{"d3"});
}

TEST_F(WebHookLoggerTest, AttemptsAreAtLeastTheDelayAndTheSettlingApart) {
  auto hook = logger(qz::INFO, 60);
  hook->feed("first", qz::INFO);
  tickAndWait(*hook, 5000, 2);
  ASSERT_EQ(reports().size(), 1u);
  // The ticks came at 0 and 5000 and the second one sent, after which the clock moved on by
  // another 5000.
  const std::int64_t attempt = mNow - 5000; // the clock when the report went
  hook->feed("second", qz::INFO);
  // Due again 60 s after the attempt: the settling starts then.
  while (mNow < attempt + 60000) tickAndWait(*hook, 1000);
  // The last tick so far came 59 s after the attempt, so not even the settling has begun.
  EXPECT_EQ(reports().size(), 1u);
  while (mNow < attempt + 65000) tickAndWait(*hook, 500);
  // The tick at 60 s started the settling and the latest one came at 64.5 s, half a second too
  // early to send.
  EXPECT_EQ(reports().size(), 1u);
  // A wait of 0 just ticks, at exactly 65 s: the delay of 60 plus the settling of 5.
  tickAndWait(*hook, 0);
  ASSERT_EQ(reports().size(), 2u);
  EXPECT_EQ(Lines(reports()[1], "lastinformation"), std::vector<std::string>{"second"});
}

TEST_F(WebHookLoggerTest, ADelayOfZeroOrNoUsableUrlSendsNothingWhileLinesAreKept) {
  auto hook = logger(qz::INFO, 0);
  for (int i = 1; i <= 7; ++i) hook->feed("l" + std::to_string(i), qz::INFO);
  tickAndWait(*hook, 5000, 3);
  // Now the delay allows sending, so the missing URL, and after it the malformed one, is what
  // holds the report back.
  hook->setLogLevelUpdateDelay(1);
  hook->clearUrl();
  tickAndWait(*hook, 5000, 3);
  hook->setUrl("::not a url::");
  tickAndWait(*hook, 5000, 3);
  EXPECT_TRUE(reports().empty());
  hook->setUrl(url("hook"));
  tickAndWait(*hook, 5000, 2);
  ASSERT_EQ(reports().size(), 1u);
  // Nothing fed during the silent phases was lost: all seven lines are counted, with the last
  // three as text.
  EXPECT_EQ(reports()[0].getValue("numinformation", qz::qzVariant()).toInteger(), 7);
  EXPECT_EQ(Lines(reports()[0], "lastinformation"), (std::vector<std::string>{"l5", "l6", "l7"}));
}

TEST_F(WebHookLoggerTest, AFailedPostIsOneWarningAndItsLinesAreNotSentAgain) {
  auto hook = logger(qz::INFO, 1, "fail");
  hook->feed("lost", qz::CRITICAL);
  qztest::LogCapture log;
  tickAndWait(*hook, 5000, 2);
  const qz::Url failUrl = TestServer::At(TestServer::Get().mHttp, "canned/" + mKey + "/fail");
  int warnings = 0;
  for (const qztest::CapturedLine& line : log.lines())
    if (line.type == qz::WARNING) {
      ++warnings;
      // rfind with position 0 matches at the start only, so this is a prefix test. What follows
      // the status code is left open.
      EXPECT_EQ(line.message.rfind("Could not post to webhook url \"" + failUrl.toDisplayableUrl() + "\". Http code 500 : ", 0),
                0u)
          << line.message;
    }
  EXPECT_EQ(warnings, 1);
  tickAndWait(*hook, 5000, 4);
  // Twenty more seconds pass without a second request: the line went with the failed attempt and
  // is not queued again.
  EXPECT_EQ(reports().size(), 1u);
}

TEST_F(WebHookLoggerTest, ALineFedWhileAReportIsSentGoesWithTheNextOne) {
  auto hook = logger(qz::INFO, 1, "slow");
  hook->feed("before", qz::WARNING);
  // A single tick, to start the settling. The clock now stands at the moment of sending, so the
  // next tick posts.
  tickAndWait(*hook, 5000);
  std::thread feeder([&] {
    // Once the webhook holds the post, feed one more line.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (reports().empty() && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // The main thread is still inside tick() waiting for the answer, so this line comes after the
    // report was put together. It must be neither lost nor added to the report under way.
    hook->feed("during", qz::WARNING);
  });
  hook->tick(); // the post, held 1.5 s by the webhook
  feeder.join();
  ASSERT_EQ(reports().size(), 1u);
  EXPECT_EQ(Lines(reports()[0], "lastwarnings"), std::vector<std::string>{"before"});
  // Lets the delay of 1 s since the last attempt run out, so that the two ticks below can start a
  // new settling and send.
  mNow += 1000;
  tickAndWait(*hook, 5000, 2);
  ASSERT_EQ(reports().size(), 2u);
  EXPECT_EQ(reports()[1].getValue("numwarnings", qz::qzVariant()).toInteger(), 1);
  EXPECT_EQ(Lines(reports()[1], "lastwarnings"), std::vector<std::string>{"during"});
}

TEST_F(WebHookLoggerTest, LinesFedFromManyThreadsAreEachCountedOnce) {
  constexpr int kThreads = 8;
  constexpr int kLinesPerThread = 400;
  auto hook = logger(qz::DEBUG, 1);
  std::atomic<int> running{kThreads};
  std::vector<std::thread> feeders;
  for (int t = 0; t < kThreads; ++t)
    feeders.emplace_back([&, t] {
      for (int i = 0; i < kLinesPerThread; ++i)
        hook->feed("t" + std::to_string(t) + "." + std::to_string(i), static_cast<qz::qzLogType>(i % 4));
      --running;
    });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (running > 0 && std::chrono::steady_clock::now() < deadline) tickAndWait(*hook, 2500);
  // All feeders have to be finished before the last ticks, or lines fed afterwards would miss the
  // final report.
  for (std::thread& feeder : feeders) feeder.join();
  tickAndWait(*hook, 5000, 4);
  // How the lines are split over the reports depends on thread timing, so just the sum over all
  // reports and levels is fixed: 8 × 400 = 3200. A lost line would make it smaller, one reported
  // twice larger.
  std::int64_t counted = 0;
  for (const Map& report : reports())
    for (const char* key : {"numdebug", "numinformation", "numwarnings", "numcriticals"})
      counted += report.getValue(key, qz::qzVariant(0)).toInteger();
  EXPECT_EQ(counted, kThreads * kLinesPerThread);
}

} // namespace
