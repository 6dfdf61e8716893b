/*
 * Keeps a pin count per buffer and a mark for buffers loaded while pinned, all under one mutex.
 * Pinning comes before loading, and the last unpin uses the mark to decide whether the CPU copy
 * goes. Public methods take the lock; the two Locked helpers expect it to be held already.
 */
#include "qzBufferResidency.h"

#include <qzSceneGraph/qzBaseGeometry.h>
#include <qzSceneGraph/qzIndexBuffer.h>
#include <qzSceneGraph/qzRendererInterface.h>
#include <qzSceneGraph/qzVertexBuffer.h>

#include <qzSystem/qzMutexLocker.h>

namespace {

qz::qzDynamicLoadingResource* vertexResource(const qz::qzBaseGeometry& geometry) {
  return geometry.getVertexBuffer().get();
}

qz::qzDynamicLoadingResource* indexResource(const qz::qzBaseGeometry& geometry) {
  return geometry.getIndexBuffer().get();
}

} // namespace

// The sum is formed in 64 bits, so large meshes do not wrap. With neither buffer resident, 1000
// vertices of 32 bytes and 3000 indices give 32000 + 12000 = 44000.
std::uint64_t qzBufferResidency::loadEstimate(const qz::qzBaseGeometry& geometry) {
  qz::qzMutexLocker locker(mMutex);
  std::uint64_t bytes = 0;
  if (const qz::qzVertexBuffer* vertices = geometry.getVertexBuffer().get(); vertices && !vertices->isCPUResident())
    bytes += std::uint64_t(std::uint32_t(vertices->GetVertexQuantity())) *
             std::uint32_t(vertices->GetVertexSizeByte());
  if (const qz::qzIndexBuffer* indices = geometry.getIndexBuffer().get(); indices && !indices->isCPUResident())
    bytes += 4 * std::uint64_t(std::uint32_t(indices->GetIndexQuantity()));
  return bytes;
}

void qzBufferResidency::pin(const qz::qzBaseGeometry& geometry) {
  qz::qzMutexLocker locker(mMutex);
  pinLocked(vertexResource(geometry));
  pinLocked(indexResource(geometry));
}

void qzBufferResidency::unpin(const qz::qzBaseGeometry& geometry) {
  qz::qzMutexLocker locker(mMutex);
  unpinLocked(vertexResource(geometry));
  unpinLocked(indexResource(geometry));
}

bool qzBufferResidency::isResident(qz::qzDynamicLoadingResource* buffer) {
  qz::qzMutexLocker locker(mMutex);
  return !buffer || buffer->isCPUResident();
}

void qzBufferResidency::load(qz::qzDynamicLoadingResource* buffer) {
  qz::qzMutexLocker locker(mMutex);
  // Checked again under this lock, since another thread may have loaded the buffer after the
  // caller asked. A buffer that was resident beforehand stays unmarked and so survives its last
  // unpin.
  if (!buffer || buffer->isCPUResident()) return;
  qz::qzRendererInterface::LoadCPUData(buffer);
  const auto found = mPinned.find(buffer);
  if (found != mPinned.end()) found->second.mLoadedByPass = true;
}

void qzBufferResidency::freeUnpinned(qz::qzDynamicLoadingResource* buffer, bool force) {
  qz::qzMutexLocker locker(mMutex);
  if (buffer && !mPinned.count(buffer)) qz::qzRendererInterface::DeleteCPUData(buffer, force);
}

std::size_t qzBufferResidency::pinnedCount() {
  qz::qzMutexLocker locker(mMutex);
  // Counts distinct buffers, not pins: one buffer pinned three times counts once.
  return mPinned.size();
}

void qzBufferResidency::pinLocked(qz::qzDynamicLoadingResource* buffer) {
  if (buffer) ++mPinned[buffer].mPins;
}

void qzBufferResidency::unpinLocked(qz::qzDynamicLoadingResource* buffer) {
  const auto found = buffer ? mPinned.find(buffer) : mPinned.end();
  // A null buffer or one without pins is ignored, so the count cannot drop below zero.
  if (found == mPinned.end()) return;
  if (--found->second.mPins != 0) return;
  // Copied out first, because the erase invalidates the iterator.
  const bool loaded = found->second.mLoadedByPass;
  mPinned.erase(found);
  if (loaded) qz::qzRendererInterface::DeleteCPUData(buffer, false);
}
