#pragma once

// A node of the adaptive dual octree: one word holding a pointer with a tag
// in bit 0. Tag clear and non-null: an inner node addressing an array of
// eight children (child i takes the upper half on x, y, z where bits 0, 1, 2
// of i are set). Tag set: a leaf addressing its own record (or null). The
// word 0: an empty node, as every node is when made.
// A node owns its leaf record; the children arrays of a tree are released
// by the octree, never by a node. Plain data, one thread at a time.

#include <qzMeshLib/qzMeshLibExport.h>

#include <Wm4/Vector3.h>

#include <cstdint>

class QZMESHLIB_EXPORT qzDualOctreeNode {
public:
  /// A position in the octree's normalised frame [-1, 1]^3 and the
  /// normalised potential there. In the vertex table bit 0 of z's bit
  /// pattern marks a position placed by error minimisation.
  struct tLeafInternalData {
    float x, y, z;
    float value;
  };

  qzDualOctreeNode() = default;
  ~qzDualOctreeNode() {
    if (isLeaf()) delete leafRecord();
  }
  /// One owner per leaf record: a node is never copied into a new one.
  qzDualOctreeNode(const qzDualOctreeNode&) = delete;
  /// Copies the word; nothing is duplicated.
  qzDualOctreeNode& operator=(const qzDualOctreeNode& other) {
    mWord = other.mWord;
    return *this;
  }

  bool isLeaf() const { return (mWord & 1u) != 0; }
  bool isNode() const { return (mWord & 1u) == 0; }
  void setLeaf() { mWord |= 1u; }
  void setNode() { mWord &= ~std::uintptr_t(1); }
  void setChildNodes(qzDualOctreeNode* children) {
    mWord = reinterpret_cast<std::uintptr_t>(children);
  }
  /// Child i (0 to 7) of an inner node.
  qzDualOctreeNode& getChildNode(unsigned i) {
    return reinterpret_cast<qzDualOctreeNode*>(mWord)[i];
  }
  const qzDualOctreeNode& getChildNode(unsigned i) const {
    return reinterpret_cast<const qzDualOctreeNode*>(mWord)[i];
  }
  const tLeafInternalData* getLeafData() const { return leafRecord(); }
  const Wm4::Vector3<float>& getLeafCentroid() const {
    return *reinterpret_cast<const Wm4::Vector3<float>*>(leafRecord());
  }
  float getLeafValue() const { return leafRecord()->value; }
  /// Frees the current record of a leaf, then makes the node a leaf with a
  /// new record {centroid, value}.
  void setLeafCentroid(const Wm4::Vector3<float>& centroid, float value);

private:
  tLeafInternalData* leafRecord() const {
    return reinterpret_cast<tLeafInternalData*>(mWord & ~std::uintptr_t(1));
  }

  std::uintptr_t mWord = 0;
};

static_assert(sizeof(qzDualOctreeNode) == sizeof(void*), "a node is one word");
