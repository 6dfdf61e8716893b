/*
 * Ties a mesh to a cross field and turns the pair into a quad geometry. The field is either lent
 * by the caller or computed here and held through a shared handle, while the rest of the code uses
 * one plain pointer for both cases. The quad size is set beforehand, absolutely or relative to the
 * mesh; compute then runs the stages, which share their results through the object's members.
 */
#include <qzMeshLib/qzTriMeshQuadrangulizer.h>

#include <qzMeshLib/qzCrossField.h>

#include <qzCommonAddOns/qzBBox.h>
#include <qzSceneGraph/qzTriMesh.h>
#include <qzSceneGraph/qzVertexBuffer.h>

#include <algorithm>
#include <cassert>
#include <cmath>
#include <utility>

namespace {

// Returns its argument so that the check can run inside the initializer list, before the field is
// asked for its mesh. The assert vanishes when NDEBUG is defined.
qzCrossField* given(qzCrossField* field) {
  assert(field && "a quadrangulizer needs a cross field");
  return field;
}

/// A new field on mesh, computed.
std::shared_ptr<qzCrossField> computedField(const qz::qzTriMesh* mesh) {
  assert(mesh && "a quadrangulizer needs a mesh");
  auto field = std::make_shared<qzCrossField>(mesh);
  field->compute();
  return field;
}

} // namespace

// The field is borrowed: mOwnedCrossField stays empty, so the caller must keep the field alive as
// long as this object uses it.
qzTriMeshQuadrangulizer::qzTriMeshQuadrangulizer(qzCrossField* field)
    : mCrossField(given(field)), mMesh(field->getMesh()), mMeshProperties(mMesh) {}

qzTriMeshQuadrangulizer::qzTriMeshQuadrangulizer(const qz::qzTriMesh* mesh)
    : mMesh(mesh), mMeshProperties(mesh), mOwnedCrossField(computedField(mesh)) {
  // Set in the body, once the owning handle exists to take the pointer from.
  mCrossField = mOwnedCrossField.get();
}

// Copies share an owned field through the handle, so the copied plain pointer stays valid even
// after the original is destroyed.
qzTriMeshQuadrangulizer::qzTriMeshQuadrangulizer(const qzTriMeshQuadrangulizer& other) = default;

// The pointers stay in other, so it keeps its share of a field this object
// made: the handle is copied, not moved.
qzTriMeshQuadrangulizer::qzTriMeshQuadrangulizer(qzTriMeshQuadrangulizer&& other) noexcept
    : mProgressNotifier(other.mProgressNotifier), mCrossField(other.mCrossField), mMesh(other.mMesh),
      mCornerInstances(std::exchange(other.mCornerInstances, {})),
      mInstanceUV(std::exchange(other.mInstanceUV, {})), mQuadSize(other.mQuadSize),
      mNoUnknowns(other.mNoUnknowns), mMeshProperties(other.mMeshProperties),
      mOwnedCrossField(other.mOwnedCrossField) {}

qzTriMeshQuadrangulizer& qzTriMeshQuadrangulizer::operator=(const qzTriMeshQuadrangulizer& other) = default;

qzTriMeshQuadrangulizer& qzTriMeshQuadrangulizer::operator=(qzTriMeshQuadrangulizer&& other) noexcept {
  if (this == &other) return *this;
  mProgressNotifier = other.mProgressNotifier;
  mCrossField = other.mCrossField;
  mMesh = other.mMesh;
  // The exchange leaves the source with empty results, while its mesh, field and settings remain.
  mCornerInstances = std::exchange(other.mCornerInstances, {});
  mInstanceUV = std::exchange(other.mInstanceUV, {});
  mQuadSize = other.mQuadSize;
  mNoUnknowns = other.mNoUnknowns;
  mMeshProperties = other.mMeshProperties;
  mOwnedCrossField = other.mOwnedCrossField;
  return *this;
}

qzTriMeshQuadrangulizer::~qzTriMeshQuadrangulizer() = default;

// A zero, negative, infinite or NaN size is ignored and the previous size stays in force.
void qzTriMeshQuadrangulizer::setQuadSizeAbsolute(float size) {
  if (std::isfinite(size) && size > 0.0f) mQuadSize = size;
}

// Scales the largest side of the mesh's bounding box: a factor of 0.02 on an extent of 50 gives a
// quad size of 1. An unusable product is dropped by setQuadSizeAbsolute.
void qzTriMeshQuadrangulizer::setQuadSizeWRTMeshExtent(float factor) {
  const qz::qzVertexBuffer& vertices = *mMesh->getVertexBuffer();
  qzBBox box;
  for (int v = 0; v < vertices.GetVertexQuantity(); ++v) box.selfExpand(vertices.Position3(v));
  qzBBox::tAxis axis;
  setQuadSizeAbsolute(factor * box.getMaxExtent(axis));
}

qz::qzGenericGeometry* qzTriMeshQuadrangulizer::compute() {
  // An index that names no vertex leaves the edge table unbuilt (the mesh
  // properties say so on standard output): there is nothing to cut.
  if (!mMeshProperties.edges().computed) {
    // Results of an earlier run are dropped too, so they can't be mistaken for results of this
    // one.
    mCornerInstances.clear();
    mInstanceUV.clear();
    mNoUnknowns = 0;
    return nullptr;
  }
  computeVertexInstances();
  computeParameterization();
  return extractQuads();
}
