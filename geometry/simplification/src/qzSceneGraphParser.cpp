/*
 * Walks the scene on its own thread and cuts its meshes into batches for the scheduler. With batch
 * files, it goes child by child and gives each child with meshes a record in the second pass;
 * otherwise it groups the meshes of the whole scene into runs. Both ways end in closeBatch, which
 * waits for the budgets, pins the buffers and queues the batch, so loading can go no faster than
 * the scheduler releases earlier batches.
 */
#include "qzSceneGraphParser.h"

#include "qzSceneWalks.h"

#include <qzSceneGraph/qzIndexBuffer.h>
#include <qzSceneGraph/qzNode.h>
#include <qzSceneGraph/qzTriMesh.h>

#include <algorithm>
#include <cassert>
#include <utility>

using namespace MultiPassSimplification;

qzSceneGraphParser::qzSceneGraphParser(qzJobScheduler& scheduler, qz::qzSpatial* root,
                                       bool doNotStreamAlreadyStreamedNodes, bool appendToBatchFiles)
    : mScheduler(scheduler), mRoot(root), mDoNotStreamAlreadyStreamedNodes(doNotStreamAlreadyStreamedNodes),
      mAppendToBatchFiles(appendToBatchFiles) {}

// The thread uses this object's members, so it has to end before they go.
qzSceneGraphParser::~qzSceneGraphParser() { waitThread(); }

// Backslashes become slashes: "out\a" with the child "tree" gives "out/a/tree". When appending,
// the child's name plays no part, and all children get the same path, "out/a/data.qeb".
std::string qzSceneGraphParser::BatchFilePath(const std::string& outputDirectory, const std::string& childName,
                                              bool appendToBatchFiles) {
  std::string path = outputDirectory + (appendToBatchFiles ? std::string("/data.qeb") : "/" + childName);
  std::replace(path.begin(), path.end(), '\\', '/');
  return path;
}

// Accepts "rock.bin"; refuses "", ".." and "a/b", which would not name a file directly inside a
// directory.
bool qzSceneGraphParser::IsPlainFileName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\") == std::string::npos;
}

void qzSceneGraphParser::run() {
  const tPassParameters& parameters = mScheduler.getParameters();
  assert((!parameters.getDumpMeshFiles() || (parameters.mUtf8OutputDirectory && !parameters.mUtf8OutputDirectory->empty())) &&
         "batch files need an output directory");
  if (parameters.getDumpMeshFiles())
    parseTopLevelChildren();
  else
    parseAllMeshes();
  // Posted after the pending counts of all batches, from the same thread, so the scheduler does
  // not see the end while a batch is still unannounced.
  mScheduler.postAdjustPending(0, true);
}

// A request above the whole budget could not be granted, however long it waited. With a budget of
// 1000, a mesh of 1500 asks for 1000 and so waits until it has the budget to itself.
std::uint32_t qzSceneGraphParser::cappedBytes(std::uint64_t bytes) const {
  return std::uint32_t(std::min<std::uint64_t>(bytes, mScheduler.getMemoryBudget()));
}

void qzSceneGraphParser::closeBatch(tOpenBatch& open) {
  auto* batch = new qzJobScheduler::tMeshBatch;
  batch->mEntries = std::move(open.mEntries);
  const std::uint64_t bytes = open.mBytes;
  // Reset so that the caller can go on filling the same object; the byte sum was read out just
  // before.
  open = tOpenBatch{};
  const tJobLimits& limits = mScheduler.getLimits();
  if (limits.mMaxLoadedBytes != 0) {
    // The amounts are stored in the batch because the release must give back exactly what was
    // acquired, after the capping.
    batch->mAcquiredBytes = cappedBytes(bytes);
    mScheduler.editMemorySemaphore().acquire(batch->mAcquiredBytes);
  }
  if (limits.mMaxLoadedMeshes != 0) {
    batch->mAcquiredMeshes = std::uint32_t(std::min<std::size_t>(batch->mEntries.size(), limits.mMaxLoadedMeshes));
    mScheduler.editMeshSemaphore().acquire(batch->mAcquiredMeshes);
  }
  for (const auto& entry : batch->mEntries) mScheduler.editResidency().pin(*entry.mMesh);
  // Counted before it is queued, so the batch's +1 goes ahead of the -1 that its release brings.
  // From the next line on the batch belongs to the scheduler.
  mScheduler.postAdjustPending(+1, false);
  mScheduler.queueBatch(batch);
}

namespace {

/// Ascending by size (or triangle count), then by address, so that the
/// order does not depend on how the scene was walked.
template <class T> void sortBySizeThenAddress(std::vector<std::pair<T, qz::qzTriMesh*>>& items) {
  std::sort(items.begin(), items.end());
}

} // namespace

// A root that is not a node has no children to write: nothing is queued, and run() still posts the
// end.
void qzSceneGraphParser::parseTopLevelChildren() {
  auto* root = dynamic_cast<qz::qzNode*>(mRoot);
  if (!root) return;
  const tPassParameters& parameters = mScheduler.getParameters();
  const tJobLimits& limits = mScheduler.getLimits();
  const std::uint64_t minimum = std::max<std::uint32_t>(parameters.mMinNoTrianglesPerJob, 1);

  std::vector<std::pair<std::uint32_t, qz::qzSpatial*>> children;
  children.reserve(std::size_t(std::max(root->getNbChildren(), 0)));
  for (int i = 0; i < root->getNbChildren(); ++i) {
    qz::qzSpatial* child = root->getChild(i);
    children.emplace_back(std::uint32_t(countTriangles(child)), child);
  }
  std::sort(children.begin(), children.end());

  tOpenBatch open;
  std::uint32_t recordFlags = 0;
  if (mDoNotStreamAlreadyStreamedNodes) recordFlags |= qzJobScheduler::tBatchFile::kDoNotStreamAlreadyStreamedNodes;
  if (mAppendToBatchFiles) recordFlags |= qzJobScheduler::tBatchFile::kAppendToBatchFiles;
  for (const std::size_t c : bitReversedOrder(children.size())) {
    qz::qzSpatial* child = children[c].second;
    const unsigned meshCount = countTriMeshes(child);
    // A record without meshes would hold its slot for good, since it is the last finished mesh
    // that completes a record.
    if (meshCount == 0) continue;
    qzJobScheduler::tBatchFile* record = nullptr;
    // The first pass writes no child files, so its entries carry a null record.
    if (!parameters.getFirstPass()) {
      record = new qzJobScheduler::tBatchFile;
      record->mMeshCount = meshCount;
      record->mNode = child;
      record->mPath = BatchFilePath(parameters.mUtf8OutputDirectory ? *parameters.mUtf8OutputDirectory : "",
                                    child->GetName(), mAppendToBatchFiles);
      record->mFlags = recordFlags;
      if (limits.mMaxPendingBatchFiles != 0) {
        // The slots may all be held by children whose meshes still sit in
        // the open batch: queue it first, or the wait never ends. Only this
        // thread acquires, so a free slot stays free until taken.
        qz::qzSemaphore& slots = mScheduler.editBatchFileSemaphore();
        if (slots.getNoResources() < 1 && !open.mEntries.empty()) closeBatch(open);
        slots.acquire(1);
      }
    }
    std::vector<tSizedMesh> meshes;
    meshes.reserve(meshCount);
    collectTriMeshes(child, meshes);
    sortBySizeThenAddress(meshes);
    for (const std::size_t m : bitReversedOrder(meshes.size())) {
      qz::qzTriMesh* mesh = meshes[m].second;
      open.mEntries.push_back({mesh, record, 0});
      open.mTriangles += std::uint32_t(mesh->GetTriangleQuantity());
      open.mBytes += cappedBytes(mScheduler.editResidency().loadEstimate(*mesh));
      // The limit must be passed, not just met: with a minimum of 1000, meshes of 400 and 600
      // triangles leave the batch open and the next one with triangles closes it. The batch stays
      // open across children, so small ones share it.
      if (open.mTriangles > minimum) closeBatch(open);
    }
  }
  // Tested by entries rather than triangles, because meshes without triangles must also be counted
  // towards their child's record.
  if (!open.mEntries.empty()) closeBatch(open);
}

void qzSceneGraphParser::parseAllMeshes() {
  std::vector<tSizedMesh> meshes;
  meshes.reserve(countTriMeshes(mRoot));
  collectTriMeshes(mRoot, meshes);
  sortBySizeThenAddress(meshes);

  // Runs of consecutive meshes whose index counts pass T; trailing meshes
  // without indices belong to no run and are left alone.
  const std::uint64_t indexLimit =
      3 * std::uint64_t(std::max<std::uint32_t>(mScheduler.getParameters().mMinNoTrianglesPerJob, 1));
  // Half-open ranges into the sorted list. With a minimum of 100 triangles the limit is 300
  // indices, so meshes of 150, 150, 180 and 210 indices give the runs [0, 3) and [3, 4): the sum
  // of 300 does not close a run, 480 does.
  std::vector<std::pair<std::size_t, std::size_t>> runs;
  std::size_t first = 0;
  std::uint64_t sum = 0;
  for (std::size_t i = 0; i < meshes.size(); ++i) {
    const qz::qzIndexBuffer* indices = meshes[i].second->getIndexBuffer().get();
    sum += indices ? std::uint32_t(indices->GetIndexQuantity()) : 0u;
    if (sum > indexLimit) {
      runs.emplace_back(first, i + 1);
      first = i + 1;
      sum = 0;
    }
  }
  if (sum != 0) runs.emplace_back(first, meshes.size());

  for (const std::size_t r : bitReversedOrder(runs.size())) {
    // The whole run's budget at once: taken mesh by mesh, a run whose
    // estimates pass the budget would wait for itself.
    tOpenBatch open;
    for (std::size_t i = runs[r].first; i < runs[r].second; ++i) {
      // No record here, as this path is taken when no mesh files are dumped.
      open.mEntries.push_back({meshes[i].second, nullptr, 0});
      open.mBytes += cappedBytes(mScheduler.editResidency().loadEstimate(*meshes[i].second));
    }
    closeBatch(open);
  }
}
