#include <qzInverseKinematicsLib/qzMeshAndBVH.h>

#include "qzMeshTriangles.h"

#include <qzCommonAddOns/qzBVHTriangleContainer.h>
#include <qzCommonAddOns/qzGenericBVH.h>
#include <qzCommonAddOns/qzLinearGenericBVHBuilder.h>
#include <qzCommonAddOns/qzQBVH.h>

#include <qzSceneGraph/qzTriMesh.h>

#include <cassert>
#include <cmath>
#include <limits>
#include <utility>

namespace {

constexpr unsigned kCurveBitsPerAxis = 20;

/// Deletes both hierarchies and leaves their pointers null.
void release(qzGenericBVH*& bvh, qzQBVH*& qbvh) {
  delete bvh;
  bvh = nullptr;
  delete qbvh;
  qbvh = nullptr;
}

/// A triangle with a corner that is not finite (a broken file) is measured
/// as no triangle, but its box would make every box above it, the starting
/// bound of the minimum distance and the contact tolerance infinite, and
/// hide the rest of the mesh from the searches. It gets the empty box, as a
/// triangle whose indices name no vertex does.
void leaveOutNonFinite(const qzMeshTriangles& triangles, qzLinearGenericBVHBuilder& builder) {
  bool changed = false;
  Wm4::Triangle3<float> t;
  for (std::uint32_t i = 0; i < builder.noItems; ++i) {
    if (!triangles.get(i, t)) continue;
    bool finite = true;
    for (const Wm4::Vector3<float>& corner : t.V)
      finite = finite && std::isfinite(corner[0]) && std::isfinite(corner[1]) && std::isfinite(corner[2]);
    if (finite) continue;
    builder.itemBBoxes[i] = qzBBox();
    builder.itemCenters[i] = (builder.itemBBoxes[i].getMinPoint() + builder.itemBBoxes[i].getMaxPoint()) * 0.5f;
    changed = true;
  }
  if (!changed) return;
  builder.sceneBBox = qzBBox();
  for (const qzBBox& box : builder.itemBBoxes) builder.sceneBBox.selfUnion(box);
}

} // namespace

qzMeshAndBVH::qzMeshAndBVH() : mMesh(nullptr), mBVH(nullptr), mQBVH(nullptr) {}

qzMeshAndBVH::qzMeshAndBVH(const qz::qzTriMesh* mesh) : mMesh(mesh), mBVH(nullptr), mQBVH(nullptr) { updateBVH(); }

qzMeshAndBVH::~qzMeshAndBVH() {
  release(mBVH, mQBVH);
  mQBVHOnce.reset();
  // Emptied by hand, so that a second run of the destructor on this object
  // finds nothing left to free.
  std::vector<Wm4::Vector3<float>>().swap(mTriangleNormals);
}

qzMeshAndBVH::qzMeshAndBVH(qzMeshAndBVH&& other) noexcept
    : mMesh(std::exchange(other.mMesh, nullptr)), mBVH(std::exchange(other.mBVH, nullptr)),
      mQBVH(std::exchange(other.mQBVH, nullptr)), mTriangleNormals(std::move(other.mTriangleNormals)),
      mQBVHOnce(std::move(other.mQBVHOnce)) {
  other.mTriangleNormals.clear();
}

qzMeshAndBVH& qzMeshAndBVH::operator=(qzMeshAndBVH&& other) noexcept {
  if (this != &other) {
    release(mBVH, mQBVH);
    mMesh = std::exchange(other.mMesh, nullptr);
    mBVH = std::exchange(other.mBVH, nullptr);
    mQBVH = std::exchange(other.mQBVH, nullptr);
    mTriangleNormals = std::move(other.mTriangleNormals);
    other.mTriangleNormals.clear();
    mQBVHOnce = std::move(other.mQBVHOnce);
  }
  return *this;
}

const qzQBVH* qzMeshAndBVH::getQBVH() const {
  if (mBVH == nullptr) return nullptr;
  std::call_once(*mQBVHOnce, [this] {
    auto* qbvh = new qzQBVH;
    qbvh->buildFromBVH(qzQBVH::eTrianglesEquations, *mBVH, *mMesh);
    mQBVH = qbvh;
  });
  return mQBVH;
}

void qzMeshAndBVH::updateBVH() {
  assert(mMesh != nullptr);
  const int triangleCount = mMesh->GetTriangleQuantity();
  const qzMeshTriangles triangles(mMesh);
  mTriangleNormals.assign(std::size_t(triangleCount > 0 ? triangleCount : 0),
                          Wm4::Vector3<float>(std::numeric_limits<float>::quiet_NaN(),
                                              std::numeric_limits<float>::quiet_NaN(),
                                              std::numeric_limits<float>::quiet_NaN()));
  Wm4::Triangle3<float> t;
  for (std::size_t i = 0; i < mTriangleNormals.size(); ++i) {
    if (!triangles.get(std::uint32_t(i), t)) continue;
    const Wm4::Vector3<float> n = (t.V[1] - t.V[0]).Cross(t.V[2] - t.V[0]);
    // 1 / 0 makes the normal of a triangle without area NaN, as documented.
    mTriangleNormals[i] = n * (1.0f / n.Length());
  }

  release(mBVH, mQBVH);
  mQBVHOnce.reset();
  if (triangleCount <= 0) return;
  qzLinearGenericBVHBuilder builder;
  builder.setPrimitives(qzBVHTriangleContainer(mMesh));
  leaveOutNonFinite(triangles, builder);
  // No triangle with all its corners: nothing a search could measure.
  if (builder.sceneBBox.isEmpty()) return;
  auto* bvh = new qzGenericBVH;
  if (!builder.build(*bvh, nullptr, kCurveBitsPerAxis)) {
    delete bvh;
    return;
  }
  mBVH = bvh;
  mQBVHOnce = std::make_unique<std::once_flag>();
}
