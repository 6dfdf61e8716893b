#pragma once

// Object streams of hierarchies too deep or too wide to build through the
// node's interface in reasonable time (attaching under a deep chain marks
// every ancestor): the records of a small saved hierarchy, repeated with
// keys of our own. Used by the scale tests and the scale benchmark.

#include "StreamTestSupport.h"

#include <qzSceneGraph/qzNode.h>

#include <cstdint>
#include <string>

namespace qztest {

/// The two records of a saved node with one child node, as templates.
class NodeRecords {
public:
  NodeRecords() {
    qz::qzPointer<qz::qzNode> parent = new qz::qzNode();
    qz::qzPointer<qz::qzNode> child = new qz::qzNode();
    parent->attachChild(child);
    qz::qzBaseStream stream;
    stream.InsertTopLevel(parent);
    const std::string saved = saveToString(stream);
    const std::string type = Bytes().str(qz::qzNode::TYPE.GetName()).data;
    const std::size_t first = saved.find(type);
    const std::size_t second = saved.find(type, first + 1);
    mMarker = saved.substr(0, first);
    mWithChild = saved.substr(first, second - first);
    mLeaf = saved.substr(second);
    mOwnKey = mWithChild.find(Bytes().key(parent.get()).data);
    mChildKey = mWithChild.rfind(Bytes().key(child.get()).data);
    mLeafKey = mLeaf.find(Bytes().key(child.get()).data);
  }

  /// A node record with key `key`: with one child `child`, or none for 0.
  void append(std::string& out, std::uint64_t key, std::uint64_t child, bool topLevel) const {
    if (topLevel) out += mMarker;
    const std::size_t at = out.size();
    if (child == 0) {
      out += mLeaf;
      put(out, at + mLeafKey, key);
    } else {
      out += mWithChild;
      put(out, at + mOwnKey, key);
      put(out, at + mChildKey, child);
    }
  }

  /// A chain of `depth` nodes, its root the one top-level object; with
  /// `loop` the last node names the root as its child.
  std::string chain(std::uint64_t depth, bool loop = false) const {
    std::string out;
    out.reserve(depth * mWithChild.size() + mMarker.size());
    for (std::uint64_t i = 1; i <= depth; ++i)
      append(out, key(i), i < depth ? key(i + 1) : loop ? key(1) : 0, i == 1);
    return out;
  }

  /// `count` top-level childless nodes.
  std::string topLevel(std::uint64_t count) const {
    std::string out;
    for (std::uint64_t i = 1; i <= count; ++i) append(out, key(i), 0, true);
    return out;
  }

private:
  static std::uint64_t key(std::uint64_t i) { return i * 16; }
  static void put(std::string& out, std::size_t at, std::uint64_t value) {
    std::memcpy(&out[at], &value, sizeof value);
  }

  std::string mMarker, mWithChild, mLeaf;
  std::size_t mOwnKey = 0, mChildKey = 0, mLeafKey = 0;
};

/// Levels below `root` through first children, root included.
inline std::uint64_t chainDepth(const qz::qzSpatial* root) {
  std::uint64_t depth = 0;
  for (const qz::qzSpatial* s = root; s;
       s = s->IsDerived(qz::qzNode::TYPE) ? static_cast<const qz::qzNode*>(s)->getChild(0) : nullptr)
    ++depth;
  return depth;
}

} // namespace qztest
