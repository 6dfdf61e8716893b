#include <HttpKit/IpAddress.h>
#include <qzSystem/qzLog.h>
#include <qzSystem/qzLogObject.h>

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstring>

namespace qz {

IpAddress::IpAddress(const std::string& text, Type type) { fromStringAddress(text, type); }

IpAddress::IpAddress(const IpAddress& other) { *this = other; }

IpAddress& IpAddress::operator=(const IpAddress& other) {
  if (this == &other) return *this;
  clear();
  if (other.mType == T_Ipv4) fromIPv4(other.getIPv4Sockaddr());
  else if (other.mType == T_Ipv6) fromIPv6(other.getIPv6Sockaddr());
  return *this;
}

IpAddress::~IpAddress() { clear(); }

void IpAddress::clear() {
  if (mType == T_Ipv4) delete static_cast<sockaddr_in*>(mAddress);
  else if (mType == T_Ipv6) delete static_cast<sockaddr_in6*>(mAddress);
  mAddress = nullptr;
  mType = T_Unspecified;
}

void IpAddress::fromIPv4(const sockaddr_in* address) {
  clear();
  if (address == nullptr || address->sin_family != AF_INET) return;
  mAddress = new sockaddr_in(*address);
  mType = T_Ipv4;
}

void IpAddress::fromIPv6(const sockaddr_in6* address) {
  clear();
  if (address == nullptr || address->sin6_family != AF_INET6) return;
  mAddress = new sockaddr_in6(*address);
  mType = T_Ipv6;
}

void IpAddress::fromStringAddress(const std::string& text, Type type) {
  clear();
  if (type == T_Unspecified) {
    fromStringAddress(text, T_Ipv4);
    if (mType == T_Unspecified) fromStringAddress(text, T_Ipv6);
  } else if (type == T_Ipv4) {
    sockaddr_in record{};
    record.sin_family = AF_INET;
    if (inet_pton(AF_INET, text.c_str(), &record.sin_addr) == 1) fromIPv4(&record);
  } else if (type == T_Ipv6) {
    sockaddr_in6 record{};
    record.sin6_family = AF_INET6;
    if (inet_pton(AF_INET6, text.c_str(), &record.sin6_addr) == 1) fromIPv6(&record);
  }
}

const sockaddr_in* IpAddress::getIPv4Sockaddr() const {
  return mType == T_Ipv4 ? static_cast<const sockaddr_in*>(mAddress) : nullptr;
}

const sockaddr_in6* IpAddress::getIPv6Sockaddr() const {
  return mType == T_Ipv6 ? static_cast<const sockaddr_in6*>(mAddress) : nullptr;
}

const sockaddr* IpAddress::getSockaddr() const {
  return mType == T_Unspecified ? nullptr : static_cast<const sockaddr*>(mAddress);
}

int IpAddress::getSockaddrLen() const {
  if (mType == T_Ipv4) return static_cast<int>(sizeof(sockaddr_in));
  if (mType == T_Ipv6) return static_cast<int>(sizeof(sockaddr_in6));
  return 0;
}

std::string IpAddress::getAddressAsString(bool withPort) const {
  char buffer[65] = {};
  std::uint16_t port = 0;
  if (const auto* v4 = getIPv4Sockaddr()) {
    if (inet_ntop(AF_INET, &v4->sin_addr, buffer, 22) == nullptr) return {};
    port = ntohs(v4->sin_port);
  } else if (const auto* v6 = getIPv6Sockaddr()) {
    if (inet_ntop(AF_INET6, &v6->sin6_addr, buffer, sizeof(buffer)) == nullptr) return {};
    port = ntohs(v6->sin6_port);
  } else {
    return {};
  }
  std::string text = buffer;
  if (withPort && port != 0) text += ":" + std::to_string(port);
  return text;
}

bool IpAddress::compareAddresses(const IpAddress& other) const {
  const auto mappedEquals = [](const sockaddr_in6* v6, const sockaddr_in* v4) {
    static const unsigned char prefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
    const auto* bytes = v6->sin6_addr.s6_addr;
    return std::memcmp(bytes, prefix, 12) == 0 && std::memcmp(bytes + 12, &v4->sin_addr, 4) == 0;
  };
  if (mType == T_Unspecified || other.mType == T_Unspecified)
    return mType == other.mType;
  if (mType == T_Ipv4 && other.mType == T_Ipv4)
    return std::memcmp(&getIPv4Sockaddr()->sin_addr, &other.getIPv4Sockaddr()->sin_addr, 4) == 0;
  if (mType == T_Ipv6 && other.mType == T_Ipv6)
    return std::memcmp(&getIPv6Sockaddr()->sin6_addr, &other.getIPv6Sockaddr()->sin6_addr, 16) ==
           0;
  if (mType == T_Ipv6) return mappedEquals(getIPv6Sockaddr(), other.getIPv4Sockaddr());
  return mappedEquals(other.getIPv6Sockaddr(), getIPv4Sockaddr());
}

namespace {

const char* ResolverErrorName(int code) {
  switch (code) {
  case EAI_MEMORY: return " (EAI_MEMORY)";
  case EAI_BADFLAGS: return " (EAI_BADFLAGS)";
  case EAI_SOCKTYPE: return " (EAI_SOCKTYPE)";
  case EAI_FAMILY: return " (EAI_FAMILY)";
  case EAI_SERVICE: return " (EAI_SERVICE)";
  case EAI_NONAME: return " (EAI_NONAME)";
  case EAI_AGAIN: return " (EAI_AGAIN)";
  case EAI_FAIL: return " (EAI_FAIL)";
  default: return "";
  }
}

} // namespace

bool ResolveHostName(const std::string& host, std::uint16_t port, std::vector<IpAddress>& out) {
  out.clear();
  if (host.empty()) return false;
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_protocol = IPPROTO_TCP;
  addrinfo* result = nullptr;
  const int code = getaddrinfo(host.c_str(), nullptr, &hints, &result);
  if (code != 0) {
    qzLogObject(DEBUG, nullptr, qzLog::editPtr())
        << "getaddrinfo return " << code << ResolverErrorName(code);
    return false;
  }
  for (const addrinfo* entry = result; entry != nullptr; entry = entry->ai_next) {
    IpAddress address;
    if (entry->ai_family == AF_INET && entry->ai_addrlen >= sizeof(sockaddr_in)) {
      sockaddr_in record;
      std::memcpy(&record, entry->ai_addr, sizeof(record));
      record.sin_port = htons(port);
      address.fromIPv4(&record);
    } else if (entry->ai_family == AF_INET6 && entry->ai_addrlen >= sizeof(sockaddr_in6)) {
      sockaddr_in6 record;
      std::memcpy(&record, entry->ai_addr, sizeof(record));
      record.sin6_port = htons(port);
      address.fromIPv6(&record);
    } else {
      continue;
    }
    out.push_back(address);
  }
  freeaddrinfo(result);
  return !out.empty();
}

} // namespace qz
