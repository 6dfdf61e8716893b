#pragma once

#include <qzSceneGraph/qzCoreDriver.h>
#include <qzSceneGraph/qzSceneGraphExport.h>

#include <string>

namespace qz {

class qzMaterialInfo;

/// Material library drivers: fill a material description from a file.
class QZSCENEGRAPH_EXPORT qzCoreMaterialDriver : public qzStringDriver {
public:
  ~qzCoreMaterialDriver() override;

  virtual bool parseMaterialInfo(qzMaterialInfo* info, const std::string& path) const = 0;

protected:
  qzCoreMaterialDriver();
};

} // namespace qz
