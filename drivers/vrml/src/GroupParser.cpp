/*
 * Collects the spatials of a children field under a node that init creates and build hands over.
 */
#include "GroupParser.h"

#include "VrmlFieldValues.h"

namespace qz {

GroupParser::GroupParser(VrmlReaderPrivate& reader) : mReader(reader) {
  handlerFor("children") = [](UnifiedParser& builder, const tNodeBodyElement& value) {
    auto& self = static_cast<GroupParser&>(builder);
    qzNode* node = self.mNode.get();
    if (node) vrmlForEachChild(self.mReader, value, [node](qzSpatial* child) { node->attachChild(child); });
  };
}

// A new node each time keeps one group's children out of the next.
void GroupParser::init() { mNode = new qzNode(); }

std::unique_ptr<tNodeItem> GroupParser::build(const tVrmlLocation&) {
  return vrmlHandOver(mNode, ItemKind::kNode);
}

} // namespace qz
