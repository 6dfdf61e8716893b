/*
 * Keeps a geometry alive by holding one reference on each of its vertex buffer, index buffer and
 * triangle hierarchy. Construction from a view and copying add references through acquire, while
 * moving hands them over uncounted. The destructor runs clear, which gives them back and leaves an
 * empty object with id 0xFFFFFFFF.
 */
#include <qzClashComputationLib/GeometryRef.h>
#include <qzClashComputationLib/SharedBVH.h>

#include <qzSceneGraph/qzIndexBuffer.h>
#include <qzSceneGraph/qzVertexBuffer.h>

#include <utility>

namespace clash {

GeometryRef::GeometryRef(const qzGeometryData& view)
    : mVertexBuffer(view.mVertexBuffer), mIndexBuffer(view.mIndexBuffer), mTriangleBVH(view.mTriangleBVH),
      mId(view.mId) {
  acquire();
}

GeometryRef::GeometryRef(const GeometryRef& other)
    : mVertexBuffer(other.mVertexBuffer), mIndexBuffer(other.mIndexBuffer), mTriangleBVH(other.mTriangleBVH),
      mId(other.mId) {
  acquire();
}

// The counts stay as they are: the source is left empty, so its destructor releases nothing.
GeometryRef::GeometryRef(GeometryRef&& other) noexcept
    : mVertexBuffer(std::exchange(other.mVertexBuffer, nullptr)),
      mIndexBuffer(std::exchange(other.mIndexBuffer, nullptr)),
      mTriangleBVH(std::exchange(other.mTriangleBVH, nullptr)), mId(std::exchange(other.mId, 0xFFFFFFFFu)) {}

GeometryRef& GeometryRef::operator=(const GeometryRef& other) {
  if (this == &other) return *this;
  // Taking the new references first keeps a geometry alive that both hold.
  GeometryRef copy(other);
  *this = std::move(copy);
  return *this;
}

GeometryRef& GeometryRef::operator=(GeometryRef&& other) noexcept {
  // Without this test, clear would drop the very references about to be taken over.
  if (this == &other) return *this;
  clear();
  mVertexBuffer = std::exchange(other.mVertexBuffer, nullptr);
  mIndexBuffer = std::exchange(other.mIndexBuffer, nullptr);
  mTriangleBVH = std::exchange(other.mTriangleBVH, nullptr);
  mId = std::exchange(other.mId, 0xFFFFFFFFu);
  return *this;
}

GeometryRef::~GeometryRef() { clear(); }

// Each pointer may be null: the fetcher's source geometries, for one, carry no hierarchy.
void GeometryRef::acquire() {
  if (mVertexBuffer != nullptr) mVertexBuffer->IncrementReferences();
  if (mIndexBuffer != nullptr) mIndexBuffer->IncrementReferences();
  if (mTriangleBVH != nullptr) ++mTriangleBVH->mRefCount;
}

void GeometryRef::clear() {
  if (mVertexBuffer != nullptr) std::exchange(mVertexBuffer, nullptr)->DecrementReferences();
  if (mIndexBuffer != nullptr) std::exchange(mIndexBuffer, nullptr)->DecrementReferences();
  if (mTriangleBVH != nullptr) {
    SharedBVH* bvh = std::exchange(mTriangleBVH, nullptr);
    // The last holder deletes the hierarchy, whose destructor releases the source vertex buffer.
    if (--bvh->mRefCount == 0) delete bvh;
  }
  mId = 0xFFFFFFFFu;
}

} // namespace clash
