/*
 * Finds named nodes in an annotation tree and turns them into a leader's head symbol or a
 * dimension's replacement text. The two readers first check the annotation's type, then follow
 * fixed name paths with leaf, branchLeaf and branchBranchLeaf, which look at exactly one level per
 * name. Where the depth is not known, searchPair walks down recursively under a depth limit and a
 * node budget. All access goes through mNodes, and id 0 means "nothing" throughout, so each child
 * is tested for 0 before use.
 */
#include "qzMarkupTree.h"

#include <cstdio>
#include <cstring>

namespace qzCt {

qzMarkupTree::Nodes::~Nodes() = default;

bool qzMarkupTree::named(std::uint64_t id, const char* name) {
  std::string field;
  return mNodes.fieldName(id, field) && field == name;
}

std::uint64_t qzMarkupTree::leaf(std::uint64_t branch, const char* name) {
  const int count = mNodes.childCount(branch);
  for (int i = 0; i < count; ++i) {
    const std::uint64_t node = mNodes.child(branch, i);
    if (node != 0 && mNodes.isLeaf(node) && named(node, name)) return node;
  }
  return 0;
}

// The first branch with the right name does not settle the matter: if it lacks the leaf, later
// siblings of the same name are tried too.
std::uint64_t qzMarkupTree::branchLeaf(std::uint64_t branch, const char* first, const char* second) {
  const int count = mNodes.childCount(branch);
  for (int i = 0; i < count; ++i) {
    const std::uint64_t node = mNodes.child(branch, i);
    if (node == 0 || !mNodes.isBranch(node) || !named(node, first)) continue;
    if (const std::uint64_t found = leaf(node, second)) return found;
  }
  return 0;
}

std::uint64_t qzMarkupTree::branchBranchLeaf(std::uint64_t branch, const char* first, const char* second,
                                             const char* third) {
  const int count = mNodes.childCount(branch);
  for (int i = 0; i < count; ++i) {
    const std::uint64_t node = mNodes.child(branch, i);
    if (node == 0 || !mNodes.isBranch(node) || !named(node, first)) continue;
    if (const std::uint64_t found = branchLeaf(node, second, third)) return found;
  }
  return 0;
}

std::uint64_t qzMarkupTree::searchPair(std::uint64_t start, const char* first, const char* second) {
  int nodesLeft = kMaxNodes;
  return searchPairAt(start, first, second, 0, nodesLeft);
}

// A node named first is judged by its direct children alone and not searched deeper, though the
// caller goes on with its siblings. The budget is a reference, so all recursive calls draw on one
// count.
std::uint64_t qzMarkupTree::searchPairAt(std::uint64_t start, const char* first, const char* second, int depth,
                                         int& nodesLeft) {
  if (depth >= kMaxDepth || nodesLeft <= 0) return 0;
  --nodesLeft;
  const int count = mNodes.childCount(start);
  if (named(start, first)) {
    for (int i = 0; i < count; ++i) {
      const std::uint64_t node = mNodes.child(start, i);
      if (node != 0 && mNodes.isBranch(node) && named(node, second)) return node;
    }
    return 0;
  }
  for (int i = 0; i < count; ++i) {
    const std::uint64_t node = mNodes.child(start, i);
    if (node == 0 || !mNodes.isBranch(node)) continue;
    if (const std::uint64_t found = searchPairAt(node, first, second, depth + 1, nodesLeft)) return found;
    if (nodesLeft <= 0) return 0;
  }
  return 0;
}

// Modifier 1 has a code of its own just for shapes 0 and 1. For example, (1, 2) gives 20, while
// (2, 1) falls back to 24 and (0, -1) to 15.
std::int64_t qzMarkupTree::headSymbolCode(int shapeType, int shapeModifier) {
  switch (shapeType) {
  case 0: return shapeModifier == 1 ? 16 : shapeModifier == 2 ? 17 : 15;
  case 1: return shapeModifier == 1 ? 19 : shapeModifier == 2 ? 20 : 18;
  case 2: return shapeModifier == 2 ? 25 : 24;
  case 3: return shapeModifier == 2 ? 23 : 22;
  case 4: return 14;
  case 5:
  case 6: return 30;
  case 10: return 2;
  case 11: return 1;
  case 12: return 31;
  default: return 0;
  }
}

// Depth counts open brackets: "A<b<c>>D" rises to 2, returns to 0 and gives "AD".
std::string qzMarkupTree::removeMarkup(const std::string& text) {
  std::string out;
  int depth = 0;
  for (char c : text) {
    if (depth == 0 && c != '<') {
      out += c;
      continue;
    }
    if (c == '<') ++depth;
    else if (c == '>') --depth;
  }
  return out;
}

bool qzMarkupTree::leaderHeadSymbol(std::uint64_t annotation, std::int64_t& symbol) {
  symbol = 0;
  if (!mNodes.isOfType(annotation, "MARKUP_LEADER")) return false;
  int type = -1, modifier = -1;
  const std::uint64_t typeLeaf = branchLeaf(annotation, "HeadSymbol", "ShapeType");
  // The reset matters because a failed read may have altered type. With -1 the symbol becomes 0,
  // yet the result is still true.
  if (!typeLeaf || !mNodes.integer(typeLeaf, type)) type = -1;
  const std::uint64_t modifierLeaf = branchLeaf(annotation, "HeadSymbol", "ShapeModifier");
  if (!modifierLeaf || !mNodes.integer(modifierLeaf, modifier)) modifier = -1;
  symbol = headSymbolCode(type, modifier);
  return true;
}

bool qzMarkupTree::dimensionFakeValue(std::uint64_t annotation, std::string& value) {
  if (!mNodes.isOfType(annotation, "MARKUP_DIMENSION")) return false;
  const std::uint64_t mainValue = searchPair(annotation, "DimensionProperties", "MainValue");
  if (!mainValue) return false;
  const std::uint64_t optionLeaf = leaf(mainValue, "FakeOption");
  int option = 0;
  if (!optionLeaf || !mNodes.integer(optionLeaf, option)) return false;
  if (option == 1) {
    const std::uint64_t realLeaf = leaf(mainValue, "FakeValue");
    double number = 0;
    if (!realLeaf || !mNodes.real(realLeaf, number)) return false;
    // Six decimals are printed, so 12.5 becomes "12.500000". Even the largest double needs about
    // 317 characters and fits.
    char buffer[512];
    std::snprintf(buffer, sizeof buffer, "%lf", number);
    value = buffer;
    return true;
  }
  if (option == 2) {
    const std::uint64_t textLeaf = branchBranchLeaf(mainValue, "FakeValueString", "String", "Text");
    std::string raw;
    // Unlike option 1, a missing or unreadable text is no failure here: the value becomes empty
    // and the result is true.
    if (textLeaf && !mNodes.text(textLeaf, raw)) raw.clear();
    value = removeMarkup(raw);
    return true;
  }
  return false;
}

} // namespace qzCt
