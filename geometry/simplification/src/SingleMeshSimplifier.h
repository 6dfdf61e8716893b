#pragma once

// One run of SingleMeshSimplification::SimplifyMesh: cheapest-first edge
// collapse over flat tables of 32-bit ids.
//
// The input is copied into a working vertex buffer; coincident vertices are
// welded into position classes (quantised 21-bit keys, radix-sorted), and
// within a class vertices whose weighted attributes agree become one
// representative. Triangles, edges and per-position corner lists are then
// tabled once; a collapse merges the two ends' corner lists in place,
// re-costs only the kept position's ring and updates every error matrix by
// differences. Flags ride in the top bits of ids: a duplicate in the
// position map, a boundary edge in an edge slot, the corner number in a
// corner code.
//
// The tables are public for the tests, which run the stages one by one.
// A run is used by one thread; it reads the mesh and never changes it.

#include "CollapseErrorMetric.h"
#include "EdgeHeap.h"
#include "ExchangeSortOrder.h"
#include "HugePageAllocator.h"

#include <qzSimplificationLib/qzSimplificationOutput.h>

#include <qzSceneGraph/qzPointer.h>

#include <Wm4/Vector3.h>

#include <cstdint>
#include <list>
#include <span>
#include <tuple>
#include <utility>
#include <vector>

namespace qz {
class qzIndexBuffer;
class qzProgressNotifierInterface;
class qzTriMesh;
class qzVertexBuffer;
} // namespace qz

namespace SingleMeshSimplification {

class SingleMeshSimplifier {
public:
  using tCostLog = std::list<std::pair<float, unsigned int>>;
  using tOutput = MultiPassSimplification::qzSimplificationOutput;
  using tTriangle = qz::collapse::tTriangle;
  using tErrorMatrix = qz::collapse::tErrorMatrix;

  /// Position map: a duplicate's value; edge slot: a boundary edge.
  static constexpr std::uint32_t kTopBit = 0x80000000u;
  /// A corner code: the triangle id in the low 30 bits, the corner above.
  static constexpr std::uint32_t kTriangleMask = 0x3fffffffu;
  static constexpr int kCornerShift = 30;

  static constexpr std::uint32_t triangleOf(std::uint32_t code) { return code & kTriangleMask; }
  static constexpr int cornerOf(std::uint32_t code) { return int(code >> kCornerShift); }
  static constexpr std::uint32_t cornerCode(std::uint32_t triangle, int corner) {
    return triangle | (std::uint32_t(corner) << kCornerShift);
  }

  static constexpr std::uint32_t kNoLine = 0xffffffffu;
  struct tEdge {
    std::uint32_t end[2];
    Wm4::Vector3<float> optimum;
    /// Where the edge's line constraint matrix is kept, or kNoLine for the
    /// zero matrix: most edges are inner edges of smooth regions and never
    /// carry one.
    std::uint32_t line = kNoLine;
  };
  /// One entry of a corner list: its code and the pool indices of the next
  /// and the previous entries (−1 at the ends), so that a triangle leaves
  /// the list of its third corner in O(1).
  struct tCorner {
    std::uint32_t code;
    std::int32_t next;
    std::int32_t previous;
  };
  /// An edge around the kept position: its other end and the corner code
  /// whose slot holds it (the slot of that corner number).
  struct tRingEntry {
    std::uint32_t neighbour;
    std::uint32_t code;
  };

  /// The arguments of SimplifyMesh, borrowed for the run. Level mode needs
  /// both targets and output.
  SingleMeshSimplifier(const qz::qzTriMesh& mesh, const std::vector<unsigned int>* targets, tOutput* output,
                       tCostLog* costLog, const qz::qzVertexBuffer* weights,
                       qz::qzProgressNotifierInterface* progress);
  /// Gives back the CPU data it loaded, if a stage left early.
  ~SingleMeshSimplifier();
  SingleMeshSimplifier(const SingleMeshSimplifier&) = delete;
  SingleMeshSimplifier& operator=(const SingleMeshSimplifier&) = delete;

  /// prepare, then simplify: the result code of SimplifyMesh.
  unsigned int run();
  /// The working copy, the weld, the tables, the error and the heap: 0,
  /// 16 when cancelled or 32 for a mesh that cannot be read (no buffer, no
  /// data, fewer than three position channels, an index not below the
  /// vertex count); what was loaded is given back then, and nothing is
  /// written. Throws std::bad_alloc when memory runs out.
  unsigned int prepare();
  /// The removal goal, the levels and the collapse loop: 0 or 16.
  unsigned int simplify();

  // The tables, valid after prepare (read by the tests).
  const tTable<std::uint32_t>& positionMap() const { return mPositionMap; }
  const tTable<tTriangle>& triangles() const { return mTriangles; }
  const tTable<tEdge>& edges() const { return mEdges; }
  const tTable<tErrorMatrix>& positionMatrices() const { return mPositionMatrices; }
  /// The line constraint matrix of an edge (zero when it has none).
  tErrorMatrix edgeMatrix(std::uint32_t edge) const {
    return mEdges[edge].line == kNoLine ? tErrorMatrix{} : mLines[mEdges[edge].line];
  }
  const std::vector<qz::collapse::tAttributeTerm>& terms() const { return mTerms; }
  const EdgeHeap& heap() const { return mHeap; }
  std::uint32_t boundaryEdgeCount() const { return mBoundaryEdges; }
  std::uint32_t droppedTriangles() const { return mDropped; }
  bool attributeFlag() const { return mAttributeFlag; }
  const qz::collapse::tMetricTables& metric() const { return mMetric; }
  /// The triangle codes of a position's corner list, in list order.
  std::vector<std::uint32_t> cornerList(std::uint32_t position) const;
  /// Whether moving both ends of an edge to x turns a triangle around them
  /// (one that does not hold both) across its opposite edge.
  bool foldsOver(std::uint32_t edge, const Wm4::Vector3<float>& x) const;
  /// The room the tables kept between runs hold, all threads together.
  static std::size_t keptTableBytes();

private:
  bool cancelled() const;
  void giveBackSources();
  bool indicesAreValid() const;
  std::uint32_t index(std::size_t i) const;
  Wm4::Vector3<float> position(std::uint32_t id) const { return mMetric.position(id); }
  qz::collapse::tVector widePosition(std::uint32_t id) const { return mMetric.widePosition(id); }
  /// The plane matrix of a triangle at its corners' places.
  tErrorMatrix planeOf(const tTriangle& t) const {
    return qz::collapse::planeErrorMatrix(widePosition(t.position[0]), widePosition(t.position[1]),
                                          widePosition(t.position[2]));
  }
  std::uint32_t positionId(std::uint32_t vertex) const { return mPositionMap[vertex]; }
  /// The edge id (without flag) in the slot a corner code names.
  std::uint32_t edgeOf(std::uint32_t code) const {
    return mTriangles[triangleOf(code)].edge[cornerOf(code)] & ~kTopBit;
  }

  // Preparation.
  void weld();
  void weldCell(std::span<const std::uint32_t> cell);
  void buildTriangleAndEdgeTables();
  /// Writes every triangle's edge slots; the number of edges.
  std::uint32_t numberEdges();
  void renumberEdges();
  void addPlaneAndBoundaryMatrices();
  /// Also gives the length of each position's list.
  void buildCornerLists(std::vector<std::uint32_t>& listLengths);
  void addFeatureLines(const std::vector<std::uint32_t>& listLengths);
  /// The cost and optimum of the edges edgeAt(0 .. count − 1) from their
  /// ends, two at a time; costs[i] is edgeAt(i)'s.
  template <typename EdgeAt> void costEdges(std::size_t count, EdgeAt edgeAt, float* costs);
  void buildHeap();
  void refreshMetric();

  /// Whether an edge of two or more triangles keeps a line constraint: all
  /// third corners within a 45° wedge around the line from p towards q, or
  /// uses that do not balance. Reads mUses, the (from, to) representatives
  /// of each triangle's directed use of the edge, and mThirds, each
  /// triangle's third position id.
  bool isFeature(const Wm4::Vector3<float>& p, const Wm4::Vector3<float>& q);
  /// Whether the uses in mUses do not balance.
  bool unbalanced();

  // The collapse.
  void prefetchNext(int stage);
  void collectAround(std::uint32_t a, std::uint32_t b);
  void mergeCornerLists(std::uint32_t k, std::uint32_t g);
  void groupMergedVertices();
  std::uint32_t survivorOf(std::uint32_t vertex) const;
  bool updateKeptPosition(std::uint32_t k, std::uint32_t g, const Wm4::Vector3<float>& x);
  void updateRing(std::uint32_t k, const Wm4::Vector3<float>& x);
  /// Takes out of the heap the removed triangles' edges that no live
  /// triangle holds; after the ring, whose kept edges are in mKept.
  void removeOrphanEdges();
  void unlinkCorner(std::uint32_t position, std::uint32_t triangle, int corner);
  void sortRing();
  void subtractEdgeMatrix(std::uint32_t edge, std::uint32_t a, std::uint32_t b);
  void setEdgeMatrix(std::uint32_t edge, std::uint32_t a, std::uint32_t b);

  // Levels.
  void writeReachedLevels();
  tOutput::qzMeshData levelRecord();

  /// The large tables, empty, with the room the last run of this thread
  /// left them: a run takes them over and gives them back emptied, so that
  /// runs one after another do not pay for fresh pages again. The tables
  /// kept by all threads together stay within kKeptTableBytes (a run whose
  /// tables would pass it frees them); a thread's kept tables go when the
  /// thread ends.
  using tKeptTables =
      std::tuple<tTable<std::uint32_t>, tTable<tTriangle>, tTable<tEdge>, tTable<tCorner>, tTable<std::uint32_t>,
                 tTable<std::int32_t>, tTable<tErrorMatrix>, tTable<tErrorMatrix>,
                 tTable<qz::collapse::tAttributeGradient>, tTable<qz::collapse::tAttributeGradient>, EdgeHeap>;
  struct tKept;
  static constexpr std::size_t kKeptTableBytes = std::size_t(512) << 20;
  /// This thread's.
  static tKept& kept();
  auto tables() {
    return std::tie(mPositionMap, mTriangles, mEdges, mCorners, mCornerEntries, mCornerHeads, mPositionMatrices,
                    mLines, mGradients, mGradientSums, mHeap);
  }

  // Arguments.
  const qz::qzTriMesh& mMesh;
  const std::vector<unsigned int>* mTargets;
  tOutput* mOutput;
  tCostLog* mCostLog;
  const qz::qzVertexBuffer* mWeights;
  qz::qzProgressNotifierInterface* mProgress;

  // Sources, held while the working copy and the triangle table are made.
  qz::qzVertexBuffer* mSourceVertices = nullptr;
  qz::qzIndexBuffer* mSourceIndices = nullptr;
  bool mLoadedVertices = false;
  bool mLoadedIndices = false;

  qz::qzPointer<qz::qzVertexBuffer> mWorking;
  std::uint32_t mVertexCount = 0;
  /// Index count / 3.
  std::uint32_t mInputTriangles = 0;
  std::vector<qz::collapse::tAttributeTerm> mTerms;
  bool mAttributeFlag = false;

  tTable<std::uint32_t> mPositionMap;
  tTable<tTriangle> mTriangles;
  tTable<tEdge> mEdges;
  std::uint32_t mBoundaryEdges = 0;
  std::uint32_t mDropped = 0;
  tTable<tCorner> mCorners;
  /// The pool index of corner c of triangle t, at 3t + c.
  tTable<std::uint32_t> mCornerEntries;
  tTable<std::int32_t> mCornerHeads;
  tTable<tErrorMatrix> mPositionMatrices;
  /// The line matrices of the edges that have one, and the free entries.
  tTable<tErrorMatrix> mLines;
  std::vector<std::uint32_t> mFreeLines;
  tTable<qz::collapse::tAttributeGradient> mGradients;
  tTable<qz::collapse::tAttributeGradient> mGradientSums;
  qz::collapse::tMetricTables mMetric;
  EdgeHeap mHeap;

  // Levels and progress.
  std::vector<std::uint64_t> mLevelRemovals;
  std::size_t mNextLevel = 0;
  std::uint64_t mRemoved = 0;
  std::uint64_t mLastRemoval = 0;
  std::uint32_t mLiveTriangles = 0;
  /// The edge whose records prefetchNext brings in.
  std::uint32_t mNextEdge = 0xffffffffu;

  // Per-collapse scratch lists, cleared and reused.
  std::vector<std::uint32_t> mScratchK, mScratchG, mSlots;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> mMergePairs;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> mGroups;
  std::vector<std::uint32_t> mRemovedTriangles;
  std::vector<tRingEntry> mRing, mSortedRing;
  std::vector<std::uint32_t> mRingKeys;
  ExchangeSortOrder mRingOrder;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> mKept;
  std::vector<float> mKeptCosts;
  std::vector<std::uint32_t> mKeptEdges;
  std::vector<std::uint32_t> mAround;
  std::vector<float> mAngles;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> mUses;
  std::vector<std::uint32_t> mThirds;
  std::vector<std::uint64_t> mUseKeys;
  std::vector<std::uint32_t> mGroupStack, mGroupRoots;
  std::vector<qz::collapse::tAttributeGradient> mFreshGradients;
  qz::collapse::tPredictionScratch mPrediction;
};

} // namespace SingleMeshSimplification
