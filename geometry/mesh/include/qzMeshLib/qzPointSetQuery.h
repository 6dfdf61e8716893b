#pragma once

#include <qzMeshLib/qzMeshLibExport.h>
#include <qzMeshLib/qzPointSetProcessing.h>

#include <qzSceneGraph/qzPointer.h>

#include <Wm4/Vector3.h>

#include <memory>

/// The searchable oriented point set of a vertex buffer: positions moved
/// into [-1, 1]^3 and sorted along a Morton curve (whole vertex records, so
/// normals stay with their positions), a neighbour table, a support radius
/// per point in the point-size channel, and a hierarchy whose node boxes hold
/// every point's support ball. computePointRadii brings it there, rewriting
/// the buffer in place; a buffer without a point-size channel is replaced by
/// a new one with positions, normals and sizes only.
///
/// Ownership: holds a reference on its vertex buffer. A query made from the
/// buffer alone makes its own hierarchy and table when it first needs them
/// (copies share them); one made with a hierarchy and a table borrows them,
/// the caller keeping them alive. A buffer without three position channels,
/// or whose vertex size is not a whole number of floats, counts as no point.
///
/// Threads: computePointRadii writes the buffer and must run alone; the
/// const queries may run concurrently once it has run. The buffer must not
/// be changed by others afterwards.
class qzPointSetQuery {
public:
  QZMESHLIB_EXPORT explicit qzPointSetQuery(qz::qzVertexBuffer* vertices);
  QZMESHLIB_EXPORT qzPointSetQuery(qz::qzVertexBuffer* vertices, qzPointSetProcessing::qzMiniBVH* bvh,
                                   qzPointSetProcessing::KNN* knn);
  /// Copies share the buffer (one more reference), the hierarchy and the
  /// table. A move copies too, so the source stays usable.
  QZMESHLIB_EXPORT qzPointSetQuery(const qzPointSetQuery& other);
  QZMESHLIB_EXPORT qzPointSetQuery& operator=(const qzPointSetQuery& other);
  QZMESHLIB_EXPORT ~qzPointSetQuery();

  /// Normalises and sorts the points when that is still to be done, adds
  /// the point-size channel when missing, then computes the support radii
  /// (factor 4) and the node boxes. A second call recomputes radii and boxes
  /// only.
  QZMESHLIB_EXPORT void computePointRadii();

  const qz::qzVertexBuffer* getVertices() const { return mVertices.get(); }
  /// The index of the vertex nearest to x other than `excluded`
  /// (0xFFFFFFFF excludes nothing); 0 before computePointRadii or without
  /// points.
  QZMESHLIB_EXPORT unsigned getNearestVertex(const Wm4::Vector3<float>& x, unsigned excluded) const;
  /// The number of vertices strictly inside the sphere.
  QZMESHLIB_EXPORT unsigned getNoPointsInSphere(const Wm4::Vector3<float>& center, float radius) const;
  float getDensityToRadiusRatio() const { return mDensityToRadiusRatio; }
  /// The hierarchy over the buffer's points (sorted index = vertex index);
  /// null before computePointRadii for a query made from a buffer alone.
  const qzPointSetProcessing::qzMiniBVH* getMiniBVH() const { return mBVH; }

private:
  void computeAccelerationStructure();

  qz::qzPointer<qz::qzVertexBuffer> mVertices;
  qzPointSetProcessing::qzMiniBVH* mBVH = nullptr;
  qzPointSetProcessing::KNN* mKNN = nullptr;
  // What a query made from a buffer alone built for itself.
  std::shared_ptr<qzPointSetProcessing::qzMiniBVH> mOwnBVH;
  std::shared_ptr<qzPointSetProcessing::KNN> mOwnKNN;
  float mCenter[3] = {0.0f, 0.0f, 0.0f};
  float mScale = 1.0f;
  float mDensityToRadiusRatio = 4.0f;
  bool mNeedsUpdate = true;
};
