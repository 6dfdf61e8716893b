#pragma once

#include <qzCoreTechno/qzCoreTechnoExport.h>

#include <qzSystem/qzVariantMapImpl.h>

#include <cstdint>

namespace qzCt {
class qzCoreTechnoInterface;
}

namespace qz {

/// Walks one of the kit's branch trees (the typed node trees that describe
/// annotations) and raises an event per node and per leaf, depth first in
/// the kit's order. Leaves are told apart by their node type name
/// ("LEAFSTRING", "LEAFINTEGER", "LEAFDOUBLE", "LEAFBOOL", "LEAFCHAR",
/// "LEAFMATRIX", "GEOMETRY"); a leaf of another type is passed over.
///
/// Trees nest as deep as the file says: nodes below kMaxDepth levels are
/// skipped (with a DEBUG "cthbranch" line) and the walk goes on. A node may
/// also be listed in several places (or under itself), so that a few nodes
/// stand for a tree of billions of paths: one parser walks at most
/// kMaxNodes nodes over all its parseNode calls (the top-level nodes of one
/// branch share the budget), then skips the rest with a DEBUG "cthbranch"
/// line. Make one parser per branch.
///
/// The interface is borrowed and must outlive the parser; texts handed to
/// the events are the kit's buffers, valid during the call only. Used on
/// the thread of the load.
class QZCORETECHNO_EXPORT HBranchSaxParser {
public:
  static constexpr int kMaxDepth = 64;
  /// Far more than any annotation holds.
  static constexpr int kMaxNodes = 1 << 16;

  explicit HBranchSaxParser(qzCt::qzCoreTechnoInterface* ctInterface) : mInterface(ctInterface) {}
  virtual ~HBranchSaxParser();
  HBranchSaxParser(const HBranchSaxParser&) = delete;
  HBranchSaxParser& operator=(const HBranchSaxParser&) = delete;

  virtual bool onBranchStart(const char* name, const qzVariant::qzVariantMapImpl& attributes, const char* typeName,
                             std::uint64_t branchId) = 0;
  virtual bool onNodeStart(const char* name, const char* typeName, std::uint64_t nodeId) = 0;
  virtual bool onNodeEnd(std::uint64_t nodeId) = 0;
  virtual void onBranchEnd(std::uint64_t branchId) = 0;
  virtual bool onRealLeaf(const char* name, double value) = 0;
  virtual bool onTextLeaf(const char* name, const char* value) = 0;
  virtual bool onBoolLeaf(const char* name, bool value) = 0;
  virtual bool onMatrixLeaf(const char* name, const double* value16) = 0;
  virtual bool onObjectLeaf(const char* name, std::uint64_t objectId) = 0;

  /// The node and everything under it, within what is left of the
  /// parser's node budget; false when an event answered false.
  bool parseNode(std::uint64_t nodeId);

protected:
  qzCt::qzCoreTechnoInterface* mInterface;

private:
  bool parseNodeAt(std::uint64_t nodeId, int depth);
  bool parseLeaf(std::uint64_t nodeId);

  /// Nodes this parser may still walk; -1 once the end was logged.
  int mNodesLeft = kMaxNodes;
};

} // namespace qz
