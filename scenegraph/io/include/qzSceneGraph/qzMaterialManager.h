#pragma once

#include <qzSceneGraph/qzCoreMaterialDriver.h>
#include <qzSceneGraph/qzTemplateManager.h>

namespace qz {

/// Parses material library files through the driver chosen by the path's
/// extension; false when no driver answers.
class QZSCENEGRAPH_EXPORT qzMaterialManager : public qzTemplateManager<qzCoreMaterialDriver> {
public:
  qzMaterialManager();
  ~qzMaterialManager();

  bool parseMaterialInfo(qzMaterialInfo* info, const std::string& path) const;
};

} // namespace qz
