#include <HttpKit/HttpConnection.h>
#include <HttpKit/HttpConnectionLocker.h>
#include <HttpKit/HttpConnectionPool.h>
#include <HttpKit/HttpHelpers.h>
#include <HttpKit/HttpJson.h>

#include "HttpConnectionAccess.h"
#include "HttpKitTestServer.h"
#include "QzLogCapture.h"

#include <gtest/gtest.h>

#include <curl/curl.h>

#include <atomic>
#include <chrono>
#include <list>
#include <thread>
#include <vector>

using namespace qz::http;
using qztest::TestServer;

namespace {

// A transfer that files the connection under host:port; nothing listens
// there, so it fails at once, and a used connection keeps an error text.
void UseFor(HttpConnection* connection, const std::string& host, std::uint16_t port) {
  qz::Url url(qz::Url::CS_Empty);
  url.setSchema("http");
  url.setHost(host);
  url.setPort(port);
  connection->getHttpData(url, "", 0, nullptr, nullptr);
}

// A new connection, not one that made a transfer: a connection handed back
// no longer shows that in its settings or texts.
bool IsFresh(const HttpConnection* connection) {
  return impl::ConnectionAccess::LastUrl(*connection).getHost().empty();
}

} // namespace

TEST(PoolTest, ConnectionsComeBackForExactlyTheirHostAndPort) {
  HttpConnectionPool pool;
  pool.setMaxPendingConnection(4);
  HttpConnection* first = pool.getHttpConnection("127.0.0.1", 443);
  EXPECT_TRUE(IsFresh(first));
  UseFor(first, "127.0.0.1", 443);
  pool.releaseHttpConnection(first);
  HttpConnection* other = pool.getHttpConnection("127.0.0.1", 8443);
  EXPECT_NE(other, first);
  EXPECT_TRUE(IsFresh(other));
  HttpConnection* again = pool.getHttpConnection("127.0.0.1", 443);
  EXPECT_EQ(again, first);
  UseFor(again, "localhost", 443);
  pool.releaseHttpConnection(again);
  HttpConnection* otherCase = pool.getHttpConnection("LOCALHOST", 443);
  EXPECT_TRUE(IsFresh(otherCase));
  pool.releaseHttpConnection(otherCase); // never used: deleted, not kept
  pool.releaseHttpConnection(other);
  EXPECT_EQ(pool.getHttpConnection("localhost", 443), first);
  delete first;
}

TEST(PoolTest, KeepsAtMostTheMaximumNewestFirst) {
  for (std::uint32_t maximum : {0u, 1u}) {
    HttpConnectionPool pool;
    pool.setMaxPendingConnection(maximum);
    EXPECT_EQ(pool.getMaxConcurrentConnection(), 1u);
    HttpConnection* a = pool.getHttpConnection("127.0.0.1", 9);
    HttpConnection* b = pool.getHttpConnection("127.0.0.1", 9);
    UseFor(a, "127.0.0.1", 9);
    UseFor(b, "127.0.0.1", 9);
    pool.releaseHttpConnection(a);
    pool.releaseHttpConnection(b);
    HttpConnection* kept = pool.getHttpConnection("127.0.0.1", 9);
    EXPECT_EQ(kept, b);
    HttpConnection* next = pool.getHttpConnection("127.0.0.1", 9);
    EXPECT_TRUE(IsFresh(next)) << "the older one was purged";
    delete kept;
    delete next;
    pool.ensureAtLeastMaxConcurrentConnection(3);
    pool.ensureAtLeastMaxConcurrentConnection(2);
    EXPECT_EQ(pool.getMaxConcurrentConnection(), 3u);
  }
}

TEST(PoolTest, IdleConnectionsCloseAfterTheKeepOpenDuration) {
  const std::string shortTag = qztest::TestTag() + ".short";
  const std::string longTag = qztest::TestTag() + ".long";
  HttpConnectionPool shortPool, longPool;
  shortPool.setKeepOpenDurationSec(1);
  const auto get = [](HttpConnectionPool& pool, const std::string& tag) {
    const qz::Url url = TestServer::At(TestServer::Get().mHttp, "hello", tag);
    HttpConnectionLocker locker(&pool, url);
    EXPECT_TRUE(HttpHelpers::HttpGet(*locker, url));
  };
  get(shortPool, shortTag);
  get(longPool, longTag);
  EXPECT_EQ(TestServer::Stats(longTag)["open"].toInteger(), 1);
  // The periodic thread purges every 2 s: gone within 1 s + one period.
  const auto start = std::chrono::steady_clock::now();
  while (TestServer::Stats(shortTag)["open"].toInteger() != 0 &&
         std::chrono::steady_clock::now() - start < std::chrono::milliseconds(3500))
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(TestServer::Stats(shortTag)["open"].toInteger(), 0);
  EXPECT_EQ(TestServer::Stats(longTag)["open"].toInteger(), 1);
  // With 0 every idle connection goes at the next purge.
  longPool.setKeepOpenDurationSec(0);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  get(longPool, longTag);
  EXPECT_EQ(TestServer::Stats(longTag)["connections"].toInteger(), 2);
}

TEST(PoolTest, LockerFilesTheConnectionUnderTheHostItReallyUsed) {
  HttpConnectionPool pool;
  HttpConnection* used = nullptr;
  {
    HttpConnectionLocker locker(&pool, "127.0.0.1", 9);
    UseFor(locker, "127.0.0.1", 9);
    used = locker;
  }
  qztest::LogCapture log;
  {
    HttpConnectionLocker locker(&pool, "127.0.0.1", 9);
    EXPECT_EQ(static_cast<HttpConnection*>(locker), used);
    UseFor(locker, "127.0.0.1", 10);
  }
  EXPECT_EQ(log.count("Http connection from pool was used with an other host/port "
                      "'http://127.0.0.1:10' than the one declared 127.0.0.1:9"),
            1);
  HttpConnection* found = pool.getHttpConnection("127.0.0.1", 10);
  EXPECT_EQ(found, used);
  pool.releaseHttpConnection(found);

  // A locker of a bare connection owns it and never touches a pool.
  auto* bare = new HttpConnection(true);
  UseFor(bare, "127.0.0.1", 9);
  { HttpConnectionLocker locker(bare); }
  HttpConnection* fromPool = pool.getHttpConnection("127.0.0.1", 10);
  EXPECT_EQ(fromPool, used);
  delete fromPool;
}

TEST(PoolTest, ManyThreadsBorrowWhileThePurgeRuns) {
  const std::string tag = qztest::TestTag();
  HttpConnectionPool pool;
  pool.setMaxPendingConnection(4);
  pool.setKeepOpenDurationSec(0); // the periodic purge and every release delete idle ones
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 40; ++i) {
        const qz::Url url = TestServer::At(TestServer::Get().mHttp, "hello", tag);
        HttpConnectionLocker locker(&pool, url);
        if (!HttpHelpers::HttpGet(*locker, url)) ++failures;
        if (i % 10 == 0) pool.setKeepOpenDurationSec(i % 20 == 0 ? 0 : 10);
      }
    });
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(failures.load(), 0);
}

// A connection handed back keeps its TCP session for the next borrower and
// nothing else: not the last borrower's headers (its token), parameters
// (its verification policy, time-outs) nor the cookies its server set.
TEST(PoolTest, TheNextBorrowerSeesNothingOfTheLastOne) {
  HttpConnectionPool pool;
  const qz::Url echo = TestServer::At(TestServer::Get().mHttp, "echo");
  const qz::Url cookie = TestServer::At(TestServer::Get().mHttp, "cookie/set");
  const auto headersSeen = [&echo](HttpConnection& connection) {
    std::string text;
    HttpHelpers::HttpResult result;
    result.mBody = &text;
    EXPECT_TRUE(HttpHelpers::HttpGet(connection, echo, &result)) << connection.getLastErrorMsg();
    qz::qzVariant::qzVariantMapImpl map;
    EXPECT_TRUE(qz::json::ParseJsonMap(text, map)) << text;
    return map.getValue("headers", qz::qzVariant()).toMap();
  };
  HttpConnection* first = nullptr;
  {
    HttpConnectionLocker alice(&pool, echo);
    first = alice;
    alice->addCommonHeader("Authorization: Bearer alice-token");
    alice->editConnectionParameters().mSSLValidatePolicy = SVP_NoVerify;
    alice->editConnectionParameters().mConnectTimeoutSec = 60;
    EXPECT_TRUE(HttpHelpers::HttpGet(*alice, cookie));
    const auto seen = headersSeen(*alice);
    EXPECT_EQ(seen.getValue("authorization", "").toString(), "Bearer alice-token");
    EXPECT_EQ(seen.getValue("cookie", "").toString(), "session=cookievalue");
  }
  HttpConnectionLocker bob(&pool, echo);
  ASSERT_EQ(static_cast<HttpConnection*>(bob), first) << "the same pooled connection";
  EXPECT_TRUE(bob->getCommonHeaders().empty());
  const HttpConnection::ConnectionParameters defaults;
  EXPECT_EQ(bob->getConnectionParameters().mSSLValidatePolicy, defaults.mSSLValidatePolicy);
  EXPECT_EQ(bob->getConnectionParameters().mConnectTimeoutSec, defaults.mConnectTimeoutSec);
  EXPECT_TRUE(bob->getLastErrorMsg().empty());
  bob->addCommonHeader("Authorization: Bearer bob-token");
  const auto seen = headersSeen(*bob);
  EXPECT_EQ(seen.getValue("authorization", "").toString(), "Bearer bob-token");
  EXPECT_FALSE(seen.contains("cookie")) << seen.getValue("cookie", "").toString();
}

namespace {

size_t DropBody(char*, size_t size, size_t count, void*) { return size * count; }

// A borrower's own request options: credentials and a user agent that libcurl
// keeps on the handle after the transfer.
int AsAlice(void* curl, void*, std::list<std::string>&) {
  int result = curl_easy_setopt(static_cast<CURL*>(curl), CURLOPT_USERPWD, "alice:secret");
  result |= curl_easy_setopt(static_cast<CURL*>(curl), CURLOPT_USERAGENT, "alice-agent");
  result |= curl_easy_setopt(static_cast<CURL*>(curl), CURLOPT_WRITEFUNCTION, &DropBody);
  return result;
}

} // namespace

// What a borrower's setup function set on the handle goes with it: the next
// borrower starts from a handle as a new connection has it, over the same
// TCP connection.
TEST(PoolTest, TheNextBorrowerDoesNotInheritTheLastOnesRequestOptions) {
  HttpConnectionPool pool;
  const std::string tag = qztest::TestTag();
  const qz::Url echo = TestServer::At(TestServer::Get().mHttp, "echo", tag);
  HttpConnection* first = nullptr;
  {
    HttpConnectionLocker alice(&pool, echo);
    first = alice;
    ASSERT_TRUE(alice->getHttpData(echo, "", 200, &AsAlice, nullptr)) << alice->getLastErrorMsg();
  }
  HttpConnectionLocker bob(&pool, echo);
  ASSERT_EQ(static_cast<HttpConnection*>(bob), first) << "the same pooled connection";
  std::string text;
  HttpHelpers::HttpResult result;
  result.mBody = &text;
  ASSERT_TRUE(HttpHelpers::HttpGet(*bob, echo, &result)) << bob->getLastErrorMsg();
  qz::qzVariant::qzVariantMapImpl map;
  ASSERT_TRUE(qz::json::ParseJsonMap(text, map)) << text;
  const auto seen = map.getValue("headers", qz::qzVariant()).toMap();
  EXPECT_FALSE(seen.contains("authorization")) << seen.getValue("authorization", "").toString();
  EXPECT_NE(seen.getValue("user-agent", "").toString(), "alice-agent");
  EXPECT_EQ(TestServer::Stats(tag)["connections"].toInteger(), 1);
}
