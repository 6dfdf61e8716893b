/*
 * Turns a mesh into a sequence of vertex merges and lets callers slide the vertex buffer back and
 * forth along it by a ratio. Building runs the collapses on a working copy and stores one record
 * per merge; selecting a ratio replays or undoes records on the geometry's own vertices and leaves
 * the index buffer as it is, so merged triangles merely become degenerate. A compact mesh without
 * them is produced on request. The parent map, the records and the current record index must agree
 * with each other and with the vertex count. Records read from a stream become usable once linking
 * has checked them and reset the maps.
 */
#include <qzMeshLib/qzSimplificationGeometry.h>

#include "processing/qzNonManifoldCollapse.h"

#include <qzMeshLib/SafeNormalize.h>
#include <qzMeshLib/qzBalancedQuadricErrorMetric.h>
#include <qzMeshLib/qzMeshProcessing.h>

#include <qzSceneGraph/qzBaseStream.h>
#include <qzSceneGraph/qzHardwareRendererInterface.h>
#include <qzSceneGraph/qzIndexBuffer.h>
#include <qzSceneGraph/qzLink.h>
#include <qzSceneGraph/qzMeshUtils.h>
#include <qzSceneGraph/qzRendererInterface.h>
#include <qzSceneGraph/qzTriMesh.h>
#include <qzSceneGraph/qzVertexBuffer.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <limits>

namespace qz {

namespace {

using tVector3f = Wm4::Vector3<float>;

/// Bytes of one record in the stream: six vectors, two vertex numbers, the ratio.
constexpr std::uint64_t kRecordBytes = 6 * 12 + 4 + 4 + 4;

/// Records every collapse of the build on the working buffer (positions and
/// normals), whose normals follow the merges.
class CollapseRecorder : public meshlib::qzCollapseListener {
public:
  CollapseRecorder(meshlib::qzNonManifoldCollapse& engine, qzVertexBuffer& working, std::uint32_t triangles,
                   std::vector<qzSimplificationGeometry::tCollapseRecord>& records)
      : mEngine(engine), mWorking(working), mTriangles(triangles), mRecords(records) {}

  // Must read the working buffer before the merge changes it: these four values are what undo()
  // later writes back. mNext carries them over to afterCollapse(), which completes the record.
  void beforeCollapse(std::uint32_t kept, std::uint32_t gone, float, std::uint64_t) override {
    mNext = {};
    mNext.removedPosition = mWorking.Position3(int(gone));
    mNext.keptPosition = mWorking.Position3(int(kept));
    mNext.removedNormal = mWorking.Normal3(int(gone));
    mNext.keptNormal = mWorking.Normal3(int(kept));
  }

  void afterCollapse(std::uint32_t kept, std::uint32_t gone, const tVector3f& x, std::uint64_t removed) override {
    // Summing unnormalised cross products weights each triangle around the kept vertex by its
    // area, so slivers hardly turn the merged normal.
    tVector3f normal(0.0f, 0.0f, 0.0f);
    for (const std::uint32_t t : mEngine.trianglesAt(kept)) {
      const auto& c = mEngine.triangle(t);
      const tVector3f p0 = mWorking.Position3(int(c[0]));
      normal += (mWorking.Position3(int(c[1])) - p0).Cross(mWorking.Position3(int(c[2])) - p0);
    }
    SafeNormalize(normal);
    mNext.mergedPosition = x;
    mNext.mergedNormal = normal;
    mNext.removedVertex = gone;
    mNext.keptVertex = kept;
    // Share of the starting triangles still left: with 200 at the start and 50 removed, the ratio
    // is 0.75.
    mNext.ratio = float(mTriangles - removed) / float(mTriangles);
    mRecords.push_back(mNext);
    // Written back so that a later collapse touching this vertex records the merged normal as its
    // state before the merge.
    mWorking.Normal3(int(kept)) = normal;
    mWorking.Normal3(int(gone)) = normal;
  }

private:
  meshlib::qzNonManifoldCollapse& mEngine;
  qzVertexBuffer& mWorking;
  std::uint32_t mTriangles;
  std::vector<qzSimplificationGeometry::tCollapseRecord>& mRecords;
  qzSimplificationGeometry::tCollapseRecord mNext;
};

} // namespace

const qzRtti qzSimplificationGeometry::TYPE("qzCore.qzSimplificationGeometry", &qzGeometry::TYPE);

qzSimplificationGeometry::qzSimplificationGeometry() = default;

qzSimplificationGeometry::qzSimplificationGeometry(qzVertexBuffer* vertices, qzIndexBuffer* indices)
    : qzGeometry(vertices, indices) {
  resetMaps();
}

qzSimplificationGeometry::~qzSimplificationGeometry() = default;

const qzRtti& qzSimplificationGeometry::GetType() const { return TYPE; }

// A missing buffer or a negative quantity counts as zero vertices.
std::uint32_t qzSimplificationGeometry::vertexCount() const {
  const qzVertexBuffer* vertices = getVertexBuffer().get();
  return vertices ? std::uint32_t(std::max(vertices->GetVertexQuantity(), 0)) : 0;
}

// An empty buffer passes without data, but one with vertices must have its data in memory, because
// callers go on to read or write positions.
bool qzSimplificationGeometry::hasPositions() const {
  const qzVertexBuffer* vertices = getVertexBuffer().get();
  return vertices && (vertices->GetVertexQuantity() <= 0 || vertices->getDataByte()) &&
         vertices->GetAttributes().GetPositionChannels() >= 3;
}

bool qzSimplificationGeometry::hasNormals() const {
  return getVertexBuffer() && getVertexBuffer()->GetAttributes().GetNormalChannels() >= 3;
}

// Makes each vertex its own parent, the state of record 0. Positions are not touched, so the
// buffer must already hold the unmerged mesh. The zeros in mRepresentatives are placeholders that
// setSimplificationRatio() overwrites in ascending order before it reads them.
void qzSimplificationGeometry::resetMaps() {
  const std::uint32_t V = vertexCount();
  mParents.resize(V);
  for (std::uint32_t v = 0; v < V; ++v) mParents[v] = v;
  mRepresentatives.assign(V, 0);
  mCurrent = 0;
}

void qzSimplificationGeometry::initializeSimplification(float pairDistance, qzProgressNotifierInterface* progress) {
  // Back to record 0 first: the new sequence starts from the mesh as built.
  if (mParents.size() == vertexCount() && mCurrent != 0) setSimplificationRatio(1.0f);
  resetMaps();
  mCollapses.clear();
  const std::uint32_t V = vertexCount();
  // Returning here leaves the record list empty, which turns setSimplificationRatio() into a
  // no-op.
  if (V == 0 || !getIndexBuffer() || !hasPositions()) return;
  const qzVertexBuffer& source = *getVertexBuffer();

  qzAttributes layout;
  layout.SetPositionChannels(3);
  layout.SetNormalChannels(3);
  // The collapses work on this copy of positions and normals, so the geometry's own vertices stay
  // as they are while the sequence is built.
  const qzPointer<qzVertexBuffer> working = new qzVertexBuffer(layout, int(V));
  for (std::uint32_t v = 0; v < V; ++v) working->Position3(int(v)) = source.Position3(int(v));
  const qzPointer<qzTriMesh> workingMesh = new qzTriMesh(working.get(), getIndexBuffer().get());
  meshlib::tTriangleList list;
  if (!meshlib::readTriangleList(*workingMesh, "initializeSimplification", list)) return;
  if (!hasNormals())
    qzMeshProcessing::RecomputeNormals(*workingMesh);
  else
    for (std::uint32_t v = 0; v < V; ++v) working->Normal3(int(v)) = source.Normal3(int(v));

  std::vector<tCollapseRecord> records;
  // Record 0 stands for the unmerged mesh and is never applied or undone. With it in place, being
  // at record k means that records 1 to k are in effect.
  tCollapseRecord sentinel;
  sentinel.removedPosition = sentinel.keptPosition = sentinel.mergedPosition = working->Position3(0);
  sentinel.removedNormal = sentinel.keptNormal = sentinel.mergedNormal = tVector3f(0.0f, 0.0f, 0.0f);
  records.push_back(sentinel);

  qzMeshProcessing::qzBalancedQuadricErrorMetric<double> metric;
  meshlib::qzNonManifoldCollapse engine(*workingMesh, metric, {false, true, pairDistance}, progress);
  // The triangle count is taken before the run, so every ratio refers to the full mesh and not to
  // what is left at that moment.
  CollapseRecorder recorder(engine, *working, engine.triangleCount(), records);
  engine.run(engine.triangleCount(), std::numeric_limits<float>::infinity(), &recorder);
  mCollapses = std::move(records);
}

// Both vertices receive the merged data, so a triangle using the two loses its area without any
// index being changed. Only the direct parent is set here; vertices merged earlier into the
// removed one are updated by the final pass of setSimplificationRatio().
void qzSimplificationGeometry::apply(const tCollapseRecord& record) {
  qzVertexBuffer& vertices = *getVertexBuffer();
  const int kept = int(record.keptVertex), removed = int(record.removedVertex);
  mParents[std::size_t(removed)] = std::uint32_t(kept);
  vertices.Position3(kept) = vertices.Position3(removed) = record.mergedPosition;
  if (hasNormals()) vertices.Normal3(kept) = vertices.Normal3(removed) = record.mergedNormal;
}

// Correct only in reverse order of apply(): the kept position stored in a record already includes
// the merges before it, so undoing an older record first would leave a newer state behind.
void qzSimplificationGeometry::undo(const tCollapseRecord& record) {
  qzVertexBuffer& vertices = *getVertexBuffer();
  const int kept = int(record.keptVertex), removed = int(record.removedVertex);
  mParents[std::size_t(removed)] = std::uint32_t(removed);
  vertices.Position3(kept) = record.keptPosition;
  vertices.Position3(removed) = record.removedPosition;
  if (hasNormals()) {
    vertices.Normal3(kept) = record.keptNormal;
    vertices.Normal3(removed) = record.removedNormal;
  }
}

void qzSimplificationGeometry::setSimplificationRatio(float ratio) {
  const std::int64_t N = std::int64_t(mCollapses.size());
  // A ratio that is not a number selects no record.
  if (N == 0 || std::isnan(ratio) || !hasPositions()) return;
  // The records index the maps and the buffer: they must span it.
  if (mParents.size() != vertexCount()) {
    std::cout << "qzSimplificationGeometry: the vertex buffer has " << vertexCount()
              << " vertices, not those the collapse records were built for" << std::endl;
    return;
  }
  // Clamped so that the index is valid for the records at hand; N is at least 1 here.
  const std::int64_t c = std::int64_t(std::min<std::uint64_t>(mCurrent, std::uint64_t(N - 1)));
  std::int64_t i;
  // Looks for the first record whose ratio is not above the requested one, walking from the
  // current record. With ratios 1, 0.9, 0.7, 0.5 and a request of 0.8 from record 0, it stops at
  // record 2. If none is low enough, the last record is used.
  if (mCollapses[std::size_t(c)].ratio > ratio) {
    i = c;
    while (i < N - 1 && mCollapses[std::size_t(i)].ratio > ratio) ++i;
  } else {
    // Walks back past each record that still satisfies the request, then steps one forward. From
    // record 2 in the same example, a request of 0.95 passes 0.7 and 0.9, stops at record 0 and
    // selects record 1.
    std::int64_t n = c;
    while (n >= 0 && mCollapses[std::size_t(n)].ratio <= ratio) --n;
    // Ratios read from a stream need not fall: stay within the records.
    i = std::min(n + 1, N - 1);
  }
  // At most one of these two loops does anything: forward applies the records after c, backward
  // undoes them down to, but not including, i.
  for (std::int64_t k = c + 1; k <= i; ++k) apply(mCollapses[std::size_t(k)]);
  for (std::int64_t k = c; k > i; --k) undo(mCollapses[std::size_t(k)]);

  qzVertexBuffer& vertices = *getVertexBuffer();
  const bool normals = hasNormals();
  const std::uint32_t V = vertexCount();
  // Resolves chains in one pass, which relies on a parent having a smaller number than its child.
  // If 9 merged into 5 and 5 into 2, entry 5 already says 2 when 9 is reached, so 9 takes its
  // position from vertex 2.
  for (std::uint32_t j = 0; j < V; ++j) {
    const std::uint32_t r = mParents[j] == j ? j : mRepresentatives[mParents[j]];
    mRepresentatives[j] = r;
    if (r == j) continue;
    vertices.Position3(int(j)) = vertices.Position3(int(r));
    if (normals) vertices.Normal3(int(j)) = vertices.Normal3(int(r));
  }
  mCurrent = std::uint64_t(i);
  // The vertices have just changed, so the renderer's GPU data for this buffer is discarded.
  if (qzHardwareRendererInterface* renderer = qzRendererInterface::GetHardwareRenderer())
    renderer->deleteGPUData(&vertices);
}

qzPointer<qzGeometry> qzSimplificationGeometry::generateSimplifiedGeometry() const {
  const qzVertexBuffer* vertices = getVertexBuffer().get();
  const qzIndexBuffer* indices = getIndexBuffer().get();
  const std::uint32_t V = vertexCount();
  // Maps that do not span the buffer (a clone, an object never loaded)
  // stand for record 0.
  const bool mapped = mParents.size() == V;
  // Surviving vertices are numbered without gaps. With four vertices and 2 merged into 1, the
  // representatives are 0, 1, 1, 3 and the new numbers of 0, 1, 3 are 0, 1, 2.
  std::vector<std::uint32_t> representatives(V), numbers(V, 0);
  std::uint32_t count = 0;
  for (std::uint32_t j = 0; j < V; ++j) {
    const std::uint32_t parent = mapped ? mParents[j] : j;
    representatives[j] = parent == j ? j : representatives[parent];
    if (representatives[j] == j) numbers[j] = count++;
  }
  qzAttributes layout = vertices ? vertices->GetAttributes() : qzAttributes();
  const qzPointer<qzVertexBuffer> compact = new qzVertexBuffer(layout, int(count));
  for (std::uint32_t j = 0; j < V; ++j)
    if (representatives[j] == j) qzMeshUtils::CopyVertexData(vertices, compact.get(), int(j), int(numbers[j]));

  // Indices of either width; absent ones (data left in the file) give no
  // triangles.
  const bool wide = indices && indices->GetIndexType() == qzIndexBuffer::IBT_32;
  const bool present = indices && (wide ? indices->getData() != nullptr
                                        : indices->GetIndexType() == qzIndexBuffer::IBT_16 &&
                                              indices->GetShortData() != nullptr);
  const auto corner = [&](int i) {
    return wide ? std::uint32_t(indices->getData()[i]) : std::uint32_t(indices->GetShortData()[i]);
  };
  std::vector<std::uint32_t> corners;
  // Integer division ignores one or two leftover indices at the end.
  const int T = present ? indices->GetIndexQuantity() / 3 : 0;
  for (int t = 0; t < T; ++t) {
    std::uint32_t r[3];
    bool inside = true;
    for (int k = 0; k < 3; ++k) {
      const std::uint32_t v = corner(3 * t + k);
      // The range test comes before the lookup, and one bad corner rejects the whole triangle.
      inside = inside && v < V;
      r[k] = inside ? representatives[v] : 0;
    }
    // Two corners with the same representative mean the triangle has collapsed, so it is left out.
    // With 2 merged into 1, triangle (1, 2, 3) vanishes while (0, 2, 3) becomes (0, 1, 2) in the
    // new numbering.
    if (inside && r[0] != r[1] && r[1] != r[2] && r[2] != r[0])
      for (const std::uint32_t v : r) corners.push_back(numbers[v]);
  }
  const qzPointer<qzIndexBuffer> compactIndices = meshlib::makeIndexBuffer(corners);
  return qzPointer<qzGeometry>(new qzGeometry(compact.get(), compactIndices.get()));
}

// Collapse records and the current ratio take no part in the comparison made here.
bool qzSimplificationGeometry::Equals(const qzRttiInterface* other) const {
  return other && other->IsDerived(TYPE) && qzGeometry::Equals(other);
}

// Records and maps are not copied here, so a newly created clone has no sequence of its own until
// one is built. A target of an unrelated type is refused.
bool qzSimplificationGeometry::Clone(qzRttiInterface*& target) const {
  if (target == nullptr)
    target = new qzSimplificationGeometry();
  else if (!target->IsDerived(TYPE))
    return false;
  return qzGeometry::Clone(target);
}

void qzSimplificationGeometry::Load(qzBaseStream& stream, qzLink* link) {
  qzGeometry::Load(stream, link);
  std::uint32_t V = 0, N = 0;
  stream.Read(V);
  stream.Read(N);
  mCurrent = 0;
  mCollapses.clear();
  mParents.clear();
  mRepresentatives.clear();
  // Kept for PostLink(), which can compare it with the real vertex count once the buffer is
  // linked.
  mLoadedVertexCount = V;
  // Checked before the resize, so a corrupt count cannot trigger a huge allocation.
  if (!stream.checkRemaining(std::int64_t(N), kRecordBytes, "simplification records")) return;
  mCollapses.resize(N);
  for (std::uint32_t k = 0; k < N; ++k) {
    tCollapseRecord& record = mCollapses[k];
    stream.Read(record.removedPosition);
    stream.Read(record.keptPosition);
    stream.Read(record.mergedPosition);
    stream.Read(record.removedNormal);
    stream.Read(record.keptNormal);
    stream.Read(record.mergedNormal);
    std::uint32_t removed = 0, kept = 0;
    stream.Read(removed);
    stream.Read(kept);
    stream.Read(record.ratio);
    record.removedVertex = removed;
    record.keptVertex = kept;
    // Record 0 merges nothing; every other one merges a vertex into a
    // smaller one of the same mesh.
    const bool valid = k == 0 ? removed < V && kept < V : kept < removed && removed < V;
    // The kept < removed rule is what lets the ascending passes over mParents resolve chains, and
    // it also rules out cycles.
    if (!valid && !stream.isStreamError()) {
      std::cout << "qzSimplificationGeometry: collapse record " << k << " merges vertex " << removed << " into "
                << kept << " of " << V << " vertices" << std::endl;
      stream.setStreamError();
    }
  }
  // All or nothing: a sequence with a gap could be neither replayed nor undone.
  if (stream.isStreamError()) mCollapses.clear();
}

bool qzSimplificationGeometry::PostLink() {
  const bool linked = qzGeometry::PostLink();
  // The buffer's data may still lie in the file (loaded later): only a
  // layout without positions rules the records out.
  const qzVertexBuffer* vertices = getVertexBuffer().get();
  if (!mCollapses.empty() && !(vertices && vertices->GetAttributes().GetPositionChannels() >= 3)) {
    std::cout << "qzSimplificationGeometry: the vertex buffer has no positions; the collapse records are dropped"
              << std::endl;
    mCollapses.clear();
  }
  if (!mCollapses.empty() && mLoadedVertexCount != vertexCount()) {
    std::cout << "qzSimplificationGeometry: the collapse records were stored for " << mLoadedVertexCount
              << " vertices, the vertex buffer has " << vertexCount() << "; the records are dropped" << std::endl;
    mCollapses.clear();
  }
  // Has to follow the base class linking, since the maps are sized from the vertex buffer.
  resetMaps();
  return linked;
}

// Field order and widths must match Load() and kRecordBytes; the casts fix counts and vertex
// numbers at four bytes.
void qzSimplificationGeometry::Save(qzBaseStream& stream) const {
  qzGeometry::Save(stream);
  stream.Write(vertexCount());
  stream.Write(std::uint32_t(mCollapses.size()));
  for (const tCollapseRecord& record : mCollapses) {
    stream.Write(record.removedPosition);
    stream.Write(record.keptPosition);
    stream.Write(record.mergedPosition);
    stream.Write(record.removedNormal);
    stream.Write(record.keptNormal);
    stream.Write(record.mergedNormal);
    stream.Write(std::uint32_t(record.removedVertex));
    stream.Write(std::uint32_t(record.keptVertex));
    stream.Write(record.ratio);
  }
}

int qzSimplificationGeometry::GetDiskUsed(const qzBaseStream& stream) const {
  // The 8 covers the two counts ahead of the records. Ten records add 8 + 10 * 84 = 848 bytes to
  // the base size.
  return qzGeometry::GetDiskUsed(stream) + 8 + int(kRecordBytes * mCollapses.size());
}

// The returned object still needs PostLink() before its maps span the vertex buffer.
qzRttiInterface* qzSimplificationGeometry::Factory(qzBaseStream& stream) {
  auto* geometry = new qzSimplificationGeometry();
  geometry->Load(stream, new qzLink(geometry));
  return geometry;
}

void qzSimplificationGeometry::RegisterFactory() { RegisterFactoryFunction(TYPE.GetName(), &Factory); }
void qzSimplificationGeometry::UnRegisterFactory() { UnregisterFactoryFunction(TYPE.GetName()); }

} // namespace qz
