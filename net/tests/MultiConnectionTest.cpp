#include <HttpKit/HttpJson.h>
#include <HttpKit/HttpMultiConnection.h>

#include "HttpKitTestServer.h"
#include "QzLogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>

using namespace qz::http;
using qztest::TestServer;

namespace {

struct Reply {
  long status;
  std::string message;
  qz::qzVariant::qzVariantMapImpl headers;
  std::string body;
  std::size_t capacity;
  void* userData;
};

struct Collector {
  std::vector<Reply> replies;

  explicit Collector(HttpMultiConnection& driver) { driver.setCallback(&Collect, this); }

  static void Collect(HttpMultiConnection&, long status, const std::string& message,
                      const qz::qzVariant::qzVariantMapImpl& headers, std::vector<char>& body,
                      void* self, void* userData) {
    static_cast<Collector*>(self)->replies.push_back(
        {status, message, headers, std::string(body.begin(), body.end()), body.capacity(),
         userData});
  }
};

void Add(HttpMultiConnection& driver, const qz::Url& url, int method = 0,
         const std::string& data = "", void* userData = nullptr) {
  auto request = std::make_unique<HttpMultiConnection::Request>();
  request->mUrl = url;
  request->mMethod = method;
  request->mData.assign(data.begin(), data.end());
  request->mUserData = userData;
  driver.addRequest(request);
  EXPECT_EQ(request, nullptr);
}

void RunAll(HttpMultiConnection& driver) {
  const auto start = std::chrono::steady_clock::now();
  while (!driver.isAllRequestsDone() &&
         std::chrono::steady_clock::now() - start < std::chrono::seconds(20))
    driver.updateConnection(50);
  EXPECT_TRUE(driver.isAllRequestsDone());
}

qz::Url Http(const std::string& path, const std::string& tag = "") {
  return TestServer::At(TestServer::Get().mHttp, path, tag);
}

} // namespace

TEST(MultiConnectionTest, SlotsBoundTheParallelTransfers) {
  struct Case {
    int slots;
    int requests;
    int expectedMax;
  } cases[] = {{4, 10, 4}, {0, 3, 1}};
  for (const Case& c : cases) {
    const std::string tag = qztest::TestTag() + "." + std::to_string(c.slots);
    HttpMultiConnection driver(c.slots);
    Collector collector(driver);
    for (int i = 0; i < c.requests; ++i)
      Add(driver, Http("sleep/150", tag), 0, "", reinterpret_cast<void*>(std::intptr_t(i + 1)));
    RunAll(driver);
    ASSERT_EQ(collector.replies.size(), std::size_t(c.requests));
    for (const Reply& reply : collector.replies) {
      EXPECT_EQ(reply.status, 200);
      EXPECT_EQ(reply.body, "slept");
      EXPECT_EQ(reply.message, "");
    }
    // Never more than the slots; several at once when there are several (the
    // lower bound leaves room for a loaded machine).
    const auto maxRunning = TestServer::Stats(tag)["max_running"].toInteger();
    EXPECT_LE(maxRunning, c.expectedMax) << c.slots;
    EXPECT_GE(maxRunning, std::min(c.expectedMax, 2)) << c.slots;
    // Easy handles are kept: their connections served every request.
    EXPECT_LE(TestServer::Stats(tag)["connections"].toInteger(), c.expectedMax) << c.slots;
  }
}

TEST(MultiConnectionTest, MethodsStatusesAndSetupErrors) {
  HttpMultiConnection driver(2);
  driver.addCommonHeader("X-Common: yes");
  Collector collector(driver);
  int marks[5] = {};
  Add(driver, Http("status/404"), 0, "", &marks[0]);
  Add(driver, Http("echo"), 7, "", &marks[1]);
  Add(driver, Http("dupheader"), 0, "", &marks[2]);
  Add(driver, Http("echo"), 1, "posted", &marks[3]);
  Add(driver, Http("echo"), 3, "put body", &marks[4]);
  RunAll(driver);
  ASSERT_EQ(collector.replies.size(), 5u);
  std::map<void*, const Reply*> byRequest;
  for (const Reply& reply : collector.replies) byRequest[reply.userData] = &reply;
  EXPECT_EQ(byRequest[&marks[0]]->status, 404);
  EXPECT_EQ(byRequest[&marks[0]]->message, "");
  EXPECT_EQ(byRequest[&marks[1]]->status, -1);
  EXPECT_EQ(byRequest[&marks[1]]->message, "Setup error");
  EXPECT_EQ(byRequest[&marks[2]]->headers.getValue("x-dup", qz::qzVariant()).toString(), "second");
  for (int i : {3, 4}) {
    qz::qzVariant::qzVariantMapImpl echo;
    ASSERT_TRUE(qz::json::ParseJsonMap(byRequest[&marks[i]]->body, echo));
    EXPECT_EQ(echo["method"].toString(), i == 3 ? "POST" : "PUT");
    EXPECT_EQ(echo["body"].toString(), i == 3 ? "posted" : "put body");
    EXPECT_EQ(echo.getValuePath("headers/x-common", qz::qzVariant(), '/').toString(), "yes");
  }
  // Nothing queued, nothing running: one pass.
  const auto start = std::chrono::steady_clock::now();
  driver.updateConnection(1000);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(200));
}

TEST(MultiConnectionTest, CancelDropsWaitingAndAbortsRunning) {
  HttpMultiConnection driver(1);
  Collector collector(driver);
  Add(driver, Http("bytes/1073741824"));
  for (int i = 0; i < 3; ++i) Add(driver, Http("hello"));
  driver.updateConnection(100);
  driver.cancelRequests(true); // the waiting ones go silently
  driver.updateConnection(100);
  EXPECT_TRUE(collector.replies.empty()) << "the download still runs";
  driver.cancelRequests(false);
  RunAll(driver);
  ASSERT_EQ(collector.replies.size(), 1u);
  EXPECT_EQ(collector.replies[0].status, -1);
  EXPECT_EQ(collector.replies[0].message.rfind("Curl error 23 ", 0), 0u)
      << collector.replies[0].message;
  // The slot works again.
  Add(driver, Http("hello"));
  RunAll(driver);
  ASSERT_EQ(collector.replies.size(), 2u);
  EXPECT_EQ(collector.replies[1].status, 200);
}

TEST(MultiConnectionTest, LargeBodiesDoNotPinTheirBuffer) {
  HttpMultiConnection driver(1);
  Collector collector(driver);
  Add(driver, Http("bytes/1048576"));
  Add(driver, Http("hello"));
  RunAll(driver);
  ASSERT_EQ(collector.replies.size(), 2u);
  EXPECT_EQ(collector.replies[0].body.size(), 1048576u);
  EXPECT_GE(collector.replies[0].capacity, 1048576u);
  EXPECT_EQ(collector.replies[1].body, "hello");
  EXPECT_EQ(collector.replies[1].capacity, HttpMultiConnection::kBodyCapacity);
}

TEST(MultiConnectionTest, ParsesHeaderLines) {
  struct Case {
    const char* line;
    const char* name;
    const char* value;
  } cases[] = {
      {"Content-Type: text/plain\r\n", "content-type", "text/plain"},
      {" X-A :  b: c \r\n", "x-a", "b: c"},
      {"X-Empty:\r\n", "x-empty", ""},
      {"HTTP/1.1 200 OK\r\n", "HTTP/1.1 200 OK", ""},
      {"\r\n", "", ""},
  };
  for (const Case& c : cases) {
    std::string name = "stale", value = "stale";
    HttpMultiConnection::ParseHttpHeader(c.line, std::strlen(c.line), name, value);
    EXPECT_EQ(name, c.name) << c.line;
    EXPECT_EQ(value, c.value) << c.line;
  }
}

TEST(MultiConnectionTest, TracesAreLoggedMasked) {
  HttpMultiConnection driver(1);
  driver.editConnectionParameters().mVerboseLevel = 2;
  driver.addCommonHeader("Authorization: Basic c2VjcmV0OnNlY3JldA==");
  Collector collector(driver);
  qztest::LogCapture log;
  Add(driver, Http("hello"));
  RunAll(driver);
  std::string trace;
  for (const auto& line : log.lines())
    if (line.qualifier == "curl") trace += line.message;
  EXPECT_NE(trace.find("Authorization: ********"), std::string::npos) << trace;
  EXPECT_EQ(trace.find("c2VjcmV0"), std::string::npos);
}

// The multi-request driver reports every cut of a reply, inside the headers
// too, as a failure (status -1 with a text).
TEST(MultiConnectionTest, EveryCutOfAReplyFails) {
  HttpMultiConnection sizer(1);
  Collector length(sizer);
  Add(sizer, Http("truncate/full"));
  RunAll(sizer);
  ASSERT_EQ(length.replies.size(), 1u);
  const int full = std::stoi(length.replies[0].body);
  HttpMultiConnection driver(4);
  Collector collector(driver);
  for (int cut = 0; cut < full; ++cut)
    Add(driver, Http("truncate/" + std::to_string(cut)), 0, "", reinterpret_cast<void*>(std::intptr_t(cut + 1)));
  RunAll(driver);
  ASSERT_EQ(collector.replies.size(), std::size_t(full));
  int answered = 0;
  for (const Reply& reply : collector.replies) {
    const auto cut = reinterpret_cast<std::intptr_t>(reply.userData) - 1;
    answered += reply.status != -1;
    EXPECT_EQ(reply.status, -1) << "cut " << cut << ": '" << reply.body << "'";
    EXPECT_FALSE(reply.message.empty()) << cut;
  }
  EXPECT_EQ(answered, 0) << "of " << full << " cuts";
}
