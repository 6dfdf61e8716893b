/*
 * Checks an address value that holds an IPv4 or IPv6 socket record, or nothing. Addresses enter as
 * text, as socket records or through name resolution, and are read back as type, record length,
 * pointer and text. Input that does not fit the requested family leaves the address unspecified,
 * with length 0 and a null record, and the tests return to that state repeatedly. No test needs a
 * server or a DNS query beyond localhost.
 */
#include <HttpKit/IpAddress.h>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>

using qz::IpAddress;

// T_Unspecified accepts either family, while a named family accepts just its own texts. Brackets,
// host names and the short form 1.2.3 are refused, so nothing is resolved while parsing.
TEST(IpAddressTest, ParsesTextByFamily) {
  struct Case {
    const char* text;
    IpAddress::Type asked;
    IpAddress::Type expected;
  } cases[] = {
      {"192.168.1.10", IpAddress::T_Unspecified, IpAddress::T_Ipv4},
      {"::1", IpAddress::T_Unspecified, IpAddress::T_Ipv6},
      {"[::1]", IpAddress::T_Unspecified, IpAddress::T_Unspecified},
      {"localhost", IpAddress::T_Unspecified, IpAddress::T_Unspecified},
      {"", IpAddress::T_Unspecified, IpAddress::T_Unspecified},
      {"::1", IpAddress::T_Ipv4, IpAddress::T_Unspecified}, // no fall-back to the other family
      {"10.0.0.1", IpAddress::T_Ipv6, IpAddress::T_Unspecified},
      {"1.2.3", IpAddress::T_Ipv4, IpAddress::T_Unspecified},
  };
  for (const Case& c : cases) {
    IpAddress address(c.text, c.asked);
    EXPECT_EQ(address.getType(), c.expected) << c.text;
    // 16 and 28 are the sizes of sockaddr_in and sockaddr_in6, the lengths socket calls expect
    // with the record.
    EXPECT_EQ(address.getSockaddrLen(), c.expected == IpAddress::T_Ipv4   ? 16
                                        : c.expected == IpAddress::T_Ipv6 ? 28
                                                                          : 0)
        << c.text;
    EXPECT_EQ(address.getSockaddr() == nullptr, c.expected == IpAddress::T_Unspecified);
  }
}

TEST(IpAddressTest, PrintsPortOnlyWhenSetAndAsked) {
  // An address made from text has port 0, which is left out even when the port is asked for.
  EXPECT_EQ(IpAddress("10.0.0.1", IpAddress::T_Ipv4).getAddressAsString(true), "10.0.0.1");
  sockaddr_in record{};
  record.sin_family = AF_INET;
  record.sin_port = htons(8080);
  inet_pton(AF_INET, "10.0.0.1", &record.sin_addr);
  IpAddress address;
  address.fromIPv4(&record);
  EXPECT_EQ(address.getAddressAsString(true), "10.0.0.1:8080");
  EXPECT_EQ(address.getAddressAsString(false), "10.0.0.1");

  sockaddr_in6 record6{};
  record6.sin6_family = AF_INET6;
  record6.sin6_port = htons(8080);
  record6.sin6_scope_id = 3;
  inet_pton(AF_INET6, "fe80:0:0::1", &record6.sin6_addr);
  address.fromIPv6(&record6);
  // The zero groups are shortened to "::", and the port follows after a plain colon, without
  // brackets. The scope id is kept in the record but does not show in the text.
  EXPECT_EQ(address.getAddressAsString(true), "fe80::1:8080");
  EXPECT_EQ(address.getIPv6Sockaddr()->sin6_scope_id, 3u);

  // A record of the other family, or none, leaves the address unspecified.
  address.fromIPv4(reinterpret_cast<const sockaddr_in*>(&record6));
  EXPECT_FALSE(address.isValid());
  address.fromIPv4(nullptr);
  EXPECT_EQ(address.getSockaddr(), nullptr);
  EXPECT_EQ(address.getAddressAsString(true), "");
}

// An IPv4 address equals its mapped IPv6 form ::ffff:a.b.c.d, whichever side it stands on. Two
// unspecified addresses are equal, but an unspecified one differs from a real one.
TEST(IpAddressTest, ComparesAddressesNotPorts) {
  struct Case {
    const char* a;
    const char* b;
    bool equal;
  } cases[] = {
      {"10.0.0.1", "::ffff:10.0.0.1", true},
      {"::ffff:10.0.0.1", "10.0.0.1", true},
      {"10.0.0.1", "::10.0.0.1", false}, // IPv4-compatible, not mapped
      {"10.0.0.1", "10.0.0.2", false},
      {"::1", "0:0:0:0:0:0:0:1", true},
      {"", "", true},
      {"", "10.0.0.1", false},
      {"::1", "", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(IpAddress(c.a, IpAddress::T_Unspecified) == IpAddress(c.b, IpAddress::T_Unspecified),
              c.equal)
        << c.a << " vs " << c.b;

  sockaddr_in one{}, two{};
  one.sin_family = two.sin_family = AF_INET;
  one.sin_port = htons(1);
  two.sin_port = htons(2);
  IpAddress a, b;
  a.fromIPv4(&one);
  b.fromIPv4(&two);
  EXPECT_TRUE(a == b);
}

TEST(IpAddressTest, CopiesAreIndependent) {
  IpAddress original("::1", IpAddress::T_Unspecified);
  IpAddress copy(original);
  original.fromStringAddress("10.1.1.1", IpAddress::T_Ipv4);
  EXPECT_EQ(copy.getAddressAsString(false), "::1");
  // Assigning an address to itself must keep its record; the two checks below would see it
  // cleared.
  copy = copy;
  EXPECT_EQ(copy.getType(), IpAddress::T_Ipv6);
  EXPECT_EQ(copy.getAddressAsString(false), "::1");
  copy = original;
  EXPECT_EQ(copy.getAddressAsString(false), "10.1.1.1");
}

TEST(IpAddressTest, ResolvesHostNames) {
  // Filled beforehand, so that the empty list shows that a failed lookup drops old entries.
  std::vector<IpAddress> out(2, IpAddress("10.0.0.1", IpAddress::T_Ipv4));
  EXPECT_FALSE(qz::ResolveHostName("", 443, out));
  EXPECT_TRUE(out.empty());

  ASSERT_TRUE(qz::ResolveHostName("localhost", 443, out));
  // localhost may resolve to one family or both, so each address is checked by itself and their
  // number is left open. The port passed in has to appear in each.
  for (const IpAddress& address : out) {
    EXPECT_TRUE(address.isValid());
    const std::string text = address.getAddressAsString(true);
    EXPECT_TRUE(text == "127.0.0.1:443" || text == "::1:443") << text;
  }

  // A failing lookup is not tried here: it would ask the machine's DNS server.
}
