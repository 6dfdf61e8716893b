#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kv {

/// One proxy of the directory's proxy access reply: the ports of its
/// services, the build access token, its host name ("url") and the path
/// segments of its services. A plain value.
struct ProxyEntry {
  std::uint32_t mPortCouch = 0;
  std::uint32_t mPortElasticsearch = 0;
  std::uint32_t mPortHttp = 0;
  std::uint32_t mPortPg = 0;
  std::string mBuildAccessToken;
  std::string mLabel;
  std::string mUrl;
  std::vector<std::string> mFileServerPath;
  std::vector<std::string> mCouchPath;
  std::vector<std::string> mElasticsearchPath;
  bool mHasWeb = false;
  bool mHasPack = false;
};

} // namespace kv
