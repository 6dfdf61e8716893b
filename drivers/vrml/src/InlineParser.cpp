/*
 * Turns a list of URLs into references obtained from the reader's owner. A single URL gives its
 * reference directly, any other number a node that holds the references as children. The handler
 * does this work, and build only hands over the result.
 */
#include "InlineParser.h"

#include "VrmlFieldValues.h"
#include "VrmlUrls.h"

#include <qzSceneGraph/qzNode.h>

namespace qz {

InlineParser::InlineParser(VrmlReaderPrivate& reader) : mReader(reader) {
  handlerFor("url") = [](UnifiedParser& builder, const tNodeBodyElement& value) {
    auto& self = static_cast<InlineParser&>(builder);
    const std::vector<std::string>* urls = vrmlStringsOf(value);
    if (!urls) return;
    VrmlReaderOwner& owner = self.mReader.mOwner;
    if (urls->size() == 1) {
      qzSpatial* reference = owner.addXRefComponent(vrmlResolveUrl(self.mReader, urls->front()));
      // An empty node takes the place of a reference the owner did not give.
      self.mNode = reference ? reference : new qzNode();
      return;
    }
    // An empty list comes here too and gives a node without children.
    auto* holder = new qzNode();
    self.mNode = holder;
    for (const std::string& url : *urls)
      if (qzSpatial* reference = owner.addXRefComponent(vrmlResolveUrl(self.mReader, url)))
        holder->attachChild(reference);
  };
}

void InlineParser::init() { mNode = nullptr; }

std::unique_ptr<tNodeItem> InlineParser::build(const tVrmlLocation&) {
  return vrmlHandOver(mNode, ItemKind::kNode);
}

} // namespace qz
