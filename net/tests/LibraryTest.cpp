#include <HttpKit/HostNameResolutionPolicyEnumHelper.h>
#include <HttpKit/HttpKitInit.h>
#include <HttpKit/HttpProxyFinder.h>
#include <HttpKit/ProxyPolicyEnumHelper.h>
#include <HttpKit/SSLValidatePolicyEnumHelper.h>
#include <HttpKit/Url.h>

#include "FormatDuration.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace qz::http;

TEST(LibraryTest, PolicySettersKeepOnlyMeaningfulDefaults) {
  qz::SetDefaultProxyPolicy(PP_ManualProxy);
  EXPECT_EQ(qz::GetDefaultProxyPolicy(), PP_NoProxy);
  qz::SetDefaultProxyPolicy(PP_AutomaticProxy);
  EXPECT_EQ(qz::GetDefaultProxyPolicy(), PP_AutomaticProxy);
  qz::SetDefaultProxyPolicy(PP_NoProxy);
  qz::SetDefaultHostNameResolutionPolicy(HNRP_Default);
  EXPECT_EQ(qz::GetDefaultHostNameResolutionPolicy(), HNRP_Whatever);
  qz::SetDefaultHostNameResolutionPolicy(HNRP_PreferIpv4);
  EXPECT_EQ(qz::GetDefaultHostNameResolutionPolicy(), HNRP_PreferIpv4);
  qz::SetDefaultHostNameResolutionPolicy(HNRP_Whatever);
}

TEST(LibraryTest, NestedStartsOnlyCountAndTheLastEndResets) {
  // The environment started the library with (true, Whatever, NoProxy).
  qz::initializeHttpKit(false, HNRP_PreferIpv6, PP_AutomaticProxy);
  EXPECT_TRUE(qz::IsVerifySSLCertByDefault());
  EXPECT_EQ(qz::GetDefaultHostNameResolutionPolicy(), HNRP_Whatever);
  qz::terminateHttpKit();
  EXPECT_TRUE(qz::IsHttpKitInitialized());

  qz::terminateHttpKit();
  EXPECT_FALSE(qz::IsHttpKitInitialized());
  qz::initializeHttpKit(false, HNRP_PreferIpv4, PP_AutomaticProxy);
  EXPECT_FALSE(qz::IsVerifySSLCertByDefault());
  EXPECT_EQ(qz::GetDefaultProxyPolicy(), PP_AutomaticProxy);
  qz::terminateHttpKit();
  EXPECT_TRUE(qz::IsVerifySSLCertByDefault());
  EXPECT_EQ(qz::GetDefaultHostNameResolutionPolicy(), HNRP_Whatever);
  EXPECT_EQ(qz::GetDefaultProxyPolicy(), PP_AutomaticProxy); // kept
  qz::initializeHttpKit(true, HNRP_Whatever, PP_NoProxy);
}

TEST(LibraryTest, EnumHelpersNameThePolicies) {
  EXPECT_EQ(ProxyPolicyEnumHelper(std::string("PP_AutomaticProxy")).getValue(), 2);
  EXPECT_FALSE(ProxyPolicyEnumHelper(std::string("PP_Nonsense")).isValid());
  EXPECT_EQ(HostNameResolutionPolicyEnumHelper(HNRP_PreferIpv4).getStringVal(), "HNRP_PreferIpv4");
  EXPECT_EQ(SSLValidatePolicyEnumHelper(2).getStringVal(), "SVP_NoVerify");
  EXPECT_EQ(SSLValidatePolicyEnumHelper::sTypeName, "qz::http::SSLValidatePolicy");
  EXPECT_EQ(HttpKit::Version::GetDescStringMajorMinorReleaseRevision(), std::string("3.0.0.30"));
  EXPECT_EQ(HttpKit::Version::GetDescStringMajorMinorReleaseRevisionDate(),
            std::string("3.0.0.30 2026-6"));
}

TEST(LibraryTest, FormatsDurations) {
  struct Case {
    std::int64_t ms;
    int mode;
    bool raw;
    const char* text;
  } cases[] = {
      {0, 0, false, "0ms"},         {0, 1, true, "0ms"},
      {500, 0, false, "500ms"},     {500, 1, false, "500ms"},
      {500, 2, false, "0ms"},       {61000, 1, false, "1m 1s"},
      {61000, 1, true, "1m 1s (61000ms)"},
      {3723004, 0, false, "1h 2m 3s 4ms"},
      {3723004, 1, false, "1h 2m"}, {3600004, 0, false, "1h 0m 0s 4ms"},
      {3600004, 1, false, "1h"},    {1500, 1, false, "1s 500ms"},
      {90061000, 1, false, "1d 1h 1m"},
      {45000, 2, false, "0ms"},     {125000, 2, false, "2m"},
      {999, 1, true, "999ms"},
      // The total follows from one second on, even when one unit shows.
      {2000, 1, true, "2s (2000ms)"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(impl::formatDuration(c.ms, c.mode, c.raw), c.text) << c.ms << " mode " << c.mode;
}

TEST(LibraryTest, ProxyFinderReadsTheEnvironment) {
  struct Case {
    const char* variable;
    const char* value;
    const char* noProxy;
    const char* url;
    bool found;
    const char* proxy;
  } cases[] = {
      {nullptr, nullptr, nullptr, "http://a.example/", false, ""},
      {"http_proxy", "http://proxy:3128/", nullptr, "http://a.example/", true, "proxy:3128"},
      {"HTTP_PROXY", "p1:1;p2:2", nullptr, "http://a.example/", true, "p1:1"},
      {"http_proxy", "p1:1 p2:2", nullptr, "http://a.example/", true, "p1:1"},
      {"http_proxy", "http://u:pw@p:8/", nullptr, "http://a.example/", true, "p:8"},
      {"http_proxy", "p:1", nullptr, "https://a.example/", false, ""},
      {"https_proxy", "sp:443", nullptr, "https://a.example/", true, "sp:443"},
      {"http_proxy", "p:1", "example.org,.example", "http://a.example/", true, ""},
      {"http_proxy", "p:1", "example", "http://notexample/", true, "p:1"},
      {"http_proxy", "p:1", "*", "http://anything/", true, ""},
      {"http_proxy", "p:1", "127.0.0.1:80, ::1", "http://[::1]:80/", true, ""},
  };
  for (const Case& c : cases) {
    for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "no_proxy"})
      unsetenv(name);
    if (c.variable != nullptr) setenv(c.variable, c.value, 1);
    if (c.noProxy != nullptr) setenv("no_proxy", c.noProxy, 1);
    HttpProxyFinder finder;
    std::string proxy = "stale";
    EXPECT_EQ(finder.getProxyUrl(qz::Url(c.url), proxy), c.found) << c.url;
    EXPECT_EQ(proxy, c.proxy) << c.url << " " << (c.value ? c.value : "");
  }
  for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "no_proxy"}) unsetenv(name);
}
