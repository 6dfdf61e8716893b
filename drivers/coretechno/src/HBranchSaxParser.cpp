/*
 * Walks a kit annotation tree depth first and turns it into calls on a derived class: a branch
 * gives a start, its children in order and an end, a leaf one call with its field name and value.
 * A callback that answers false ends the whole walk, and branches still open then get no end call.
 * Nodes beyond the count or depth limit are passed over with true, so what was read before them is
 * kept.
 */
#include <qzCoreTechno/HBranchSaxParser.h>
#include <qzCoreTechno/qzCoreTechnoInterface.h>

#include <qzSystem/qzLogObject.h>

#include <string>

namespace qz {

HBranchSaxParser::~HBranchSaxParser() = default;

bool HBranchSaxParser::parseNode(std::uint64_t nodeId) { return parseNodeAt(nodeId, 0); }

bool HBranchSaxParser::parseLeaf(std::uint64_t nodeId) {
  qzCt::qzCoreTechnoInterface& kit = *mInterface;
  // Copied at once: the next query may reuse the kit's text buffer.
  const char* fieldName = kit.askNodeFieldName(nodeId);
  const std::string nameText = fieldName ? fieldName : "";
  const char* name = nameText.c_str();
  if (kit.isNodeOfType(nodeId, "LEAFSTRING")) {
    const char* text = kit.askLeafString(nodeId);
    return onTextLeaf(name, text ? text : "");
  }
  if (kit.isNodeOfType(nodeId, "LEAFINTEGER")) return onRealLeaf(name, double(kit.askLeafInteger(nodeId)));
  if (kit.isNodeOfType(nodeId, "LEAFDOUBLE")) return onRealLeaf(name, kit.askLeafDouble(nodeId));
  if (kit.isNodeOfType(nodeId, "LEAFBOOL")) return onBoolLeaf(name, kit.askLeafBool(nodeId));
  // Goes through signed char so that the number is the same whether plain char is signed or not:
  // byte 0xFF gives -1.
  if (kit.isNodeOfType(nodeId, "LEAFCHAR"))
    return onRealLeaf(name, double(static_cast<signed char>(kit.askLeafChar(nodeId))));
  if (kit.isNodeOfType(nodeId, "LEAFMATRIX")) {
    const double* matrix = kit.askLeafMatrix(nodeId);
    return matrix ? onMatrixLeaf(name, matrix) : true;
  }
  if (kit.isNodeOfType(nodeId, "GEOMETRY")) return onObjectLeaf(name, kit.askLeafGeometry(nodeId));
  return true;
}

bool HBranchSaxParser::parseNodeAt(std::uint64_t nodeId, int depth) {
  qzCt::qzCoreTechnoInterface& kit = *mInterface;
  if (mNodesLeft <= 0) {
    if (mNodesLeft == 0)
      qzLogObject(DEBUG, "cthbranch", qzLog::editPtr())
          << "Branch walk stops at node " << nodeId << ": more than " << kMaxNodes << " nodes, the rest is skipped";
    // -1 marks the message as logged and ends the child loops of all open branches, which still
    // get their onNodeEnd.
    mNodesLeft = -1;
    return true;
  }
  --mNodesLeft;
  if (depth >= kMaxDepth) {
    qzLogObject(DEBUG, "cthbranch", qzLog::editPtr())
        << "Branch node " << nodeId << " is nested deeper than " << kMaxDepth << " levels and is skipped";
    return true;
  }
  if (kit.isLeaf(nodeId)) return parseLeaf(nodeId);
  if (!kit.isAnnotationBranch(nodeId)) return true;
  const int count = kit.askBranchNodeCount(nodeId);
  const char* name = kit.askNodeFieldName(nodeId);
  // Copied before askNodeTypeName, which may overwrite the same buffer.
  const std::string nameText = name ? name : "";
  const char* typeName = kit.askNodeTypeName(nodeId);
  const std::string typeText = typeName ? typeName : "";
  if (!onNodeStart(nameText.c_str(), typeText.c_str(), nodeId)) return false;
  for (int i = 0; i < count && mNodesLeft >= 0; ++i) {
    std::uint64_t child = 0;
    if (kit.askBranchNode(nodeId, i, child) && !parseNodeAt(child, depth + 1)) return false;
  }
  return onNodeEnd(nodeId);
}

} // namespace qz
