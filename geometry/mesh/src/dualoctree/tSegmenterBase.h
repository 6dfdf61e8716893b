#pragma once

// What the two segmenters share: they walk only faces and edges of compact
// meta nodes, never refine a vertex, and hand each edge to the derived
// class's segment(axis, q0, q1, q2, q3) (bound at compile time).

#include "dualoctree/tDefaultProcessingFunctor.h"
#include "dualoctree/tMetaNodeWithNgbs.h"

#include <list>
#include <utility>

template <typename Derived>
class tSegmenterBase : public tDefaultProcessingFunctor<tMetaNodeWithNgbs::tCompactMetaNode> {
public:
  using tMeta = tMetaNodeWithNgbs::tCompactMetaNode;
  using tSegment = std::pair<tMetaNodeCommon::tVertexKey, tMetaNodeCommon::tVertexKey>;

  bool processVoxel(const tMeta&) override { return true; }
  bool processEdgeX(const tMeta& q0, const tMeta& q1, const tMeta& q2, const tMeta& q3) override {
    return derived().segment(0, q0, q1, q2, q3);
  }
  bool processEdgeY(const tMeta& q0, const tMeta& q1, const tMeta& q2, const tMeta& q3) override {
    return derived().segment(1, q0, q1, q2, q3);
  }
  bool processEdgeZ(const tMeta& q0, const tMeta& q1, const tMeta& q2, const tMeta& q3) override {
    return derived().segment(2, q0, q1, q2, q3);
  }
  bool processVertex(const tMeta&, const tMeta&, const tMeta&, const tMeta&, const tMeta&,
                     const tMeta&, const tMeta&, const tMeta&) override {
    return false;
  }

  std::list<tSegment> mSegments;

protected:
  ~tSegmenterBase() = default;

private:
  Derived& derived() { return static_cast<Derived&>(*this); }
};
