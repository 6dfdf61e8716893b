#pragma once

#include "UnifiedParser.h"

#include <qzSceneGraph/qzPointer.h>
#include <qzSceneGraph/qzSpatial.h>

namespace qz {

class VrmlReaderPrivate;

/// Inline: unloaded external references to the resolved URLs.
class InlineParser : public UnifiedParser {
public:
  explicit InlineParser(VrmlReaderPrivate& reader);

private:
  void init() override;
  std::unique_ptr<tNodeItem> build(const tVrmlLocation& location) override;

  qzPointer<qzSpatial> mNode;
  VrmlReaderPrivate& mReader;
};

} // namespace qz
