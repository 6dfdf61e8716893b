#pragma once

// Where the loopback test server of this run listens (tools/httpkit_test_server.py,
// started by the ctest fixture), and small helpers to address it.

#include <HttpKit/HttpConnection.h>
#include <HttpKit/Url.h>
#include <qzSystem/qzVariantMapImpl.h>

#include <cstdint>
#include <string>

namespace qztest {

struct TestServer {
  std::uint16_t mHttp = 0;
  std::uint16_t mHttps = 0;
  std::uint16_t mForeign = 0; // HTTPS with a certificate of an unknown CA
  std::uint16_t mProxy = 0;
  std::uint16_t mEs = 0;    // the search-server stand-in (tools/es_standin.py)
  std::string mCaFile;

  static const TestServer& Get();

  /// http://127.0.0.1:port/path?tag=tag (no tag when empty).
  static qz::Url At(std::uint16_t port, const std::string& path, const std::string& tag = "",
                    const std::string& scheme = "http", const std::string& host = "127.0.0.1");
  /// The server's counters for the tag: connections, open, max_running.
  static qz::qzVariant::qzVariantMapImpl Stats(const std::string& tag);
};

/// A tag unique to the running test, so that parallel tests count apart.
std::string TestTag();

} // namespace qztest
