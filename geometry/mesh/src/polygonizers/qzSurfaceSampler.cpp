/*
 * Keeps a counted reference to a mesh together with a point density for sampling its surface.
 * Every constructor takes one reference, assignment trades the old one for the new, and the
 * destructor gives the last one back. The density comes from a requested number of points divided
 * by the half area of the box around the mesh's vertices, which is recomputed on each call.
 */
#include <qzMeshLib/qzSurfaceSampler.h>

#include <qzSceneGraph/qzTriMesh.h>
#include <qzSceneGraph/qzVertexBuffer.h>

#include <utility>

namespace {

void take(const qz::qzTriMesh* mesh) {
  if (mesh) mesh->IncrementReferences();
}

void release(const qz::qzTriMesh* mesh) {
  if (mesh) mesh->DecrementReferences();
}

} // namespace

qzSurfaceSampler::qzSurfaceSampler(const qz::qzTriMesh* mesh) : mMesh(mesh) { take(mMesh); }

qzSurfaceSampler::qzSurfaceSampler(const qzSurfaceSampler& other)
    : qz::qzProgressMonitorable(other), mMesh(other.mMesh), mDensity(other.mDensity) {
  take(mMesh);
}

// A move copies: the source keeps its mesh and its own reference, so both destructors stay
// balanced.
qzSurfaceSampler::qzSurfaceSampler(qzSurfaceSampler&& other) noexcept
    : qz::qzProgressMonitorable(other), mMesh(other.mMesh), mDensity(other.mDensity) {
  take(mMesh);
}

qzSurfaceSampler& qzSurfaceSampler::operator=(const qzSurfaceSampler& other) {
  qz::qzProgressMonitorable::operator=(other);
  if (other.mMesh != mMesh) {
    // The new mesh is taken before the old one is released, so mMesh never names a mesh without a
    // reference.
    take(other.mMesh);
    release(std::exchange(mMesh, other.mMesh));
  }
  mDensity = other.mDensity;
  return *this;
}

qzSurfaceSampler& qzSurfaceSampler::operator=(qzSurfaceSampler&& other) noexcept {
  return *this = static_cast<const qzSurfaceSampler&>(other);
}

qzSurfaceSampler::~qzSurfaceSampler() { release(mMesh); }

void qzSurfaceSampler::setDensityOnMeshExtent(float points) { mDensity = points / computeMeshBBox().halfArea(); }

qzBBox qzSurfaceSampler::computeMeshBBox() const {
  qzBBox box;
  const qz::qzVertexBuffer* vertices = mMesh ? mMesh->getVertexBuffer().get() : nullptr;
  // Without a mesh, a vertex buffer or vertex data, the box stays as constructed.
  if (!vertices || !vertices->getDataByte()) return box;
  for (int v = 0; v < vertices->GetVertexQuantity(); ++v) box.selfExpand(vertices->Position3(v));
  return box;
}
