/*
 * Posts qzVariant maps through DataSessionThread::postJson to a real socket on the loopback
 * interface and checks both sides of the exchange. Each test starts its own LoopbackServer with a
 * fixed status, calls the fixture's post() against its url(), then compares the returned bool and
 * HttpResult with what the server thread stored. HttpKit is initialized once before the tests and
 * terminated after them, so connections exist only in between. The cases cover the JSON written,
 * how the expected code decides success, and a map that cannot be written.
 */
#include <LumerisPlugin/DataSessionThread.h>

#include <HttpKit/HttpConnection.h>
#include <HttpKit/HttpHelpers.h>
#include <HttpKit/HttpKitInit.h>
#include <HttpKit/Url.h>
#include <qzSystem/qzVariantListImpl.h>
#include <qzSystem/qzVariantMapImpl.h>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <thread>

namespace {

using kv::client::DataSessionThread;
using Map = qz::qzVariant::qzVariantMapImpl;

// A loopback HTTP server of this test: answers every request of one
// connection after the other with the status given, and keeps the last
// request's head and body.
class LoopbackServer {
public:
  // The zeroed address leaves the port at 0, so the kernel picks a free one and getsockname reads
  // it back. If a call fails, mPort stays 0 and no thread starts. The thread comes last because
  // serve() uses the listening socket.
  explicit LoopbackServer(int status) : mStatus(status) {
    mSocket = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    if (::bind(mSocket, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(mSocket, 4) != 0 ||
        ::getsockname(mSocket, reinterpret_cast<sockaddr*>(&address), &length) != 0)
      return;
    mPort = ntohs(address.sin_port);
    mThread = std::thread([this] { serve(); });
  }
  // The shutdown wakes an accept that is still blocking; serve() then sees a negative descriptor
  // and returns, which lets the join finish.
  ~LoopbackServer() {
    ::shutdown(mSocket, SHUT_RDWR);
    ::close(mSocket);
    if (mThread.joinable()) mThread.join();
  }
  int port() const { return mPort; }
  qz::Url url() const {
    return qz::Url("http://127.0.0.1:" + std::to_string(mPort) + "/datasession/open.cgi");
  }
  // Read once the request returned: the server thread wrote them before its answer.
  int requests = 0;
  std::string head;
  std::string body;

private:
  void serve() {
    for (;;) {
      const int client = ::accept(mSocket, nullptr, nullptr);
      if (client < 0) return;
      std::string received;
      char buffer[4096];
      std::size_t headEnd = std::string::npos;
      std::size_t bodyLength = 0;
      for (;;) {
        // A request may arrive in several pieces, so the blank line is searched for again after
        // each recv until it is found.
        if (headEnd == std::string::npos &&
            (headEnd = received.find("\r\n\r\n")) != std::string::npos) {
          std::string lower = received.substr(0, headEnd);
          std::transform(lower.begin(), lower.end(), lower.begin(),
                         [](unsigned char c) { return std::tolower(c); });
          const std::size_t field = lower.find("content-length:");
          // 15 is the length of "content-length:"; stoul skips the space before the digits.
          // Without the field the body counts as empty.
          if (field != std::string::npos) bodyLength = std::stoul(lower.substr(field + 15));
        }
        // The 4 is the blank line's "\r\n\r\n": with headEnd 120 and a body of 2, reading stops
        // once 126 bytes are in.
        if (headEnd != std::string::npos && received.size() >= headEnd + 4 + bodyLength) break;
        const ssize_t got = ::recv(client, buffer, sizeof(buffer), 0);
        if (got <= 0) break;
        received.append(buffer, static_cast<std::size_t>(got));
      }
      // A connection that ended before its head was complete is not counted, so requests means
      // requests with a full head.
      if (headEnd != std::string::npos) {
        head = received.substr(0, headEnd);
        body = received.substr(headEnd + 4, bodyLength);
        ++requests;
      }
      // Content-Length matches the two bytes of "ok", and Connection: close announces that the
      // socket serves one request only.
      const std::string answer = "HTTP/1.1 " + std::to_string(mStatus) +
                                 " Answer\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok";
      ::send(client, answer.data(), answer.size(), MSG_NOSIGNAL);
      ::close(client);
    }
  }

  int mStatus;
  int mSocket = -1;
  int mPort = 0;
  std::thread mThread;
};

class DataSessionPostJson : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    qz::initializeHttpKit(false, qz::http::HNRP_Default, qz::http::PP_NoProxy);
  }
  static void TearDownTestSuite() { qz::terminateHttpKit(); }

  // Each call uses a fresh connection, and the extra header lets a test see that caller headers
  // reach the wire.
  bool post(LoopbackServer& server, const Map& body, std::uint8_t expected,
            qz::http::HttpHelpers::HttpResult* result) {
    qz::http::HttpConnection connection;
    const qz::http::HttpHelpers::tHeaders headers{"X-Trace: 7"};
    return DataSessionThread::postJson(connection, server.url(), body, expected, result, nullptr,
                                       &headers, nullptr);
  }
};

TEST_F(DataSessionPostJson, BodiesAreCompactJson) {
  Map nested;
  nested["b"] = qz::qzVariant(std::int64_t(2));
  qz::qzVariant::qzVariantListImpl list;
  list.push_back(qz::qzVariant(std::string("x y")));
  list.push_back(qz::qzVariant(true));
  Map full;
  full["a"] = qz::qzVariant(nested);
  full["l"] = qz::qzVariant(list);
  const struct {
    const Map* body;
    const char* json;
  } rows[] = {{nullptr, "{}"}, {&full, R"({"a":{"b":2},"l":["x y",true]})"}};
  // A new server per row starts requests at 0, so the count of 1 belongs to this row alone.
  for (const auto& row : rows) {
    LoopbackServer server(200);
    ASSERT_NE(server.port(), 0);
    qz::http::HttpHelpers::HttpResult result;
    EXPECT_TRUE(post(server, row.body ? *row.body : Map(), 200, &result));
    EXPECT_EQ(result.mHttpCode, 200);
    ASSERT_EQ(server.requests, 1);
    EXPECT_EQ(server.body, row.json);
    // rfind from position 0 can match only at the start, which makes this a prefix check.
    EXPECT_EQ(server.head.rfind("POST /datasession/open.cgi ", 0), 0u) << server.head;
    std::string lower = server.head;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    // Spacing matters here: the content type is matched without a space after the colon, the
    // length with one, such as "content-length: 2" for "{}".
    EXPECT_NE(lower.find("content-type:application/json"), std::string::npos) << server.head;
    EXPECT_NE(lower.find("content-length: " + std::to_string(std::string(row.json).size())),
              std::string::npos);
    EXPECT_NE(server.head.find("X-Trace: 7"), std::string::npos);
  }
}

// An expected code of 0 accepts whatever status arrives, even 500, while 200 refuses 201. The
// received status is stored in the result in either case.
TEST_F(DataSessionPostJson, TheExpectedCodeDecides) {
  const struct {
    int status;
    std::uint8_t expected;
    bool ok;
  } rows[] = {
      {200, 200, true}, {201, 200, false}, {201, 0, true}, {500, 0, true}, {404, 200, false}};
  for (const auto& row : rows) {
    LoopbackServer server(row.status);
    qz::http::HttpHelpers::HttpResult result;
    EXPECT_EQ(post(server, Map(), row.expected, &result), row.ok)
        << row.status << " for " << int(row.expected);
    EXPECT_EQ(result.mHttpCode, row.status);
  }
}

TEST_F(DataSessionPostJson, AnUnwritableMapSendsNothing) {
  LoopbackServer server(200);
  Map body;
  // The byte 0xff never occurs in valid UTF-8, so the text has no JSON form. The space after it
  // also ends the hex escape.
  body["text"] = qz::qzVariant(std::string("bad \xff utf-8"));
  qz::http::HttpHelpers::HttpResult result;
  // The server would answer 200, so a surviving 418 shows that the result was not written.
  result.mHttpCode = 418;
  EXPECT_FALSE(post(server, body, 200, &result));
  EXPECT_EQ(result.mHttpCode, 418) << "the result is left as it was";
  EXPECT_EQ(server.requests, 0);
}

} // namespace
