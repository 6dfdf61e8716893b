#pragma once

// The readers of markup trees: an annotation given as a tree of named
// branches and leaves ("MARKUP_LEADER", "MARKUP_DIMENSION") read for the
// head symbol of a leader and the replacement value of a dimension.

#include <qzCoreTechno/HBranchSaxParser.h>

#include <cstdint>
#include <string>

namespace qzCt {

/// The lookups and readers over a tree reached through Nodes. Searches stop
/// kMaxDepth levels down, so a file that nests deeper (or lists a node under
/// itself) cannot exhaust the stack, and after kMaxNodes nodes, so a node
/// listed in several places cannot make a few nodes into billions of
/// visits. Stateless; any thread with its own Nodes.
class qzMarkupTree {
public:
  /// The branch walk's limits.
  static constexpr int kMaxDepth = qz::HBranchSaxParser::kMaxDepth;
  static constexpr int kMaxNodes = qz::HBranchSaxParser::kMaxNodes;

  /// What the readers need of a tree; ids are those of the tree's owner.
  class Nodes {
  public:
    virtual ~Nodes();
    virtual bool isBranch(std::uint64_t id) = 0;
    virtual bool isLeaf(std::uint64_t id) = 0;
    /// The node's name inside its parent branch; false when it has none.
    virtual bool fieldName(std::uint64_t id, std::string& name) = 0;
    virtual bool isOfType(std::uint64_t id, const char* typeName) = 0;
    virtual int childCount(std::uint64_t branch) = 0;
    /// 0 when the child cannot be had.
    virtual std::uint64_t child(std::uint64_t branch, int i) = 0;
    virtual bool integer(std::uint64_t leaf, int& value) = 0;
    virtual bool real(std::uint64_t leaf, double& value) = 0;
    virtual bool text(std::uint64_t leaf, std::string& value) = 0;
  };

  explicit qzMarkupTree(Nodes& nodes) : mNodes(nodes) {}

  /// False and symbol 0 unless the annotation is a "MARKUP_LEADER"; else
  /// true and the code of its head shape.
  bool leaderHeadSymbol(std::uint64_t annotation, std::int64_t& symbol);
  /// False unless the annotation is a "MARKUP_DIMENSION" with a replacement
  /// value (option 1, a number as "%lf"; option 2, a text without markup).
  bool dimensionFakeValue(std::uint64_t annotation, std::string& value);

  /// The system's head symbol of the kit's shape type and modifier (-1 for
  /// missing ones).
  static std::int64_t headSymbolCode(int shapeType, int shapeModifier);
  /// The text without anything in angle brackets (nested pairs whole); an
  /// unclosed "<" drops the rest, a lone ">" stays.
  static std::string removeMarkup(const std::string& text);

  // The lookups; 0 when nothing is found.
  std::uint64_t leaf(std::uint64_t branch, const char* name);
  std::uint64_t branchLeaf(std::uint64_t branch, const char* first, const char* second);
  std::uint64_t branchBranchLeaf(std::uint64_t branch, const char* first, const char* second, const char* third);
  /// The first branch named second under a branch named first, depth first
  /// from start (start included).
  std::uint64_t searchPair(std::uint64_t start, const char* first, const char* second);

private:
  bool named(std::uint64_t id, const char* name);
  std::uint64_t searchPairAt(std::uint64_t start, const char* first, const char* second, int depth, int& nodesLeft);
  Nodes& mNodes;
};

} // namespace qzCt
