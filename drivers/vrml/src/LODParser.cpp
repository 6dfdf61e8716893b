/*
 * Gathers child spatials under one node that init makes anew and build hands over.
 */
#include "LODParser.h"

#include "VrmlFieldValues.h"

namespace qz {

LODParser::LODParser(VrmlReaderPrivate& reader) : mReader(reader) {
  handlerFor("level") = [](UnifiedParser& builder, const tNodeBodyElement& value) {
    auto& self = static_cast<LODParser&>(builder);
    if (!self.mNode) return;
    // The counter is a member, so a repeated field goes on counting: two children, then one,
    // become levels 0, 1 and 2.
    vrmlForEachChild(self.mReader, value,
                     [&self](qzSpatial* child) { self.mNode->attachLODChild(self.mNextLevel++, child); });
  };
}

void LODParser::init() {
  mNode = new qzLODNode();
  mNextLevel = 0;
}

std::unique_ptr<tNodeItem> LODParser::build(const tVrmlLocation&) {
  return vrmlHandOver(mNode, ItemKind::kNode);
}

} // namespace qz
