/*
 * Thins out triangle meshes by driving qzNonManifoldCollapse and turning its compaction into index
 * and vertex buffers. The engine is told how many triangles to remove, so wanted counts are first
 * converted, and error limits are squared before they reach it. One entry point rewrites the mesh
 * in place or, given a cost log, only records the collapses, and the iterated variant calls it
 * repeatedly with shrinking targets. Another runs one engine on a copy of the vertices to yield
 * several meshes, and the last writes the engine's initial costs to a file without running it.
 */
#include "processing/qzMeshCompaction.h"
#include "processing/qzNonManifoldCollapse.h"
#include "processing/qzTriangleList.h"

#include <qzMeshLib/qzBalancedQuadricErrorMetric.h>
#include <qzMeshLib/qzMeshProcessing.h>

#include <qzSceneGraph/qzIndexBuffer.h>
#include <qzSceneGraph/qzMeshUtils.h>
#include <qzSceneGraph/qzTriMesh.h>
#include <qzSceneGraph/qzVertexBuffer.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iostream>
#include <limits>

using qz::meshlib::qzCollapseListener;
using qz::meshlib::qzNonManifoldCollapse;

namespace {

/// Fills the cost log: each collapse's heap key and the triangles it took.
class CostLogger : public qzCollapseListener {
public:
  explicit CostLogger(qzMeshProcessing::tCollapseCostLog& log) : mLog(log) {}
  // Must alternate with afterCollapse: this call fills the current slot and notes the running
  // total, and the other takes the difference and moves on. Totals of 10 before and 12 after log 2
  // triangles. Slots are not bounds-checked, so both vectors need their length beforehand.
  void beforeCollapse(std::uint32_t, std::uint32_t, float key, std::uint64_t removed) override {
    mLog.first[mCount] = key;
    mBefore = removed;
  }
  void afterCollapse(std::uint32_t, std::uint32_t, const Wm4::Vector3<float>&, std::uint64_t removed) override {
    mLog.second[mCount++] = static_cast<unsigned int>(removed - mBefore);
  }
  std::size_t count() const { return mCount; }

private:
  qzMeshProcessing::tCollapseCostLog& mLog;
  std::size_t mCount = 0;
  std::uint64_t mBefore = 0;
};

// The early 0 keeps the unsigned subtraction from wrapping around. 100 triangles with a target of
// 30 give 70 to remove; 20 with a target of 30 give none.
std::uint64_t removalTarget(std::uint32_t T, unsigned int target) { return T < target ? 0 : T - target; }

/// A new buffer of the same layout and vertices.
qz::qzVertexBuffer* copyOf(const qz::qzVertexBuffer& vertices) {
  // Returned as a raw pointer that the caller has to take into a qzPointer. The copy is bytewise,
  // which works because both buffers have the same layout and vertex count.
  auto* copy = new qz::qzVertexBuffer(vertices.GetAttributes(), vertices.GetVertexQuantity());
  std::copy_n(vertices.getDataByte(), std::size_t(vertices.GetVertexQuantity()) * std::size_t(vertices.GetVertexSizeByte()),
              copy->getDataByte());
  return copy;
}

} // namespace

void qzMeshProcessing::NonManifoldEdgeCollapse(qz::qzTriMesh& mesh, qzBalancedQuadricErrorMetric<double>& metric,
                                               float, unsigned int targetTriangles, float maxError,
                                               tCollapseCostLog* costLog, qz::qzProgressNotifierInterface* progress) {
  qz::meshlib::tTriangleList list;
  if (!qz::meshlib::readTriangleList(mesh, "NonManifoldEdgeCollapse", list)) return;
  qzNonManifoldCollapse engine(mesh, metric, {}, progress);
  const std::uint64_t target = removalTarget(engine.triangleCount(), targetTriangles);
  const float keyLimit = maxError * maxError;
  if (costLog) {
    // Room for one entry per initial cost, since the logger writes by index. After the run both
    // vectors are cut to the number of collapses that took place.
    costLog->first.resize(engine.costs().size());
    costLog->second.resize(engine.costs().size());
    CostLogger logger(*costLog);
    engine.run(target, keyLimit, &logger);
    costLog->first.resize(logger.count());
    costLog->second.resize(logger.count());
    // In logging mode the compaction below is skipped, so the index buffer and the vertex count
    // are not rewritten here.
    return;
  }
  engine.run(target, keyLimit, nullptr);

  // Compaction in place: kept triangles to the front of the index buffer,
  // used vertices down to their new slots (never above their old ones).
  const qz::meshlib::tCompaction compacted = engine.compaction();
  qz::qzIndexBuffer& indices = *mesh.getIndexBuffer();
  qz::qzVertexBuffer& vertices = *mesh.getVertexBuffer();
  // The cast requires an index buffer with 32-bit entries. The kept corners never outnumber the
  // old ones, so they fit.
  std::copy(compacted.corners.begin(), compacted.corners.end(), reinterpret_cast<std::uint32_t*>(indices.getData()));
  indices.SetIndexQuantity(int(compacted.corners.size()));
  // Ascending order makes the overlapping move work: writing slot n can't destroy a vertex still
  // to be read, as later ones come from slots above n. With `used` = 0, 2, 5, vertex 2 goes to
  // slot 1 before vertex 5 overwrites slot 2.
  for (std::size_t n = 0; n < compacted.used.size(); ++n)
    qz::qzMeshUtils::CopyVertexData(&vertices, &vertices, int(compacted.used[n]), int(n));
  // Set only after the copies, which read from slots beyond the new count.
  vertices.SetVertexQuantity(int(compacted.used.size()));
}

void qzMeshProcessing::MultipleIterationsNonManifoldEdgeCollapse(qz::qzTriMesh& mesh, unsigned int iterations,
                                                                 float unused, unsigned int targetTriangles,
                                                                 float maxError,
                                                                 qz::qzProgressNotifierInterface* progress) {
  const float T0 = float(mesh.getIndexBuffer() ? mesh.getIndexBuffer()->GetIndexQuantity() / 3 : 0);
  // Stops before the divisions by T0 and by the iteration count. A missing index buffer counts as
  // zero triangles and ends here too.
  if (iterations == 0 || !(T0 > 0.0f)) return;
  const float q = std::min(1.0f, float(targetTriangles) / T0);
  // Each round keeps the same fraction. From 8000 triangles to 1000 in 3 rounds, q is 0.125 and s
  // is 0.5, giving targets of 4000, 2000 and 1000. A target above the present count makes both 1.
  const float s = std::pow(q, 1.0f / float(iterations));
  float c = T0 * s;
  for (unsigned int i = 0; i < iterations; ++i) {
    // A new metric for each round, so that no state of the previous one carries over. The error
    // limit likewise applies to each round separately.
    qzBalancedQuadricErrorMetric<double> metric;
    NonManifoldEdgeCollapse(mesh, metric, unused, static_cast<unsigned int>(c), maxError, nullptr, progress);
    c *= s;
  }
}

void qzMeshProcessing::MultipleOutputNonManifoldEdgeCollapse(const qz::qzTriMesh& mesh,
                                                             qzBalancedQuadricErrorMetric<double>& metric,
                                                             float pairDistance, float maxError,
                                                             tCollapseOutputs& outputs,
                                                             qz::qzProgressNotifierInterface* progress) {
  qz::meshlib::tTriangleList list;
  if (!qz::meshlib::readTriangleList(mesh, "MultipleOutputNonManifoldEdgeCollapse", list)) return;
  // The collapse moves and colours vertices: it works on a copy, so that the
  // caller's mesh stays as it was.
  const qz::qzPointer<qz::qzVertexBuffer> working = copyOf(*mesh.getVertexBuffer());
  // Only the vertices are copied; the index buffer is shared with the caller's mesh and must not
  // be written through this one.
  const qz::qzPointer<qz::qzTriMesh> workingMesh = new qz::qzTriMesh(working.get(), mesh.getIndexBuffer().get());
  qzNonManifoldCollapse engine(*workingMesh, metric, {true, true, pairDistance}, progress);
  const float keyLimit = maxError * maxError;
  for (auto& [target, result] : outputs) {
    engine.run(removalTarget(engine.triangleCount(), target), keyLimit, nullptr);
    const qz::meshlib::tCompaction compacted = engine.compaction();
    const qz::qzPointer<qz::qzIndexBuffer> indices = qz::meshlib::makeIndexBuffer(compacted.corners);
    const qz::qzPointer<qz::qzVertexBuffer> vertices =
        new qz::qzVertexBuffer(working->GetAttributes(), int(compacted.used.size()));
    // Each output gets vertices of its own, because `working` goes on being changed by the runs
    // for the remaining targets.
    for (std::size_t n = 0; n < compacted.used.size(); ++n)
      qz::qzMeshUtils::CopyVertexData(working.get(), vertices.get(), int(compacted.used[n]), int(n));
    result = new qz::qzTriMesh(vertices.get(), indices.get());
  }
}

void qzMeshProcessing::AppendEdgeCollapseCostsToFile(qz::qzTriMesh& mesh, qzBalancedQuadricErrorMetric<double>& metric,
                                                     float, const std::string& path,
                                                     qz::qzProgressNotifierInterface*) {
  qz::meshlib::tTriangleList list;
  if (!qz::meshlib::readTriangleList(mesh, "AppendEdgeCollapseCostsToFile", list)) return;
  // The engine is built only for the costs it holds after construction; run is never called on it.
  const qzNonManifoldCollapse engine(mesh, metric, {}, nullptr);
  const std::vector<double>& costs = engine.costs();

  // Paths are UTF-8, as the file system takes them. The file is replaced,
  // never appended to.
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  // The reason of the first failure: the open's, else the writes' or the close's.
  int failure = file ? 0 : errno;
  // Writes the low byte first whatever the machine's byte order: 0x01020304 becomes 04 03 02 01.
  const auto put = [&file](std::uint32_t word) {
    const char bytes[4] = {char(word & 0xFF), char((word >> 8) & 0xFF), char((word >> 16) & 0xFF), char(word >> 24)};
    file.write(bytes, 4);
  };
  // The file is the triangle count, the number of costs and then one 32-bit float per cost, so 3
  // costs take 20 bytes.
  put(engine.triangleCount());
  put(std::uint32_t(costs.size()));
  for (const double cost : costs) {
    const float value = float(cost);
    const bool unbounded = std::isnan(value) || value == std::numeric_limits<float>::infinity();
    // Readers thus never meet NaN or positive infinity: both are stored as the largest finite
    // float.
    put(unbounded ? 0x7F7FFFFFu : std::bit_cast<std::uint32_t>(value));
  }
  // Closed explicitly, since buffered data may fail to reach the disk only now; the test below
  // would miss that if it were left to the destructor.
  file.close();
  if (!file) {
    if (failure == 0) failure = errno;
    std::cout << "AppendEdgeCollapseCostsToFile: could not write the edge costs to " << path << ": "
              << (failure != 0 ? std::strerror(failure) : "the stream failed") << std::endl;
  }
}
