#include <qzMeshLib/qzCrossField.h>

#include <qzSceneGraph/qzIndexBuffer.h>
#include <qzSceneGraph/qzTriMesh.h>
#include <qzSceneGraph/qzVertexBuffer.h>

#include <algorithm>
#include <utility>

qzCrossField::qzCrossField(const qz::qzTriMesh* mesh) : mMesh(mesh) {
  if (!mMesh) return;
  const qz::qzVertexBuffer* vertices = mMesh->getVertexBuffer().get();
  const qz::qzIndexBuffer* indices = mMesh->getIndexBuffer().get();
  if (!vertices || !indices) return;
  mNoVertices = std::uint32_t(std::max(vertices->GetVertexQuantity(), 0));
  mNoTriangles = std::uint32_t(std::max(indices->GetIndexQuantity(), 0) / 3);
  mTriangleBasis.resize(mNoTriangles, Wm4::Vector3<float>(0.0f, 0.0f, 0.0f));
  mTriangleAngles.assign(mNoTriangles, 0.0f);
}

qzCrossField::qzCrossField(const qzCrossField& other) = default;

qzCrossField::qzCrossField(qzCrossField&& other) noexcept
    : qz::qzProgressMonitorable(other), mWorkingData(other.mWorkingData), mNoVertices(other.mNoVertices),
      mNoTriangles(other.mNoTriangles), mCurvatureThreshold(other.mCurvatureThreshold),
      mAnisotropyThreshold(other.mAnisotropyThreshold), mMesh(other.mMesh),
      mTriangleBasis(std::exchange(other.mTriangleBasis, {})),
      mTriangleAngles(std::exchange(other.mTriangleAngles, {})),
      mSingularVertices(std::exchange(other.mSingularVertices, {})),
      mEdgeJumps(std::exchange(other.mEdgeJumps, {})), mCutGraph(std::exchange(other.mCutGraph, {})) {}

qzCrossField& qzCrossField::operator=(const qzCrossField& other) = default;

qzCrossField& qzCrossField::operator=(qzCrossField&& other) noexcept {
  if (this == &other) return *this;
  qz::qzProgressMonitorable::operator=(other);
  mWorkingData = other.mWorkingData;
  mNoVertices = other.mNoVertices;
  mNoTriangles = other.mNoTriangles;
  mCurvatureThreshold = other.mCurvatureThreshold;
  mAnisotropyThreshold = other.mAnisotropyThreshold;
  mMesh = other.mMesh;
  mTriangleBasis = std::exchange(other.mTriangleBasis, {});
  mTriangleAngles = std::exchange(other.mTriangleAngles, {});
  mSingularVertices = std::exchange(other.mSingularVertices, {});
  mEdgeJumps = std::exchange(other.mEdgeJumps, {});
  mCutGraph = std::exchange(other.mCutGraph, {});
  return *this;
}

qzCrossField::~qzCrossField() = default;

void qzCrossField::setCurvatureConstraintThresholds(float curvature, float anisotropy) {
  mCurvatureThreshold = curvature;
  mAnisotropyThreshold = anisotropy;
}
