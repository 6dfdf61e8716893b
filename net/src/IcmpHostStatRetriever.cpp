#include <HttpKit/IcmpHostStatRetriever.h>

#include <qzSystem/qzHighResTimer.h>
#include <qzSystem/qzMutexLocker.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <memory>
#include <system_error>

#include <fcntl.h>
#include <netinet/icmp6.h>
#include <netinet/in.h>
#include <netinet/ip.h>
#include <netinet/ip_icmp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace qz {

namespace {

// Status codes of the system's echo interface, which the texts and callers use.
constexpr std::uint32_t kSuccess = 0;
constexpr std::uint32_t kDestNetUnreachable = 11002;
constexpr std::uint32_t kDestHostUnreachable = 11003;
constexpr std::uint32_t kDestProtocolUnreachable = 11004;
constexpr std::uint32_t kDestPortUnreachable = 11005;
constexpr std::uint32_t kPacketTooBig = 11009;
constexpr std::uint32_t kTtlExpiredTransit = 11013;
constexpr std::uint32_t kTtlExpiredReassembly = 11014;
constexpr std::uint32_t kParameterProblem = 11015;
constexpr std::uint32_t kSourceQuench = 11016;
constexpr std::uint32_t kDestScopeMismatch = 11045;
constexpr std::uint32_t kNotAnAnswer = 0xFFFFFFFF;

constexpr int kFullTtl = 64;
constexpr std::size_t kDataSize = 32;
constexpr int kPollMs = 10;
constexpr std::int32_t kBestWindowMs = 15;

std::string SystemErrorText(int code) {
  return std::to_string(code) + " : " + std::error_code(code, std::generic_category()).message();
}

std::uint16_t Checksum(const std::uint8_t* data, std::size_t length) {
  std::uint32_t sum = 0;
  for (std::size_t i = 0; i + 1 < length; i += 2) sum += (data[i] << 8) | data[i + 1];
  if (length % 2 != 0) sum += data[length - 1] << 8;
  while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
  return static_cast<std::uint16_t>(~sum);
}

std::uint16_t NextIdentifier() {
  static std::atomic<std::uint16_t> counter{0};
  return static_cast<std::uint16_t>((getpid() * 131u) ^ counter.fetch_add(1));
}

std::uint16_t Read16(const std::uint8_t* data) {
  return static_cast<std::uint16_t>((data[0] << 8) | data[1]);
}

// The status an ICMP message carries for our echo; kNotAnAnswer when it is
// not about it.
std::uint32_t Ipv4Status(std::uint8_t type, std::uint8_t code) {
  switch (type) {
  case ICMP_ECHOREPLY: return kSuccess;
  case ICMP_TIME_EXCEEDED: return code == 0 ? kTtlExpiredTransit : kTtlExpiredReassembly;
  case ICMP_SOURCE_QUENCH: return kSourceQuench;
  case ICMP_PARAMETERPROB: return kParameterProblem;
  case ICMP_DEST_UNREACH:
    switch (code) {
    case ICMP_NET_UNREACH: return kDestNetUnreachable;
    case ICMP_PROT_UNREACH: return kDestProtocolUnreachable;
    case ICMP_PORT_UNREACH: return kDestPortUnreachable;
    case ICMP_FRAG_NEEDED: return kPacketTooBig;
    default: return kDestHostUnreachable;
    }
  default: return kNotAnAnswer;
  }
}

std::uint32_t Ipv6Status(std::uint8_t type, std::uint8_t code) {
  switch (type) {
  case ICMP6_ECHO_REPLY: return kSuccess;
  case ICMP6_TIME_EXCEEDED: return code == 0 ? kTtlExpiredTransit : kTtlExpiredReassembly;
  case ICMP6_PACKET_TOO_BIG: return kPacketTooBig;
  case ICMP6_PARAM_PROB: return kParameterProblem;
  case ICMP6_DST_UNREACH:
    switch (code) {
    case ICMP6_DST_UNREACH_NOROUTE: return kDestNetUnreachable;
    case ICMP6_DST_UNREACH_BEYONDSCOPE: return kDestScopeMismatch;
    case ICMP6_DST_UNREACH_NOPORT: return kDestPortUnreachable;
    default: return kDestHostUnreachable;
    }
  default: return kNotAnAnswer;
  }
}

// One address being probed: its socket, the echo in flight and the result.
class EchoContext {
public:
  EchoContext(const IcmpHostStatRetriever::Host& host, const IpAddress& address,
              const IcmpHostStatRetriever::RequestParam& parameters)
      : mParameters(parameters), mIpv6(address.getType() == IpAddress::T_Ipv6) {
    mResult.mHost = host;
    mResult.mAddress = address;
    mTtl = parameters.mCountHops ? 1 : kFullTtl;
    mIdentifier = NextIdentifier();
    if (address.getType() != IpAddress::T_Ipv4 && !mIpv6) {
      finish("Unsupported IP type");
      return;
    }
    mSocket = socket(mIpv6 ? AF_INET6 : AF_INET, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC,
                     mIpv6 ? int{IPPROTO_ICMPV6} : int{IPPROTO_ICMP});
    if (mSocket < 0) {
      finish(SystemErrorText(errno));
      return;
    }
    // Don't fragment, as the echo options of the system's interface ask.
    int value = mIpv6 ? 1 : IP_PMTUDISC_DO;
    if (mIpv6)
      setsockopt(mSocket, IPPROTO_IPV6, IPV6_DONTFRAG, &value, sizeof(value));
    else
      setsockopt(mSocket, IPPROTO_IP, IP_MTU_DISCOVER, &value, sizeof(value));
    mStopwatch.start();
    send();
  }
  ~EchoContext() {
    if (mSocket >= 0) close(mSocket);
  }
  EchoContext(const EchoContext&) = delete;
  EchoContext& operator=(const EchoContext&) = delete;

  bool finished() const { return mFinished; }
  int socketFd() const { return mSocket; }
  const IcmpHostStatRetriever::Result& result() const { return mResult; }

  /// Reads every datagram waiting on the socket.
  void receive() {
    std::array<std::uint8_t, 1500> buffer{};
    while (!mFinished) {
      sockaddr_storage from{};
      socklen_t fromLength = sizeof(from);
      const ssize_t got = recvfrom(mSocket, buffer.data(), buffer.size(), 0,
                                   reinterpret_cast<sockaddr*>(&from), &fromLength);
      if (got < 0) return;
      handle(buffer.data(), static_cast<std::size_t>(got), from);
    }
  }

  /// An echo whose time-out passed counts as no reply.
  void checkTimeout() {
    if (mFinished || elapsedMs() - mSentMs < mParameters.mEchoTimeoutMs) return;
    if (mTtl > kFullTtl - 1) {
      finish("ICMP Timeout");
      return;
    }
    mTtl = elapsedMs() > mParameters.mHopSearchTimeMs ? kFullTtl : mTtl + 1;
    send();
  }

private:
  double elapsedMs() { return mStopwatch.getElapsedTimeInMilliSec(); }

  void finish(std::string error) {
    mResult.mError = std::move(error);
    mFinished = true;
  }

  void send() {
    ++mSequence;
    std::array<std::uint8_t, 8 + kDataSize> packet{};
    packet[0] = mIpv6 ? ICMP6_ECHO_REQUEST : ICMP_ECHO;
    packet[4] = static_cast<std::uint8_t>(mIdentifier >> 8);
    packet[5] = static_cast<std::uint8_t>(mIdentifier);
    packet[6] = static_cast<std::uint8_t>(mSequence >> 8);
    packet[7] = static_cast<std::uint8_t>(mSequence);
    for (std::size_t i = 0; i < kDataSize; ++i) packet[8 + i] = static_cast<std::uint8_t>(32 + i);
    if (!mIpv6) { // the kernel sums ICMPv6 itself
      const std::uint16_t sum = Checksum(packet.data(), packet.size());
      packet[2] = static_cast<std::uint8_t>(sum >> 8);
      packet[3] = static_cast<std::uint8_t>(sum);
    }
    const int ttl = mTtl;
    const int set = mIpv6 ? setsockopt(mSocket, IPPROTO_IPV6, IPV6_UNICAST_HOPS, &ttl, sizeof(ttl))
                          : setsockopt(mSocket, IPPROTO_IP, IP_TTL, &ttl, sizeof(ttl));
    if (set != 0 ||
        sendto(mSocket, packet.data(), packet.size(), 0, mResult.mAddress.getSockaddr(),
               static_cast<socklen_t>(mResult.mAddress.getSockaddrLen())) < 0) {
      finish(SystemErrorText(errno));
      return;
    }
    mSentMs = elapsedMs();
  }

  bool fromTarget(const sockaddr_storage& from) const {
    if (mIpv6) {
      const auto& source = reinterpret_cast<const sockaddr_in6&>(from);
      return from.ss_family == AF_INET6 &&
             std::memcmp(&source.sin6_addr, &mResult.mAddress.getIPv6Sockaddr()->sin6_addr,
                         sizeof(in6_addr)) == 0;
    }
    const auto& source = reinterpret_cast<const sockaddr_in&>(from);
    return from.ss_family == AF_INET &&
           source.sin_addr.s_addr == mResult.mAddress.getIPv4Sockaddr()->sin_addr.s_addr;
  }

  bool isOurs(const std::uint8_t* echo, std::size_t length) const {
    return length >= 8 && Read16(echo + 4) == mIdentifier && Read16(echo + 6) == mSequence;
  }

  // IPv4 raw sockets hand over the IP header; ICMPv6 ones do not.
  void handle(const std::uint8_t* data, std::size_t length, const sockaddr_storage& from) {
    if (!mIpv6) {
      if (length < sizeof(ip)) return;
      const std::size_t headerLength = static_cast<std::size_t>(data[0] & 0x0F) * 4;
      if (headerLength < sizeof(ip) || length < headerLength) return;
      data += headerLength;
      length -= headerLength;
    }
    if (length < 8) return;
    const std::uint32_t status = mIpv6 ? Ipv6Status(data[0], data[1]) : Ipv4Status(data[0], data[1]);
    if (status == kNotAnAnswer) return;
    if (status == kSuccess) {
      if (!fromTarget(from) || !isOurs(data, length)) return;
      mResult.mRoundTripMs = static_cast<std::int32_t>(elapsedMs() - mSentMs);
      mResult.mTtl = mTtl;
      finish({});
      return;
    }
    // An error quotes the datagram it is about: its IP header, then our echo.
    const std::uint8_t* quoted = data + 8;
    std::size_t quotedLength = length - 8;
    if (mIpv6) {
      constexpr std::size_t kIpv6Header = 40;
      if (quotedLength < kIpv6Header || quoted[6] != IPPROTO_ICMPV6 ||
          std::memcmp(quoted + 24, &mResult.mAddress.getIPv6Sockaddr()->sin6_addr, 16) != 0)
        return;
      quoted += kIpv6Header;
      quotedLength -= kIpv6Header;
    } else {
      if (quotedLength < sizeof(ip)) return;
      const std::size_t headerLength = static_cast<std::size_t>(quoted[0] & 0x0F) * 4;
      if (headerLength < sizeof(ip) || quotedLength < headerLength || quoted[9] != IPPROTO_ICMP ||
          std::memcmp(quoted + 16, &mResult.mAddress.getIPv4Sockaddr()->sin_addr, 4) != 0)
        return;
      quoted += headerLength;
      quotedLength -= headerLength;
    }
    if (!isOurs(quoted, quotedLength)) return;
    if (status == kTtlExpiredTransit) {
      if (++mTtl < kFullTtl + 1) {
        send();
        return;
      }
    }
    finish(IcmpHostStatRetriever::StatusText(status));
  }

  IcmpHostStatRetriever::Result mResult;
  IcmpHostStatRetriever::RequestParam mParameters;
  qzHighResTimer mStopwatch;
  double mSentMs = 0;
  int mSocket = -1;
  int mTtl = kFullTtl;
  std::uint16_t mIdentifier = 0;
  std::uint16_t mSequence = 0;
  bool mIpv6 = false;
  bool mFinished = false;
};

} // namespace

IcmpHostStatRetriever::IcmpHostStatRetriever() { startThread("IcmpHostStat"); }

IcmpHostStatRetriever::~IcmpHostStatRetriever() {
  {
    qzMutexLocker lock(mMutex);
    mStop = true;
    mCondition.wakeAll();
  }
  waitThread(2147483647);
}

bool IcmpHostStatRetriever::requestStatistict(const std::vector<Host>& hosts,
                                              const RequestParam& parameters) {
  qzMutexLocker lock(mMutex);
  if (!mDone) return false;
  mHosts = hosts;
  mParameters = parameters;
  mResults.clear();
  mDone = false;
  mCondition.wakeAll();
  return true;
}

bool IcmpHostStatRetriever::isRequestDone() {
  qzMutexLocker lock(mMutex);
  return mDone;
}

bool IcmpHostStatRetriever::finalizeRequest(std::vector<Result>& results) {
  results.clear();
  qzMutexLocker lock(mMutex);
  if (!mDone) return false;
  results.swap(mResults);
  mResults.clear();
  return true;
}

bool IcmpHostStatRetriever::pushResult(const std::vector<Result>& results) {
  qzMutexLocker lock(mMutex);
  if (!mDone) return false;
  mHosts.clear();
  mResults = results;
  return true;
}

void IcmpHostStatRetriever::run() {
  while (!mStop) {
    std::vector<Host> hosts;
    RequestParam parameters;
    {
      qzMutexLocker lock(mMutex);
      while (mDone && !mStop) mCondition.wait(&mMutex);
      if (mStop) return;
      hosts.swap(mHosts);
      parameters = mParameters;
      mParameters = RequestParam();
    }
    std::vector<Result> results;
    std::vector<std::unique_ptr<EchoContext>> contexts;
    for (const Host& host : hosts) {
      if (mStop) break;
      std::vector<IpAddress> addresses;
      ResolveHostName(host.mName, host.mPort, addresses);
      if (addresses.empty()) {
        Result unresolved;
        unresolved.mError = "Could not resolve host name";
        unresolved.mHost = host;
        results.push_back(std::move(unresolved));
        continue;
      }
      for (const IpAddress& address : addresses)
        contexts.push_back(std::make_unique<EchoContext>(host, address, parameters));
    }
    std::vector<pollfd> waits;
    std::vector<EchoContext*> waiting;
    while (!mStop) {
      waits.clear();
      waiting.clear();
      for (const auto& context : contexts) {
        if (context->finished()) continue;
        waits.push_back({context->socketFd(), POLLIN, 0});
        waiting.push_back(context.get());
      }
      if (waits.empty()) break;
      if (poll(waits.data(), waits.size(), kPollMs) > 0) {
        for (std::size_t i = 0; i < waits.size(); ++i)
          if ((waits[i].revents & POLLIN) != 0) waiting[i]->receive();
      }
      for (EchoContext* context : waiting) context->checkTimeout();
    }
    if (mStop) return;
    for (const auto& context : contexts) results.push_back(context->result());
    qzMutexLocker lock(mMutex);
    mResults = std::move(results);
    mHosts.clear();
    mDone = true;
  }
}

std::vector<IcmpHostStatRetriever::Result>
IcmpHostStatRetriever::GetBestResults(const std::vector<Result>& results) {
  std::int32_t best = kNone;
  for (const Result& result : results) best = std::min(best, result.mRoundTripMs);
  std::vector<Result> candidates;
  std::int32_t fewest = kNone;
  if (best == kNone) {
    candidates = results;
  } else {
    for (const Result& result : results) {
      if (static_cast<std::int64_t>(result.mRoundTripMs) > static_cast<std::int64_t>(best) + kBestWindowMs)
        continue;
      candidates.push_back(result);
      fewest = std::min(fewest, result.mTtl);
    }
  }
  std::vector<std::pair<std::string, std::size_t>> keys;
  keys.reserve(candidates.size());
  for (std::size_t i = 0; i < candidates.size(); ++i)
    keys.emplace_back(candidates[i].mAddress.getAddressAsString(false), i);
  std::sort(keys.begin(), keys.end(), [&](const auto& a, const auto& b) {
    const Result& left = candidates[a.second];
    const Result& right = candidates[b.second];
    const auto ttlA = static_cast<std::uint32_t>(left.mTtl);
    const auto ttlB = static_cast<std::uint32_t>(right.mTtl);
    if (ttlA != ttlB) return ttlA < ttlB;
    const auto rttA = static_cast<std::uint32_t>(left.mRoundTripMs);
    const auto rttB = static_cast<std::uint32_t>(right.mRoundTripMs);
    if (rttA != rttB) return rttA < rttB;
    return a.first < b.first;
  });
  std::vector<Result> kept;
  for (const auto& key : keys) {
    if (candidates[key.second].mTtl != fewest) break;
    kept.push_back(candidates[key.second]);
  }
  return kept;
}

std::string IcmpHostStatRetriever::StatusText(std::uint32_t status) {
  switch (status) {
  case 0: return "The status was success.";
  case 11001: return "The reply buffer was too small.";
  case 11002: return "The destination network was unreachable.";
  case 11003: return "The destination host was unreachable.";
  case 11004: return "The destination protocol was unreachable.";
  case 11005: return "The destination port was unreachable.";
  case 11006: return "Insufficient IP resources were available.";
  case 11007: return "A bad IP option was specified.";
  case 11008: return "A hardware error occurred.";
  case 11009: return "The packet was too big.";
  case 11010: return "The request timed out.";
  case 11011: return "A bad request.";
  case 11012: return "A bad route.";
  case 11013: return "The time to live (TTL) expired in transit.";
  case 11014: return "The time to live expired during fragment reassembly.";
  case 11015: return "A parameter problem.";
  case 11016: return "Datagrams are arriving too fast to be processed and datagrams may have been discarded.";
  case 11017: return "An IP option was too big.";
  case 11018: return "A bad destination.";
  case 11040: return "The destination was unreachable.";
  case 11041: return "The time was exceeded.";
  case 11042: return "A bad IP header was encountered.";
  case 11043: return "An unrecognized next header was encountered.";
  case 11044: return "An ICMP error occurred.";
  case 11045: return "A destination scope ID mismatch occurred.";
  case 11050: return "A general failure. This error can be returned for some malformed ICMP packets.";
  default: return "IP error : " + std::to_string(status);
  }
}

} // namespace qz
