// The whole-scene driver: counts the scene, turns ratios into scene-wide
// removal targets, runs the measuring pass, merges the cost logs into one
// instance-weighted order (from memory or from the dump file) and runs the
// simplifying pass to the counts read off that order.

#include <qzSimplificationLib/MultiPassSimplification.h>

#include "qzCostMerge.h"
#include "qzDumpedCostReader.h"
#include "qzSceneGraphParser.h"
#include "qzSceneTriangleCount.h"
#include "qzSinglePassParallelSimplification.h"
#include "qzSortDuration.h"
#include "tDumpedCostList.h"
#include "tJobLimits.h"
#include "tPassParameters.h"

#include <qzSceneGraph/qzIoManager.h>
#include <qzSceneGraph/qzMeshManager.h>
#include <qzSceneGraph/qzNode.h>
#include <qzSceneGraph/qzPointer.h>

#include <qzSystem/qzDirUtils.h>
#include <qzSystem/qzLogObject.h>
#include <qzSystem/qzProgressNotifierThreadSafeProxy.h>
#include <qzSystem/qzStringUtils.h>
#include <qzSystem/qzTimer.h>
#include <qzSystem/qzVariantMapImpl.h>

#include <algorithm>
#include <exception>
#include <fstream>
#include <iostream>
#include <memory>
#include <new>

namespace MultiPassSimplification {

namespace {

qz::qzLogObject debugLine() { return qz::qzLogObject(qz::DEBUG, "", qz::qzLog::editPtr(), nullptr); }

const char* nullness(const void* pointer) { return pointer ? "non null" : "null"; }

/// Without a level to make, the parts still go to the output directory as
/// they are: each child node's first child, in a file named after the node.
void saveOriginalParts(qz::qzSpatial* root, const std::string& outputDirectory) {
  // A root that is not a node has no parts to save, so nothing is written and nothing is logged.
  auto* node = dynamic_cast<qz::qzNode*>(root);
  if (!node) return;
  const std::string folder = qz::qzDirUtils::ExtractFolder(outputDirectory + "/");
  for (int i = 0; i < node->getNbChildren(); ++i) {
    auto* part = dynamic_cast<qz::qzNode*>(node->getChild(i));
    // A child that is no node, or has no child slot at all, is passed over silently. The count is
    // tested first because slot 0 is read below.
    if (!part || part->getNbChildren() < 1) continue;
    const std::string name = part->GetName();
    // The text handed to the conversion holds at least the slash, so an empty path can only come
    // from the conversion itself. The test before saving relies on that.
    const std::string path = qz::qzStringUtils::convertCharset(folder + "/" + name, qz::qzStringUtils::UTF8,
                                                               qz::qzStringUtils::LOCAL_CODEPAGE);
    // Names come from the part records: one that could leave the folder or
    // name the folder itself is not saved. An empty first slot has nothing
    // to save; the writer would still make a file that does not load back.
    qz::qzSpatial* content = part->getChild(0);
    // The checks short-circuit, so saveMesh runs only with content, a plain name and a converted
    // path. A part that fails any of them, or whose save fails, is logged and the loop goes on to
    // the next one.
    const bool saved = content && qzSceneGraphParser::IsPlainFileName(name) && !path.empty() &&
                       qz::qzIoManager::edit().editMeshManager().saveMesh(
                           qz::qzPointer<qz::qzObject>(content), path, nullptr, qz::qzVariant::qzVariantMapImpl(),
                           false);
    if (!saved)
      qz::qzLogObject(qz::CRITICAL, nullptr, qz::qzLog::editPtr(), nullptr) << "Fail to save " << path;
  }
}

void logParameters(const tSceneTriangleCount& count, const tPassParameters& parameters) {
  debugLine() << "Input triangle count " << count.mPlainTriangles;
  debugLine() << "Input triangle count (instanciated) " << count.mInstancedTriangles;
  debugLine() << "pass parameters ";
  debugLine() << "mKeepOriginalData :" << int(parameters.getKeepOriginalData());
  if (parameters.mUtf8OutputDirectory)
    debugLine() << "mUtf8OutputDirectory :" << *parameters.mUtf8OutputDirectory;
  else
    debugLine() << "mUtf8OutputDirectory :" << "null";
  debugLine() << "mDumpMeshFiles :" << int(parameters.getDumpMeshFiles());
  debugLine() << "mMinNoTrianglesPerJob :" << parameters.mMinNoTrianglesPerJob;
  debugLine() << "mDoNotStreamAlreadyStreamedNodes :" << int(parameters.getDoNotStreamAlreadyStreamedNodes());
  debugLine() << "mChunkSize :" << parameters.mChunkSize;
  debugLine() << "mEdgeCostMap :" << nullness(parameters.mEdgeCostMap);
  debugLine() << "mDumpableEdgeCostMap :" << nullness(parameters.mDumpableEdgeCostMap);
  debugLine() << "first pass :";
}

// Turns whatever the pass throws into a result code, so the caller has one value to test. The
// bad_alloc handler has to stand before the std::exception one: it is the derived type, and in the
// other order running out of memory would be reported as an unspecified error.
unsigned int runFirstPass(qz::qzSpatial* root, const tJobLimits& limits, const tPassParameters& parameters) {
  try {
    qzSinglePassParallelSimplification pass(root, limits, parameters);
    return pass.run();
  } catch (const std::bad_alloc& error) {
    qz::qzLogObject(qz::CRITICAL, nullptr, qz::qzLog::editPtr(), nullptr)
        << "Out of memory during first pass " << error.what();
    return RESULT_OUT_OF_MEMORY;
  } catch (const std::exception& error) {
    qz::qzLogObject(qz::CRITICAL, nullptr, qz::qzLog::editPtr(), nullptr) << "Exception first pass " << error.what();
    return RESULT_UNSPECIFIED_ERROR;
  } catch (...) {
    qz::qzLogObject(qz::CRITICAL, nullptr, qz::qzLog::editPtr(), nullptr) << "Unknown exception during first pass";
    return RESULT_UNSPECIFIED_ERROR;
  }
}

// Targets 500 and 900 give "[500, 900]"; an empty list gives "[]".
std::string targetList(const std::vector<std::uint64_t>& targets) {
  std::string text = "[";
  for (std::size_t i = 0; i < targets.size(); ++i) {
    if (i) text += ", ";
    text += qz::qzStringUtils::fromUInt64(targets[i]);
  }
  return text + "]";
}

} // namespace

unsigned int simplifyMeshes(qz::qzSpatial* root, const std::vector<float>& ratios,
                            const tSimplificationAttributes& settings, bool forceDeleteCPUData) {
  std::fstream dump;
  tJobLimits limits;
  limits.mMaxLoadedBytes = settings.mMaxLoadedBytes;
  limits.mMaxLoadedMeshes = settings.mMaxLoadedMeshes;
  limits.mMaxPendingBatchFiles = settings.mMaxPendingBatchFiles;
  limits.mNoThreads = settings.mNoThreads;
  // Stays null without a notifier, and the passes then get a null mProgressNotifier. Like the dump
  // stream and the cost maps below, it is handed over as a raw pointer and must live until the
  // second pass has ended.
  std::unique_ptr<qz::qzProgressNotifierThreadSafeProxy> proxy;
  if (settings.mProgressNotifier)
    proxy = std::make_unique<qz::qzProgressNotifierThreadSafeProxy>(settings.mProgressNotifier);

  if (ratios.empty()) return RESULT_INVALID_RATIO;

  const tSceneTriangleCount count = tSceneTriangleCount::Count(root);
  // Two passes, so the scale is twice the plain count: 1000 triangles make a scale of 2000.
  // Instances do not enter into it.
  if (proxy) proxy->setCurrentStepMaxProgress(double(float(count.mPlainTriangles) * 2.0f));
  std::uint64_t chunkSize = 1024;
  // The read buffer is divided among the meshes: 8,000,000 bytes and 1000 meshes give 8,000,000 /
  // 8000 = 1000. Very many meshes would round the quotient down to 0, which the lower bound lifts
  // to 1. A scene without meshes keeps 1024 and avoids the division by zero.
  if (count.mMeshes != 0) chunkSize = std::max<std::uint64_t>(1, settings.mCostReadBufferSize / (8 * count.mMeshes));

  std::vector<std::uint64_t> targets = RemovalTargets(count.mInstancedTriangles, ratios);
  // A target of 0 removes nothing, so it stands for the original and becomes a flag instead of a
  // level: 0, 500, 900 leaves 500, 900 with keepOriginal set. Only the front is looked at, which
  // relies on RemovalTargets putting a zero there.
  const bool keepOriginal = !targets.empty() && targets.front() == 0;
  if (keepOriginal) targets.erase(targets.begin());
  const bool dumpMeshFiles = settings.mUtf8OutputDirectory && !settings.mUtf8OutputDirectory->empty();
  // Nothing is left to remove, so neither pass runs and the result is 0, even when a part could
  // not be saved.
  if (targets.empty()) {
    if (dumpMeshFiles) saveOriginalParts(root, *settings.mUtf8OutputDirectory);
    return 0;
  }

  tEdgeCostMap edgeCosts;
  tDumpableEdgeCostMap dumpedCosts;
  tCollapseCountMap collapseCounts;

  if (settings.mUtf8DumpFile) {
    const std::string path = qz::qzStringUtils::convertCharset(*settings.mUtf8DumpFile, qz::qzStringUtils::UTF8,
                                                               qz::qzStringUtils::LOCAL_CODEPAGE);
    // Opening for both reading and writing needs trunc to create a missing file; it also empties
    // one left by an earlier run. An empty path leaves the stream closed and ends in the same
    // error as a failed open.
    if (!path.empty())
      dump.open(path, std::ios::binary | std::ios::in | std::ios::out | std::ios::trunc);
    if (!dump.is_open()) {
      std::cerr << "error on opening dump file: " << *settings.mUtf8DumpFile << std::endl;
      return RESULT_DUMP_FILE_ERROR;
    }
  }
  const bool withDump = dump.is_open();

  tPassParameters parameters;
  parameters.mWeights = settings.mWeights;
  parameters.mProgressNotifier = proxy.get();
  parameters.mUtf8OutputDirectory = settings.mUtf8OutputDirectory;
  parameters.mDumpStream = withDump ? &dump : nullptr;
  // Exactly one of the two cost maps is set, and the dump stream goes with the dumpable one. The
  // merge below branches on the same withDump, so it reads the map that the first pass was given.
  parameters.mEdgeCostMap = withDump ? nullptr : &edgeCosts;
  parameters.mDumpableEdgeCostMap = withDump ? &dumpedCosts : nullptr;
  parameters.mChunkSize = chunkSize;
  parameters.mMinNoTrianglesPerJob = settings.mMinNoTrianglesPerJob;
  parameters.setFirstPass(true);
  parameters.setDumpMeshFiles(dumpMeshFiles);
  parameters.setKeepOriginalData(keepOriginal);
  parameters.setForceDeleteCPUData(forceDeleteCPUData);
  parameters.setDoNotStreamAlreadyStreamedNodes(settings.getDoNotStreamAlreadyStreamedNodes());
  parameters.setAppendToBatchFiles(settings.getAppendToBatchFiles());

  logParameters(count, parameters);
  const unsigned int first = runFirstPass(root, limits, parameters);
  // Invalid meshes alone do not stop the run: their bit is masked out and the rest of the scene
  // goes on. If another bit is set too, the whole value is returned, invalid-mesh bit included.
  if (first & ~unsigned(RESULT_INVALID_MESH)) return first;
  // The merge is given no notifier, so a cancel is looked for here, before it starts.
  if (settings.mProgressNotifier && settings.mProgressNotifier->shouldCancel()) return RESULT_CANCELED;

  qz::qzTimer timer(true);
  if (withDump) {
    ShareReadBuffers(dumpedCosts, settings.mCostReadBufferSize);
    MergeDumpedCostLists(dumpedCosts, targets, collapseCounts);
  } else {
    MergeCostLogs(edgeCosts, targets, collapseCounts);
  }
  debugLine() << "Sort costs in " << SortDurationText(timer.getElapsedMs());
  debugLine() << "Triangle to remove " << targetList(targets);
  // From here on only collapseCounts is needed, so the logs are dropped before the second pass
  // begins to load meshes.
  edgeCosts.clear();
  dumpedCosts.clear();

  qz::qzLogObject(qz::INFO, nullptr, qz::qzLog::editPtr(), nullptr) << "processing simplification second pass";
  // The same parameters serve again: the flag, the collapse counts and the null cost maps make
  // this the simplifying pass. Settings not touched here, such as the output directory and
  // keepOriginal, carry over from the first.
  parameters.setFirstPass(false);
  parameters.mCollapseCounts = &collapseCounts;
  parameters.mEdgeCostMap = nullptr;
  parameters.mDumpableEdgeCostMap = nullptr;
  qzSinglePassParallelSimplification pass(root, limits, parameters);
  return pass.run();
}

} // namespace MultiPassSimplification
