#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace fbxsdk_impl {

/// The nodes of a COLLADA document and what each one holds: the nodes
/// nested in it and the nodes it instances by "#id" (instance_node). assimp
/// builds the node tree by following both recursively, so a node that
/// instances one of its ancestors would never end; this finds such a loop
/// before assimp runs. Only the tags are scanned (comments, CDATA and
/// processing instructions skipped): what it cannot make out it leaves to
/// assimp. Stateless; any thread.
class ColladaNodeGraph {
public:
  /// True when no node is reached again below itself; else false, with the
  /// node named.
  static bool isLoopFree(std::string_view document, std::string& problem);

private:
  struct Node {
    std::string id;
    std::vector<std::size_t> nested;
    std::vector<std::string> instanced;
  };

  void scan(std::string_view document);
  bool check(std::string& problem) const;

  std::vector<Node> mNodes;
  std::unordered_map<std::string, std::size_t> mById;
};

} // namespace fbxsdk_impl
