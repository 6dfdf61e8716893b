/*
 * Drives an ICMP prober through whole requests against the loopback and checks its helpers on
 * made-up results. A request goes through a fixed cycle: requestStatistict starts it,
 * isRequestDone is polled, and finalizeRequest hands the results over, after which the retriever
 * takes the next one. What the loopback answers depends on the right to open raw sockets, so the
 * tests find out first what this process may do and expect either real echoes or the system's
 * error text. The ranking and status text tests need no network.
 */
#include <HttpKit/IcmpHostStatRetriever.h>

#include <qzSystem/qzThread.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using qz::IcmpHostStatRetriever;
using Host = IcmpHostStatRetriever::Host;
using Result = IcmpHostStatRetriever::Result;

namespace {

// 0 when this process may open raw ICMP sockets, else the errno it gets.
int RawSocketError() {
  // The socket is opened as a trial and closed at once. errno is returned straight after the
  // failure, before another call could overwrite it.
  const int fd = socket(AF_INET, SOCK_RAW, IPPROTO_ICMP);
  if (fd < 0) return errno;
  close(fd);
  return 0;
}

// Polls for at most 500 x 10 ms, about five seconds. If the request is still running then,
// finalizeRequest is expected to fail and reports it here. EXPECT is used because ASSERT cannot
// return from a function with a result.
std::vector<Result> Probe(IcmpHostStatRetriever& retriever, const std::vector<Host>& hosts,
                          const IcmpHostStatRetriever::RequestParam& parameters) {
  EXPECT_TRUE(retriever.requestStatistict(hosts, parameters));
  for (int i = 0; i < 500 && !retriever.isRequestDone(); ++i) qz::qzThread::msleep(10);
  std::vector<Result> results;
  EXPECT_TRUE(retriever.finalizeRequest(results));
  return results;
}

// Sets what the ranking and pushResult tests look at; host and error text keep their defaults.
Result Made(std::int32_t roundTrip, std::int32_t ttl, const std::string& address) {
  Result result;
  result.mRoundTripMs = roundTrip;
  result.mTtl = ttl;
  result.mAddress = qz::IpAddress(address, qz::IpAddress::T_Ipv4);
  return result;
}

} // namespace

TEST(IcmpTest, LoopbackAnswersAfterUnresolvedHosts) {
  IcmpHostStatRetriever retriever;
  IcmpHostStatRetriever::RequestParam parameters;
  parameters.mCountHops = true;
  const std::vector<Host> hosts = {{"127.0.0.1", 0}, {"", 80}, {"::1", 0}};
  const std::vector<Result> results = Probe(retriever, hosts, parameters);
  ASSERT_EQ(results.size(), 3u);
  EXPECT_EQ(results[0].mError, "Could not resolve host name");
  EXPECT_EQ(results[0].mHost, hosts[1]);
  EXPECT_FALSE(results[0].isValid());
  EXPECT_EQ(results[0].mTtl, IcmpHostStatRetriever::kNone);
  EXPECT_EQ(results[1].mHost, hosts[0]);
  EXPECT_EQ(results[2].mHost, hosts[2]);
  const int error = RawSocketError();
  for (std::size_t i = 1; i < 3; ++i) {
    if (error != 0) { // without CAP_NET_RAW each address ends with the socket's error
      EXPECT_EQ(results[i].mError, std::to_string(error) + " : " +
                                       std::error_code(error, std::generic_category()).message());
      EXPECT_FALSE(results[i].isValid());
      continue;
    }
    EXPECT_EQ(results[i].mError, "") << results[i].mAddress.getAddressAsString(false);
    EXPECT_TRUE(results[i].isValid());
    EXPECT_EQ(results[i].mTtl, 1); // no hop to the loopback
    EXPECT_LT(results[i].mRoundTripMs, 250);
  }
  // The skip stands after the loop, so the error texts have been checked even where the test is
  // reported as skipped.
  if (error != 0) GTEST_SKIP() << "no raw ICMP sockets here (run as root): error path checked";
  // Without the hop count the echo goes out with the full time-to-live.
  const std::vector<Result> plain = Probe(retriever, {{"127.0.0.1", 0}}, {});
  ASSERT_EQ(plain.size(), 1u);
  EXPECT_EQ(plain[0].mTtl, 64);
}

// Run as root, a child that gave up root (and with it CAP_NET_RAW) shows the
// error path; run without the capability, the test above already did.
TEST(IcmpTest, WithoutRawSocketsEachAddressReportsTheSystemError) {
  // The child tells its outcome by exit code: 0 as expected, 1 for wrong results, 2 when it could
  // not change its ids. The group goes first, because setgid would be refused once the user id is
  // no longer root. The threadsafe style runs the test binary anew for the child instead of
  // continuing in a bare fork.
  if (geteuid() != 0) GTEST_SKIP() << "not root: the loopback test checks the error path";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        if (setgid(65534) != 0 || setuid(65534) != 0) std::_Exit(2);
        IcmpHostStatRetriever retriever;
        const std::vector<Result> results = Probe(retriever, {{"127.0.0.1", 0}, {"::1", 0}}, {});
        bool expected = results.size() == 2;
        for (const Result& result : results)
          expected = expected && !result.isValid() && result.mError == "1 : Operation not permitted";
        std::_Exit(expected ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(IcmpTest, RequestsDoNotOverlap) {
  IcmpHostStatRetriever retriever;
  IcmpHostStatRetriever::RequestParam parameters;
  parameters.mEchoTimeoutMs = 100;
  // A documentation address: depending on the network the request lasts one
  // time-out, ends with the gateway's unreachable status, or fails to send.
  ASSERT_TRUE(retriever.requestStatistict({{"203.0.113.77", 0}}, parameters));
  EXPECT_FALSE(retriever.requestStatistict({{"127.0.0.1", 0}}, parameters));
  // Starts with three entries, so that the empty list below shows that a refused finalizeRequest
  // clears its output.
  std::vector<Result> results(3);
  // The request may already have ended, for instance when sending failed, and then finalizeRequest
  // would rightly succeed. The refusals are checked just while it is still running.
  if (!retriever.isRequestDone()) {
    EXPECT_FALSE(retriever.finalizeRequest(results));
    EXPECT_TRUE(results.empty());
    EXPECT_FALSE(retriever.pushResult({}));
  }
  for (int i = 0; i < 500 && !retriever.isRequestDone(); ++i) qz::qzThread::msleep(10);
  ASSERT_TRUE(retriever.finalizeRequest(results));
  ASSERT_EQ(results.size(), 1u);
  EXPECT_FALSE(results[0].isValid());
  EXPECT_FALSE(results[0].mError.empty());

  // pushResult puts finished results in place without a probe. The first finalizeRequest takes
  // them, the second still succeeds but finds nothing left.
  const std::vector<Result> pushed = {Made(3, 2, "10.0.0.1"), Made(4, 1, "10.0.0.2")};
  ASSERT_TRUE(retriever.pushResult(pushed));
  ASSERT_TRUE(retriever.finalizeRequest(results));
  ASSERT_EQ(results.size(), 2u);
  EXPECT_EQ(results[1].mAddress.getAddressAsString(false), "10.0.0.2");
  EXPECT_TRUE(retriever.finalizeRequest(results));
  EXPECT_TRUE(results.empty());
}

TEST(IcmpTest, BestResultsAreFastAndClose) {
  using Case = std::pair<std::vector<Result>, std::vector<std::string>>;
  const std::int32_t none = IcmpHostStatRetriever::kNone;
  const std::vector<Case> cases = {
      {{Made(10, 5, "10.0.0.1"), Made(24, 3, "10.0.0.3"), Made(20, 3, "10.0.0.2"),
        Made(40, 1, "10.0.0.4")},
       {"10.0.0.2", "10.0.0.3"}},
      {{Made(10, 5, "10.0.0.1"), Made(26, 3, "10.0.0.2")}, {"10.0.0.1"}},
      {{Made(7, 2, "10.0.0.9"), Made(7, 2, "10.0.0.10"), Made(8, 2, "10.0.0.1")},
       {"10.0.0.10", "10.0.0.9", "10.0.0.1"}},
      {{Made(none, none, "10.0.0.1"), Made(none, none, "10.0.0.2")}, {"10.0.0.1", "10.0.0.2"}},
      {{Made(none, none, "10.0.0.1"), Made(30, 4, "10.0.0.2")}, {"10.0.0.2"}},
      {{}, {}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> kept;
    for (const Result& result : IcmpHostStatRetriever::GetBestResults(c.first))
      kept.push_back(result.mAddress.getAddressAsString(false));
    EXPECT_EQ(kept, c.second);
  }
}

TEST(IcmpTest, StatusTexts) {
  EXPECT_EQ(IcmpHostStatRetriever::StatusText(11013), "The time to live (TTL) expired in transit.");
  EXPECT_EQ(IcmpHostStatRetriever::StatusText(11003), "The destination host was unreachable.");
  // A code without a text of its own is reported by number.
  EXPECT_EQ(IcmpHostStatRetriever::StatusText(12345), "IP error : 12345");
}
