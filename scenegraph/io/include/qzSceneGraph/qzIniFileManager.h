#pragma once

#include <qzSceneGraph/qzCoreIniDriver.h>
#include <qzSceneGraph/qzTemplateManager.h>

namespace qz {

/// Reads and writes INI files through the driver chosen by the path's
/// extension; false when no driver answers.
class QZSCENEGRAPH_EXPORT qzIniFileManager : public qzTemplateManager<qzCoreIniDriver> {
public:
  qzIniFileManager();
  ~qzIniFileManager();

  bool readIniFile(qzCoreIniDriver::tSections& sections, const std::string& path) const;
  bool saveIniFile(const qzCoreIniDriver::tSections& sections, const std::string& path) const;
};

} // namespace qz
