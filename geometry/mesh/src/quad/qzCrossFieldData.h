#pragma once

// The working data of one cross-field computation, shared by the field's
// steps (qzCrossField.cpp) and its cut graph (qzCrossFieldCutGraph.cpp).

#include <qzMeshLib/qzCrossField.h>
#include <qzMeshLib/qzMeshProperties.h>

#include <qzSceneGraph/qzPointer.h>
#include <qzSceneGraph/qzTriMesh.h>

#include <cstdint>
#include <vector>

namespace qz::meshlib::crossfield {

inline constexpr float kPi = 3.1415927f;
inline constexpr float kTwoPi = 6.2831855f;
inline constexpr float kHalfPi = kPi * 0.5f;
/// pi * pi * 0.5 in single precision (0x409DE9E7); the double value would
/// round one unit lower.
inline constexpr float kHalfPiSquared = kPi * kPi * 0.5f;
/// The variable of an edge with fewer than two triangles.
inline constexpr std::uint32_t kNoVariable = 0x7FFFFFFFu;

struct tEdgeData {
  /// The rotation from the first triangle's reference direction to the
  /// second's about the edge, in [-pi, pi]; 0 on an edge without two
  /// triangles.
  float mTransport = 0.0f;
  /// n + the edge's position among the edges with two triangles, or
  /// kNoVariable.
  std::uint32_t mVariable : 31 = kNoVariable;
  /// The edge fixed its triangles' angles to a curvature direction.
  std::uint32_t mFeature : 1 = 0;
};

} // namespace qz::meshlib::crossfield

struct qzCrossField::tFieldMeshData {
  /// The properties hold a reference on their mesh, and the field's mesh is
  /// borrowed: they are built on a mesh of our own over the same buffers, so
  /// that releasing them never deletes the caller's mesh.
  explicit tFieldMeshData(const qz::qzTriMesh& mesh);

  qz::qzPointer<qz::qzTriMesh> mView;
  qzMeshProperties mProperties;
  std::uint32_t mEdgeCount = 0;
  std::uint32_t mInteriorEdgeCount = 0;
  std::vector<qz::meshlib::crossfield::tEdgeData> mEdgeData;
  /// Per triangle: the lowest triangle of a connected part without any
  /// constrained triangle, held at angle 0 by both solves.
  std::vector<bool> mSeed;

  /// The edge table and the unit triangle normals of mProperties.
  const qzMeshProperties::tEdgeProperty* mEdges = nullptr;
  const std::vector<Wm4::Vector3<float>>* mNormals = nullptr;

  using tEdge = qzMeshProperties::tEdgeProperty::tEdge;
  const tEdge& edge(std::uint32_t e) const { return mEdges->records[e]; }
  bool interior(std::uint32_t e) const {
    return mEdgeData[e].mVariable != qz::meshlib::crossfield::kNoVariable;
  }
  /// The triangle across interior edge e from t, or kNoTriangle when e has
  /// no second triangle or t is neither of its two.
  std::uint32_t across(std::uint32_t e, std::uint32_t t) const;
};
