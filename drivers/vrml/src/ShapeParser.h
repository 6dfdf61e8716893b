#pragma once

#include "UnifiedParser.h"

#include <qzSceneGraph/qzBaseGeometry.h>
#include <qzSceneGraph/qzMaterialState.h>
#include <qzSceneGraph/qzPointer.h>
#include <qzSceneGraph/qzTextureState.h>

namespace qz {

class VrmlReaderOwner;

/// Shape: its geometry with the appearance's states, or a node holding it
/// when the owner loads shapes as nodes.
class ShapeParser : public UnifiedParser {
public:
  explicit ShapeParser(VrmlReaderOwner& owner);

private:
  void init() override;
  std::unique_ptr<tNodeItem> build(const tVrmlLocation& location) override;

  qzPointer<qzMaterialState> mMaterial;
  qzPointer<qzTextureState> mTextures;
  VrmlReaderOwner& mOwner;
  qzPointer<qzBaseGeometry> mGeometry;
};

} // namespace qz
