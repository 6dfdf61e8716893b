#pragma once

// What the dual-grid walk asks at every voxel, face, edge and vertex: each
// operation does its work and answers true when the element must be refined
// further. Faces take (lower, upper) on their axis, edges four cells in edge
// order, the vertex eight in octant order. Functors are made and destroyed
// as their concrete (final) types on the stack of the code that runs a
// walk, which calls them without virtual dispatch.

template <typename tMeta> class tDefaultProcessingFunctor {
public:
  virtual bool processVoxel(const tMeta& cell) = 0;
  virtual bool processFaceX(const tMeta& lower, const tMeta& upper) = 0;
  virtual bool processFaceY(const tMeta& lower, const tMeta& upper) = 0;
  virtual bool processFaceZ(const tMeta& lower, const tMeta& upper) = 0;
  virtual bool processEdgeX(const tMeta& q0, const tMeta& q1, const tMeta& q2, const tMeta& q3) = 0;
  virtual bool processEdgeY(const tMeta& q0, const tMeta& q1, const tMeta& q2, const tMeta& q3) = 0;
  virtual bool processEdgeZ(const tMeta& q0, const tMeta& q1, const tMeta& q2, const tMeta& q3) = 0;
  virtual bool processVertex(const tMeta& m0, const tMeta& m1, const tMeta& m2, const tMeta& m3,
                             const tMeta& m4, const tMeta& m5, const tMeta& m6,
                             const tMeta& m7) = 0;

protected:
  ~tDefaultProcessingFunctor() = default;
};
