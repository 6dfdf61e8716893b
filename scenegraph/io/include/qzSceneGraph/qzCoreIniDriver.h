#pragma once

#include <qzSceneGraph/qzCoreDriver.h>
#include <qzSceneGraph/qzSceneGraphExport.h>

#include <map>
#include <string>

namespace qz {

/// INI file drivers: sections by name, each a map from key to value.
class QZSCENEGRAPH_EXPORT qzCoreIniDriver : public qzStringDriver {
public:
  using tSections = std::map<std::string, std::map<std::string, std::string>>;

  ~qzCoreIniDriver() override;

  virtual bool readIniFile(tSections& sections, const std::string& path) const = 0;
  virtual bool saveIniFile(const tSections& sections, const std::string& path) const = 0;

protected:
  qzCoreIniDriver();
};

} // namespace qz
