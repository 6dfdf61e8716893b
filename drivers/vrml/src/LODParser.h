#pragma once

#include "UnifiedParser.h"

#include <qzSceneGraph/qzLODNode.h>
#include <qzSceneGraph/qzPointer.h>

namespace qz {

class VrmlReaderPrivate;

/// LOD: a level-of-detail node whose levels are the spatials of "level",
/// numbered from 0 in order.
class LODParser : public UnifiedParser {
public:
  explicit LODParser(VrmlReaderPrivate& reader);

private:
  void init() override;
  std::unique_ptr<tNodeItem> build(const tVrmlLocation& location) override;

  VrmlReaderPrivate& mReader;
  qzPointer<qzLODNode> mNode;
  int mNextLevel = 0;
};

} // namespace qz
