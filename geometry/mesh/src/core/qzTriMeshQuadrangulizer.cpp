/*
 * Construction, copying and moving of an object that works on a cross field and that field's mesh.
 * Copies and moves leave source and target on the same field; a move takes over just the corner
 * instances and their UVs.
 */
#include <qzMeshLib/qzTriMeshQuadrangulizer.h>

#include <qzMeshLib/qzCrossField.h>

#include <cassert>
#include <utility>

namespace {

// Lets the null check sit inside the initializer list. Callers must pass a real field, since
// NDEBUG builds drop the assert.
qzCrossField* given(qzCrossField* field) {
  assert(field && "a quadrangulizer needs a cross field");
  return field;
}

} // namespace

// Members initialise in declaration order, so mMesh must stay declared ahead of mMeshProperties,
// which is built from it.
qzTriMeshQuadrangulizer::qzTriMeshQuadrangulizer(qzCrossField* field)
    : mCrossField(given(field)), mMesh(field->getMesh()), mMeshProperties(mMesh) {}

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
  mCornerInstances = std::exchange(other.mCornerInstances, {});
  mInstanceUV = std::exchange(other.mInstanceUV, {});
  mQuadSize = other.mQuadSize;
  mNoUnknowns = other.mNoUnknowns;
  mMeshProperties = other.mMeshProperties;
  // This may drop the last share of the previous field, which mCrossField no longer points to by
  // now.
  mOwnedCrossField = other.mOwnedCrossField;
  return *this;
}

qzTriMeshQuadrangulizer::~qzTriMeshQuadrangulizer() = default;
