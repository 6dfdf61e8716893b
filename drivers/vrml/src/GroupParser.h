#pragma once

#include "UnifiedParser.h"

#include <qzSceneGraph/qzNode.h>
#include <qzSceneGraph/qzPointer.h>

namespace qz {

class VrmlReaderPrivate;

/// Group, and also Anchor: its children are kept, its other fields dropped.
class GroupParser : public UnifiedParser {
public:
  explicit GroupParser(VrmlReaderPrivate& reader);

protected:
  void init() override;
  std::unique_ptr<tNodeItem> build(const tVrmlLocation& location) override;

  VrmlReaderPrivate& mReader;
  qzPointer<qzNode> mNode;
};

} // namespace qz
