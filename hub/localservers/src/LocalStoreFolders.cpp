#include "LocalStoreFolders.h"

namespace kv {

std::string LocalStoreFolders::SourceModels(const std::string& buildsFolder) {
  return buildsFolder + "/../sourcemodels/";
}

std::string LocalStoreFolders::Pool(const std::string& buildsFolder, const std::string& projectId,
                                    const std::string& mirrorVersion) {
  return SourceModels(buildsFolder) + projectId + "-" + mirrorVersion;
}

} // namespace kv
