#pragma once

#include <HttpKit/HttpKitExport.h>
#include <HttpKit/IpAddress.h>

#include <qzSystem/qzMutex.h>
#include <qzSystem/qzThread.h>
#include <qzSystem/qzWaitCondition.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace qz {

/// Measures how far servers are: on a thread of its own it resolves each
/// host, sends ICMP echoes to all its addresses at once (raw ICMP and ICMPv6
/// sockets, so the process needs CAP_NET_RAW) and records the round trip and,
/// on request, the hop count (the smallest time-to-live that reaches it).
/// The owner requests, polls isRequestDone, then takes the results.
class HTTPKIT_EXPORT IcmpHostStatRetriever : public qzThread {
public:
  static constexpr std::int32_t kNone = 2147483647;

  struct HTTPKIT_EXPORT Host {
    std::string mName;
    std::uint16_t mPort = 0; // handed to the name resolution only
    bool operator==(const Host& other) const {
      return mName == other.mName && mPort == other.mPort;
    }
  };

  struct HTTPKIT_EXPORT RequestParam {
    std::int32_t mEchoTimeoutMs = 250;
    std::int32_t mHopSearchTimeMs = 350;
    bool mCountHops = false;
  };

  struct HTTPKIT_EXPORT Result {
    std::string mError; // empty on success
    Host mHost;
    IpAddress mAddress; // unspecified when the host did not resolve
    std::int32_t mRoundTripMs = kNone;
    std::int32_t mTtl = kNone;
    bool isValid() const { return mRoundTripMs != kNone; }
  };

  /// Starts the thread, which waits for a request.
  IcmpHostStatRetriever();
  /// Stops the thread; a running request is abandoned.
  ~IcmpHostStatRetriever() override;

  /// False while a request runs.
  bool requestStatistict(const std::vector<Host>& hosts, const RequestParam& parameters);
  bool isRequestDone();
  /// Empties `results`; when no request runs, moves the stored results in.
  bool finalizeRequest(std::vector<Result>& results);
  /// When no request runs, the next finalizeRequest hands out these.
  bool pushResult(const std::vector<Result>& results);

  /// The addresses within 15 ms of the fastest, and among them those with the
  /// fewest hops, fastest first; all of them when none is valid.
  static std::vector<Result> GetBestResults(const std::vector<Result>& results);

  /// The text of an ICMP status of the system's echo interface (0, 11001...).
  static std::string StatusText(std::uint32_t status);

protected:
  void run() override;

private:
  qzMutex mMutex;
  qzWaitCondition mCondition;
  std::vector<Host> mHosts;
  RequestParam mParameters;
  std::vector<Result> mResults;
  bool mDone = true;
  std::atomic<bool> mStop{false};
};

} // namespace qz
