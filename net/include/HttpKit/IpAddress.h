#pragma once

#include <HttpKit/HttpKitExport.h>

#include <cstdint>
#include <string>
#include <vector>

struct sockaddr;
struct sockaddr_in;
struct sockaddr_in6;

namespace qz {

/// One IPv4 or IPv6 socket address (address and port) in the platform's
/// records, port in network byte order. A plain value: one thread at a time
/// per object. Bad input never fails loudly: it leaves the address
/// unspecified.
class HTTPKIT_EXPORT IpAddress {
public:
  enum Type : std::int32_t { T_Unspecified = 0, T_Ipv4 = 1, T_Ipv6 = 2 };

  IpAddress() = default;
  /// As fromStringAddress; T_Unspecified tries IPv4, then IPv6.
  IpAddress(const std::string& text, Type type);
  IpAddress(const IpAddress& other);
  IpAddress& operator=(const IpAddress& other);
  ~IpAddress();

  /// compareAddresses.
  bool operator==(const IpAddress& other) const { return compareAddresses(other); }

  void clear();
  /// Copies the whole record (port included) when it is of the right family.
  void fromIPv4(const sockaddr_in* address);
  void fromIPv6(const sockaddr_in6* address);
  /// inet_pton of the text (no brackets); the port is 0.
  void fromStringAddress(const std::string& text, Type type);

  Type getType() const { return mType; }
  bool isValid() const { return mType != T_Unspecified; }
  const sockaddr_in* getIPv4Sockaddr() const;
  const sockaddr_in6* getIPv6Sockaddr() const;
  const sockaddr* getSockaddr() const;
  /// 16 for IPv4, 28 for IPv6, 0 otherwise.
  int getSockaddrLen() const;
  /// The canonical text, with ":port" appended when asked and not 0 (IPv6
  /// without brackets); empty when unspecified.
  std::string getAddressAsString(bool withPort) const;
  /// Addresses only, never ports; an IPv4 address equals its IPv4-mapped IPv6
  /// form; two unspecified addresses are equal.
  bool compareAddresses(const IpAddress& other) const;

private:
  Type mType = T_Unspecified;
  void* mAddress = nullptr; // sockaddr_in or sockaddr_in6, owned
};

/// The addresses of a host name in resolver order, each with `port`; false
/// (with a DEBUG line naming the getaddrinfo code) when none was found. Any
/// thread.
HTTPKIT_EXPORT bool ResolveHostName(const std::string& host, std::uint16_t port,
                                    std::vector<IpAddress>& out);

} // namespace qz
