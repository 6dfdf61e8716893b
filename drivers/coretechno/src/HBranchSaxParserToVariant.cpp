/*
 * Builds nested variant maps from the parser's callbacks with a stack of frames, one per open
 * node. The constructor puts in the bottom frame, which collects the result; a node start pushes a
 * frame, leaves go into the top one, and a node end folds the finished map into its parent under
 * the node's name. Starts and ends must therefore pair up, or leaves land in the wrong map.
 */
#include <qzCoreTechno/HBranchSaxParserToVariant.h>

namespace qz {

HBranchSaxParserToVariant::HBranchSaxParserToVariant(qzCt::qzCoreTechnoInterface* ctInterface)
    : HBranchSaxParser(ctInterface), mFrames(1) {}

HBranchSaxParserToVariant::~HBranchSaxParserToVariant() = default;

bool HBranchSaxParserToVariant::onBranchStart(const char* name, const qzVariant::qzVariantMapImpl& attributes,
                                              const char* typeName, std::uint64_t) {
  qzVariant::qzVariantMapImpl& top = mFrames.back().map;
  // The underscore keys share this map with the branch's own fields; the markup reader looks up
  // all three by these exact names.
  top.insert({"_Name", qzVariant(std::string(name ? name : ""))});
  top.insert({"_Metadata", qzVariant(attributes)});
  top.insert({"_Type", qzVariant(std::string(typeName ? typeName : ""))});
  return true;
}

bool HBranchSaxParserToVariant::onNodeStart(const char* name, const char*, std::uint64_t) {
  mFrames.push_back(Frame{name ? name : "", {}});
  return true;
}

bool HBranchSaxParserToVariant::onNodeEnd(std::uint64_t) {
  // The bottom frame holds the result and is never popped.
  if (mFrames.size() < 2) return true;
  // Moved out before the pop destroys the frame; after it, back() is the parent that receives the
  // map.
  Frame done = std::move(mFrames.back());
  mFrames.pop_back();
  qzVariant value(std::move(done.map));
  mFrames.back().map.multiInsertAndDestroy(done.name, value, true);
  return true;
}

void HBranchSaxParserToVariant::onBranchEnd(std::uint64_t) {}

bool HBranchSaxParserToVariant::addLeaf(const char* name, qzVariant value) {
  mFrames.back().map.multiInsertAndDestroy(name ? name : "", value, false);
  return true;
}

bool HBranchSaxParserToVariant::onRealLeaf(const char* name, double value) { return addLeaf(name, qzVariant(value)); }

bool HBranchSaxParserToVariant::onTextLeaf(const char* name, const char* value) {
  return addLeaf(name, qzVariant(std::string(value ? value : "")));
}

bool HBranchSaxParserToVariant::onBoolLeaf(const char* name, bool value) { return addLeaf(name, qzVariant(value)); }

bool HBranchSaxParserToVariant::onMatrixLeaf(const char* name, const double* value16) {
  return addLeaf(name, qzVariant(value16, 16));
}

bool HBranchSaxParserToVariant::onObjectLeaf(const char* name, std::uint64_t objectId) {
  return addLeaf(name, qzVariant(objectId));
}

} // namespace qz
