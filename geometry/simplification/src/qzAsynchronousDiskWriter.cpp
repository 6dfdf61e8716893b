/*
 * Runs a thread that takes items from a blocking queue one at a time and writes each to disk:
 * either a job's cost logs, put one after another on the shared dump stream, or a scene sub-tree
 * saved as a batch file. Both paths end with a post to the scheduler, on failure and cancellation
 * too, and nothing of the item is touched after it. Failures gather in an atomic bit set. Saving
 * changes the scene graph for a while, so it holds the scheduler's scene mutex until the graph is
 * restored.
 */
#include "qzAsynchronousDiskWriter.h"

#include "qzSceneGraphParser.h"
#include "qzSceneWalks.h"
#include "tDumpedCostList.h"

#include <qzSceneGraph/qzBaseGeometry.h>
#include <qzSceneGraph/qzIndexBuffer.h>
#include <qzSceneGraph/qzIoManager.h>
#include <qzSceneGraph/qzMeshManager.h>
#include <qzSceneGraph/qzNode.h>
#include <qzSceneGraph/qzVertexBuffer.h>

#include <qzSystem/qzLogObject.h>
#include <qzSystem/qzMutexLocker.h>
#include <qzSystem/qzStringUtils.h>
#include <qzSystem/qzVariantMapImpl.h>

#include <cstring>
#include <fstream>
#include <iostream>

using namespace MultiPassSimplification;

qzAsynchronousDiskWriter::qzAsynchronousDiskWriter(qzJobScheduler& scheduler) : mScheduler(scheduler) {}

// The stop must come first: without it the thread would stay blocked in take on an empty queue and
// the wait would not end.
qzAsynchronousDiskWriter::~qzAsynchronousDiskWriter() {
  stop();
  waitThread();
}

void qzAsynchronousDiskWriter::queueEdgeCostDump(qzJobScheduler::tMeshBatch* batch, qzJobScheduler::tJob* job) {
  mQueue.push({tWorkItem::DumpEdgeCosts, batch, nullptr, job});
}

void qzAsynchronousDiskWriter::queueBatchFile(qzJobScheduler::tBatchFile* record) {
  mQueue.push({tWorkItem::WriteBatchFile, nullptr, record, nullptr});
}

void qzAsynchronousDiskWriter::stop() { mQueue.stop(); }

void qzAsynchronousDiskWriter::run() {
  tWorkItem item;
  // An item already taken is finished before a stop is noticed, since the stop flag is read only
  // inside take.
  while (mQueue.take(item)) {
    if (item.mKind == tWorkItem::DumpEdgeCosts)
      dumpEdgeCosts(item.mBatch, *item.mJob);
    else
      writeBatchFile(item.mBatchFile);
  }
}

namespace {

/// Little-endian whatever the host.
void putLittleEndian(char* out, std::uint64_t value, int bytes) {
  // Shifting makes the byte order independent of memory layout: 300 in 4 bytes gives 2C 01 00 00.
  for (int i = 0; i < bytes; ++i) out[i] = char((value >> (8 * i)) & 0xFF);
}

} // namespace

void qzAsynchronousDiskWriter::dumpEdgeCosts(qzJobScheduler::tMeshBatch* batch, qzJobScheduler::tJob& job) {
  std::fstream* stream = mScheduler.getParameters().mDumpStream;
  for (qzJobScheduler::tJobMesh& record : job.mMeshes) {
    // The local takes over the log, so it is freed at the end of this iteration on every path,
    // including the early continues.
    std::unique_ptr<tCostLog> owned = std::move(record.mOwnedCostLog);
    tCostLog* log = record.mCostLog;
    // Cleared because the log it points to may die with the local above.
    record.mCostLog = nullptr;
    if (!stream || !log) continue;
    const std::streampos start = stream->tellp();
    if (mScheduler.isCancelled()) continue;

    // Read before the loop, which pops entries as it writes them; afterwards the size no longer
    // gives the count.
    const std::uint64_t count = log->size();
    char header[8];
    putLittleEndian(header, count, 8);
    stream->write(header, sizeof header);
    std::uint64_t bytes = 0;
    if (stream->fail()) {
      std::cerr << "error writing at: " << start << " (size_t " << start << ")" << std::endl;
      mErrorBits |= RESULT_DUMP_FILE_ERROR;
    } else {
      std::uint64_t written = 0;
      const auto reportFailure = [&] {
        const std::streamoff at = std::streamoff(start) + std::streamoff(written);
        std::cerr << "..error writing at: " << at << " (size_t " << at << ")" << std::endl;
        mErrorBits |= RESULT_DUMP_FILE_ERROR;
      };
      bool failed = false;
      while (!log->empty()) {
        const auto [key, triangles] = log->front();
        char entry[9];
        std::memcpy(entry, &key, 4);
        // 4 key bytes and 1 count byte. 254 triangles take 5 bytes, ending in FE; 255 is the
        // marker itself, so it already needs the long form: FF, then FF 00 00 00, 9 bytes in all.
        int size = 5;
        if (triangles < 255) {
          entry[4] = char(triangles);
        } else {
          entry[4] = char(0xFF);
          putLittleEndian(entry + 5, triangles, 4);
          size = 9;
        }
        stream->write(entry, size);
        if (stream->fail()) {
          reportFailure();
          failed = true;
          break;
        }
        // Popped only after the stream accepted the entry, so memory shrinks while the record
        // grows.
        log->pop_front();
        bytes += std::uint64_t(size);
        // Cancellation is polled once per 100000 entries, which keeps the check out of the cost of
        // each write.
        if (++written % 100000 == 0 && mScheduler.isCancelled()) break;
      }
      // A buffered stream takes the last entries into memory: a disk that
      // refuses them shows only when they go out, and a record that never
      // reached the file must not pass for written.
      if (!failed && !stream->flush()) reportFailure();
    }
    log->clear();
    // After a cancellation the list is left as it was, so it never describes a record that was cut
    // short by it.
    if (mScheduler.isCancelled() || !record.mDumpedCostList) continue;
    tDumpedCostList& list = *record.mDumpedCostList;
    // Reading starts behind the 8-byte count: a record starting at 100 has its first entry at 108.
    list.mStreamPosition = start + std::streamoff(8);
    list.mStream = stream;
    list.mRemainingBytes = bytes;
    list.mReadPosition = 0;
    list.mEntryCount = count;
  }
  // Comes last because the post gives up the batch, and the job may go with it.
  mScheduler.postReleaseBatch(batch, true);
}

namespace {

/// A geometry taken out of the sub-tree for the save, and its place.
struct tDetached {
  // This reference keeps the geometry alive while its parent no longer holds it.
  qz::qzPointer<qz::qzSpatial> mGeometry;
  qz::qzPointer<qz::qzNode> mParent;
  int mIndex;
};

// True only if both buffers exist and both can drop their CPU copy; a geometry lacking either one
// therefore stays in the file.
bool canReloadItself(const qz::qzBaseGeometry& geometry) {
  return geometry.getVertexBuffer() && geometry.getIndexBuffer() && geometry.getVertexBuffer()->isCPUFreeable() &&
         geometry.getIndexBuffer()->isCPUFreeable();
}

} // namespace

void qzAsynchronousDiskWriter::writeBatchFile(qzJobScheduler::tBatchFile* record) {
  // Saving is a call of its own so that its lock and node references are gone before the post
  // below.
  saveBatchFile(*record);
  mScheduler.postBatchFileWritten(record);
}

void qzAsynchronousDiskWriter::saveBatchFile(qzJobScheduler::tBatchFile& record) {
  // Every reference taken here is dropped before the lock goes: the
  // scheduler frees the record, and with it the node, right after the post.
  qz::qzMutexLocker scene(mScheduler.editSceneMutex());
  const qz::qzPointer<qz::qzSpatial> node = record.mNode;
  std::vector<tDetached> detached;
  if (record.mFlags & qzJobScheduler::tBatchFile::kDoNotStreamAlreadyStreamedNodes) {
    walkDepthFirst(node.get(), [&](qz::qzSpatial& spatial, qz::qzNode* parent, int index) {
      if (!parent) return true;  // the record's node itself is always written
      auto* geometry = dynamic_cast<qz::qzBaseGeometry*>(&spatial);
      if (!geometry) return true;
      if (canReloadItself(*geometry)) detached.push_back({geometry, parent, index});
      return false;
    });
    // Done after the walk, so that the children do not change under it. The slot is set to null by
    // index, and the same index is used to put the geometry back.
    for (const tDetached& item : detached) item.mParent->replaceChildAt(item.mIndex, nullptr);
  }

  // Geometry that stays in the file is pinned while it is saved: its buffers
  // may be shared with meshes of batches still in flight.
  std::vector<qz::qzBaseGeometry*> saved;
  // This walk follows the detaching, so only geometry that will be written gets pinned and loaded.
  // A geometry met twice is listed twice, which keeps pins and unpins balanced.
  walkDepthFirst(node.get(), [&](qz::qzSpatial& spatial, qz::qzNode*, int) {
    if (auto* geometry = dynamic_cast<qz::qzBaseGeometry*>(&spatial)) saved.push_back(geometry);
    return true;
  });
  qzBufferResidency& residency = mScheduler.editResidency();
  for (qz::qzBaseGeometry* geometry : saved) {
    // The pin precedes the loads because a load is remembered only for a pinned buffer; otherwise
    // the unpin below would not free it.
    residency.pin(*geometry);
    residency.load(geometry->getVertexBuffer().get());
    residency.load(geometry->getIndexBuffer().get());
  }

  const bool append = (record.mFlags & qzJobScheduler::tBatchFile::kAppendToBatchFiles) != 0;
  // A child's name comes from the part records: one that could leave the
  // output directory or name the directory itself is not saved.
  bool savedOk = append || qzSceneGraphParser::IsPlainFileName(node->GetName());
  if (savedOk) {
    const std::string path =
        qz::qzStringUtils::convertCharset(record.mPath, qz::qzStringUtils::UTF8, qz::qzStringUtils::LOCAL_CODEPAGE);
    // An empty path counts as a failed save without calling the mesh manager.
    savedOk = !path.empty() && qz::qzIoManager::edit().editMeshManager().saveMesh(
                                   qz::qzPointer<qz::qzObject>(node.get()), path, nullptr,
                                   qz::qzVariant::qzVariantMapImpl(), append);
  }
  if (!savedOk) {
    qz::qzLogObject(qz::DEBUG, nullptr, qz::qzLog::editPtr(), nullptr)
        << "writeBatchFile fail to save file " << record.mPath;
    // Set twice: on the record for whoever receives it with the post, and on the writer for the
    // result of the whole pass.
    record.mErrorBits |= RESULT_DUMP_MESH_ERROR;
    mErrorBits |= RESULT_DUMP_MESH_ERROR;
  }

  // Unpinning and reattaching also run after a failed save, so the scene and the pin counts end as
  // they began.
  for (qz::qzBaseGeometry* geometry : saved) residency.unpin(*geometry);
  for (const tDetached& item : detached) item.mParent->replaceChildAt(item.mIndex, item.mGeometry.get());
}
