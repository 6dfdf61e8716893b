#pragma once

#include "UnifiedParser.h"

#include <qzSceneGraph/qzMaterialState.h>
#include <qzSceneGraph/qzPointer.h>

namespace qz {

/// Material: materials start from a clone of the base material, which the
/// reader sets at each load; a node that changes nothing yields the base
/// itself.
class MaterialParser : public UnifiedParser {
public:
  MaterialParser();

  /// Keeps a clone (a freshly built material for null).
  void setBaseMaterial(const qzMaterialState* material);

private:
  void init() override;
  std::unique_ptr<tNodeItem> build(const tVrmlLocation& location) override;
  /// The material a handler writes into: a clone of the base at the first.
  qzMaterialState& editCurrent();

  qzPointer<qzMaterialState> mBaseMaterial;
  qzPointer<qzMaterialState> mCurrent;
};

} // namespace qz
