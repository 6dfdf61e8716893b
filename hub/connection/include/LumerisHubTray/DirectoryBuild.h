#pragma once

#include <string>
#include <vector>

namespace kv {

/// One build of the directory's build list, as received: UTF-8 texts, the
/// generation date as the directory wrote it. A plain value.
struct DirectoryBuild {
  std::string mBuildId;
  std::string mBuildComment;
  std::string mGenerationDate;
  std::vector<std::string> mTags;
  bool mMayDownload = false; ///< "download"; false when absent
  bool mHasPack = false;     ///< "haspack"; false when absent
};

} // namespace kv
