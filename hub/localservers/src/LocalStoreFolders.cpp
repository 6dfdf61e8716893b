#include "LocalStoreFolders.h"

namespace kv {

std::string LocalStoreFolders::SourceModels(const std::string& storeFolder) {
  return storeFolder + "/sourcemodels/";
}

std::string LocalStoreFolders::Pool(const std::string& storeFolder, const std::string& projectId,
                                    const std::string& mirrorVersion) {
  return SourceModels(storeFolder) + projectId + "-" + mirrorVersion;
}

} // namespace kv
