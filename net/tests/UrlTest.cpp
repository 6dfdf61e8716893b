#include <HttpKit/Url.h>

#include "QzLogCapture.h"

#include <gtest/gtest.h>

using qz::Url;

TEST(UrlTest, ParsesAndWritesTheWorkedExample) {
  Url url(Url::CS_Empty);
  std::string error;
  ASSERT_TRUE(url.fromEncodedUtf8String(
      "https://jo%40e:p%3Aw%20d@HostA:8443/a%20b/c?x=1&y=a+b&z#frag", &error, false))
      << error;
  EXPECT_EQ(url.getSchema(), "https");
  EXPECT_EQ(url.getUser(), "jo@e");
  EXPECT_EQ(url.getPassword(), "p:w d");
  EXPECT_EQ(url.getHost(), "HostA");
  EXPECT_EQ(url.getPort(), 8443);
  EXPECT_EQ(url.getPath(), (Url::tPath{"a b", "c"}));
  EXPECT_EQ(url.getUrlParameters(),
            (Url::tParameters{{"x", "1"}, {"y", "a b"}, {"z", ""}}));
  EXPECT_EQ(url.toEncodedUrl(), "https://jo%40e:p%3Aw%20d@HostA:8443/a%20b/c?x=1&y=a%20b&z=");
  EXPECT_EQ(url.toDisplayableUrl(), "https://jo@e:*******@HostA:8443/a%20b/c?x=1&y=a%20b&z=");

  ASSERT_TRUE(url.fromEncodedUtf8String("HTTPS://HostA/", nullptr, true));
  EXPECT_EQ(url.getSchema(), "https");
  EXPECT_EQ(url.getHost(), "hosta");
}

TEST(UrlTest, HostsPortsAndCredentials) {
  struct Case {
    const char* text;
    const char* host;
    qz::IpAddress::Type address;
    std::uint16_t port;
    const char* encoded;
  } cases[] = {
      {"http://[::1]:8080/", "[::1]", qz::IpAddress::T_Ipv6, 8080, "http://[::1]:8080"},
      {"http://[0:0::1]/x", "[::1]", qz::IpAddress::T_Ipv6, 0, "http://[::1]/x"},
      {"http://10.0.0.5/", "10.0.0.5", qz::IpAddress::T_Ipv4, 0, "http://10.0.0.5"},
      {"http://server/", "server", qz::IpAddress::T_Unspecified, 0, "http://server"},
      {"http://h:99999/", "h", qz::IpAddress::T_Unspecified, 0, "http://h"},
      {"http://user:@host/", "host", qz::IpAddress::T_Unspecified, 0, "http://host"},
      // A future-form literal keeps its brackets: without them it would name
      // the ordinary host "v1.evil.example".
      {"http://[v1.evil.example]/", "[v1.evil.example]", qz::IpAddress::T_Unspecified, 0,
       "http://[v1.evil.example]"},
  };
  for (const Case& c : cases) {
    Url url(c.text);
    EXPECT_EQ(url.getHost(), c.host) << c.text;
    EXPECT_EQ(url.getHostAsIp().getType(), c.address) << c.text;
    EXPECT_EQ(url.getPort(), c.port) << c.text;
    EXPECT_EQ(url.toEncodedUrl(), c.encoded) << c.text;
  }
}

TEST(UrlTest, ParseErrorsAreReportedAndClear) {
  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {"http://user@host/", "invalid url user info, ':' is missing"},
      {"http://ho st/", "fail to parse uri UriParser syntax error @9"},
  };
  for (const Case& c : cases) {
    Url url("http://keep:me@old/");
    std::string error;
    EXPECT_FALSE(url.fromEncodedUtf8String(c.text, &error, false));
    EXPECT_EQ(error, c.error);
    EXPECT_FALSE(url.isValid());
    EXPECT_EQ(url.getUser(), "");
    EXPECT_EQ(url.getPassword(), "");
  }
  // Without an error text the failure is a DEBUG line "url".
  qztest::LogCapture log;
  Url url("http://ho st/");
  EXPECT_FALSE(url.isValid());
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_EQ(log.lines()[0].qualifier, "url");
  EXPECT_EQ(log.lines()[0].message, "fail to parse uri UriParser syntax error @9");
}

TEST(UrlTest, MasksSecretsInTheDisplayableForm) {
  Url url("http://h");
  url.setUrlParameters({{"a", "1"}, {"api_secret", "s1"}, {"dbpwd", "s2"}, {"Password", "s3"}});
  // Secret-looking names are masked whatever their letter case.
  EXPECT_EQ(url.toDisplayableUrl(),
            "http://h?a=1&api_secret=********&dbpwd=********&Password=********");
  EXPECT_EQ(url.toEncodedUrl(), "http://h?a=1&api_secret=s1&dbpwd=s2&Password=s3");

  url.setUrlParameters({{"a", "1"}});
  url.setCredentialsOnQueryParameter("us er", "p&w", "admin");
  EXPECT_TRUE(url.isUseCredentialsOnUrlParameters());
  EXPECT_EQ(url.toEncodedUrl(), "http://h?a=1&user=us%20er&password=p%26w&authdbname=admin");
  EXPECT_EQ(url.toDisplayableUrl(),
            "http://h?a=1&user=********&password=********&authdbname=admin");
  url.setCredentialsOnHttpHeaders("u", "p");
  EXPECT_FALSE(url.isUseCredentialsOnUrlParameters());
  EXPECT_EQ(url.toEncodedUrl(), "http://u:p@h?a=1");
  url.clearCredentials();
  EXPECT_EQ(url.toEncodedUrl(), "http://h?a=1");
}

TEST(UrlTest, EncodesPathsAndQueries) {
  EXPECT_EQ(Url::ToEncodedPath({"a/b", "c d"}), "a%2Fb/c%20d");
  Url::tPath path;
  Url::FromEncodedPath("a%2Fb/c%20d", path);
  EXPECT_EQ(path, (Url::tPath{"a/b", "c d"}));
  Url::FromEncodedPath("//a///b/", path);
  EXPECT_EQ(path, (Url::tPath{"a", "b"}));

  const Url::tParameters pairs{{"k", "a&b"}, {"n m", "\xC3\xA9"}};
  EXPECT_EQ(Url::ToQueryEncoding(pairs), "k=a%26b&n%20m=%C3%A9");
  EXPECT_EQ(Url::ToPostEncoding(pairs), "k=a&b&n m=\xC3\xA9");
  EXPECT_EQ(Url::ToQueryEncoding({}), "");

  struct Case {
    const char* in;
    const char* out;
  } decodes[] = {{"100%25", "100%"}, {"5%+", "5%+"}, {"a+b", "a+b"}, {"%41%4a%4A", "AJJ"}, {"ab%00cd", "ab"}};
  for (const Case& c : decodes) EXPECT_EQ(Url::UrlDecodeToUtf8String(c.in), c.out) << c.in;
  EXPECT_EQ(Url::UrlEncodeFromUtf8String("a-._~ +/\n"), "a-._~%20%2B%2F%0A");
  EXPECT_EQ(Url::UrlEncodeFromUtf8String(std::string("ab\0cd", 5)), "ab");
}

TEST(UrlTest, ValueSemantics) {
  const Url local;
  EXPECT_EQ(local.toEncodedUrl(), "http://127.0.0.1:80");
  EXPECT_FALSE(local.getHostAsIp().isValid());
  EXPECT_TRUE(local.isValid());
  EXPECT_FALSE(Url(Url::CS_Empty).isValid());
  EXPECT_EQ(Url(Url::CS_LocalHttps).toEncodedUrl(), "https://127.0.0.1:443");

  Url a("http://h/x?p=1"), b("http://h/x?q=2");
  EXPECT_TRUE(a == b);
  b.setPath({"y"});
  EXPECT_TRUE(a != b);

  const Url base("http://h:5984/base?old=1");
  EXPECT_EQ(base.toUrl("db", "doc", {{"rev", "1-a"}}).toEncodedUrl(),
            "http://h:5984/base/db/doc?rev=1-a");
  EXPECT_EQ(base.toUrl({}).toEncodedUrl(), "http://h:5984/base");
  EXPECT_EQ(base.toUrl("a", "b", "c", "d e", {}).toEncodedUrl(), "http://h:5984/base/a/b/c/d%20e");

  Url self("http://u:p@h/");
  self = self;
  EXPECT_EQ(self.getPassword(), "p");

  Url host(Url::CS_Empty);
  host.setHost("0:0:0:0:0:0:0:1");
  EXPECT_EQ(host.getHost(), "[::1]");
  host.setHost(qz::IpAddress("10.2.3.4", qz::IpAddress::T_Ipv4));
  EXPECT_EQ(host.getHost(), "10.2.3.4");
  host.setHost(qz::IpAddress());
  EXPECT_EQ(host.getHost(), "");
}
