/*
 * Takes batches from a blocking queue on its own thread, records for each mesh which buffers
 * lacked a CPU copy, loads those, and posts the batch back. Residency checks and loads go through
 * the scheduler's shared residency object.
 */
#include "qzAsynchronousMeshLoader.h"

#include <qzSceneGraph/qzIndexBuffer.h>
#include <qzSceneGraph/qzTriMesh.h>
#include <qzSceneGraph/qzVertexBuffer.h>

qzAsynchronousMeshLoader::qzAsynchronousMeshLoader(qzJobScheduler& scheduler) : mScheduler(scheduler) {}

qzAsynchronousMeshLoader::~qzAsynchronousMeshLoader() {
  stop();
  waitThread();
}

void qzAsynchronousMeshLoader::queueBatch(qzJobScheduler::tMeshBatch* batch) { mQueue.push(batch); }

void qzAsynchronousMeshLoader::stop() { mQueue.stop(); }

void qzAsynchronousMeshLoader::run() {
  qzJobScheduler::tMeshBatch* batch = nullptr;
  while (mQueue.take(batch)) loadBatch(*batch);
}

void qzAsynchronousMeshLoader::loadBatch(qzJobScheduler::tMeshBatch& batch) {
  using tBatch = qzJobScheduler::tMeshBatch;
  qzBufferResidency& residency = mScheduler.editResidency();
  for (tBatch::tEntry& entry : batch.mEntries) {
    qz::qzDynamicLoadingResource* vertices = entry.mMesh->getVertexBuffer().get();
    qz::qzDynamicLoadingResource* indices = entry.mMesh->getIndexBuffer().get();
    // Asked before any load, as the flags describe the state found. When two entries share a
    // missing buffer, the first load makes it resident, so only the first entry gets the flag.
    const bool verticesResident = residency.isResident(vertices);
    const bool indicesResident = residency.isResident(indices);
    entry.mResidency = (verticesResident ? 0u : tBatch::kVertexBufferNotResident) |
                       (indicesResident ? 0u : tBatch::kIndexBufferNotResident);
    // Only the loading is skipped; flags are still set and the batch is still posted.
    if (mScheduler.isCancelled()) continue;
    if (!verticesResident) residency.load(vertices);
    if (!indicesResident) residency.load(indices);
  }
  mScheduler.postBatchLoaded(&batch);
}
