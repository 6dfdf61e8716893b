#pragma once

#include "UnifiedParser.h"

#include <qzSceneGraph/qzMaterialState.h>
#include <qzSceneGraph/qzPointer.h>
#include <qzSceneGraph/qzTextureState.h>

namespace qz {

/// Appearance: the material and texture a shape takes.
class AppearanceParser : public UnifiedParser {
public:
  AppearanceParser();

private:
  void init() override;
  std::unique_ptr<tNodeItem> build(const tVrmlLocation& location) override;

  qzPointer<qzMaterialState> mMaterial;
  qzPointer<qzTextureState> mTextures;
};

} // namespace qz
