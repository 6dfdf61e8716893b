#pragma once

// The rasteriser's private records, shared by its translation units and its
// tests: transform records, per-thread tile contexts, the traversal heap and
// the private data. The stages, in the order of a frame:
//   srInstanceTransforms.cpp  transform records, leaf vertex setup, clip planes
//   srTileJobs.cpp            the tile jobs (node tests, traversal)
//   srTriangleKernels.cpp     the triangle kernels

#include <qzSoftwareRenderer/srRasterizer.h>
#include <qzSoftwareRenderer/srSceneHierarchy.h>
#include <qzSoftwareRenderer/srThreadPool.h>

#include "srSimd.h"

#include <qzCommonAddOns/qzBBox.h>

#include <Wm4/Matrix3.h>
#include <Wm4/Matrix4.h>

#include <cstdint>
#include <vector>

class qzGenericBVH;

namespace sr {

class srTileHierarchy;

/// Object space to screen for one instance (or the scene hierarchy's root,
/// with the identity): M = H x C and N = Cn x R. Coefficients are kept
/// broadcast to four lanes and once as scalars.
struct alignas(16) srRasterizer::tInstanceTransform {
  __m128 depthRow[4]; // column 2 of M (orthographic: D = z) or 3 (perspective: D = w)
  __m128 xRow[4];     // column 0 of M
  __m128 yRow[4];     // column 1 of M
  __m128 normalMatrix[9];
  float depthRowScalar[4];
  float xRowScalar[4];
  float yRowScalar[4];
  float normalMatrixScalar[9];
};

/// An element of the traversal heap.
struct srRasterizer::tTraversalEntry {
  static constexpr std::uint32_t sSceneNode = 0xFFFFFFFFu;
  static constexpr std::uint32_t sClipped = 0x40000000u;
  static constexpr std::uint32_t sNodeMask = 0x3FFFFFFFu;

  /// Index into the scene's instances, or sSceneNode for the scene hierarchy.
  std::uint32_t instance;
  /// Bits 0-29 the node, bit 30 set when the node straddles a clip group.
  std::uint32_t node;
  /// Screen rectangle inside the tile, x0 | x1 << 8 | y0 << 16 | y1 << 24, inclusive.
  std::uint32_t box;
  /// Nearness of the node's nearest corner; +infinity when it reaches the
  /// camera (near) plane.
  float key;
};

namespace impl {

/// Binary max-heap on the key; grows only. On equal keys the push order of
/// siblings decides which is drawn first (see the traversal).
struct tTraversalHeap {
  static constexpr std::uint32_t sInitialEntries = 65536;
  static constexpr std::uint32_t sGrowth = 16384;

  tTraversalHeap() : entries(sInitialEntries, srRasterizer::tTraversalEntry{0, 0, 0, 0.0f}) {}
  bool empty() const { return count == 0; }
  void pushEntry(const srRasterizer::tTraversalEntry& entry);
  srRasterizer::tTraversalEntry popEntry();

  std::vector<srRasterizer::tTraversalEntry> entries;
  std::uint32_t count = 0;
};

/// Kernel slots in use: the triangle's three edge functions. The context
/// counts sPlaneSlots; the spare slots would hold zero, which passes every
/// test and adds nothing, so the kernels leave them out.
constexpr unsigned sEdgeSlots = 3;
constexpr unsigned sPlaneSlots = 16;
constexpr unsigned sStackEntries = 32;
/// The float that stands for an unbounded side of a rectangle: 2^31 - 4096.
constexpr float sUnbounded = 2147479552.0f;

/// One block of the tile and its four children, in the kernels' descent.
struct alignas(16) tDescentEntry {
  /// Per edge, lane c: the value at the best corner of child c (Morton order).
  __m128 planes[sEdgeSlots];
  std::uint32_t block;
  /// Hierarchy level of the children; sNoLevels marks a 2x2 pixel quad.
  std::uint32_t level;
  /// The entry of the enclosing block; -1 - c for root block c.
  std::int32_t parent;
  std::uint8_t visited;
  std::uint8_t dirty;
};

} // namespace impl

/// One worker thread's scratch for the tile it draws.
struct alignas(16) srRasterizer::tTriangleTileContext {
  float nodeScratch[16];
  // The leaf's vertices, structure of arrays carved from vertexBlock.
  float* x = nullptr;
  float* y = nullptr;
  float* z = nullptr;
  float* depth = nullptr; // D: w (perspective) or the projected z (orthographic)
  float* inverseDepth = nullptr;
  float* screenX = nullptr; // relative to the tile origin
  float* screenY = nullptr;
  float* nx = nullptr; // object space
  float* ny = nullptr;
  float* nz = nullptr;
  float* viewNx = nullptr; // view space
  float* viewNy = nullptr;
  float* viewNz = nullptr;
  /// The same vertices' screen records, four floats each: X, Y (relative
  /// to the tile origin), D and 1 / D, so that the tile job loads a corner
  /// with one vector read.
  float* screenRecords = nullptr;
  /// The same vertices' pixel cells, as the tile job's first look at a
  /// leaf's triangles codes them (srLeafTriangles.h).
  std::uint64_t* cellCodes = nullptr;
  std::uint32_t vertexCapacity = 0;
  impl::tDescentEntry descentStack[impl::sStackEntries];
  __m128* clipScratch = nullptr;
  Wm4::Vector4<float>* objectPlanes = nullptr;
  std::uint32_t* objectGroupSizes = nullptr;
  std::int32_t noObjectPlanes = 0;
  std::int32_t noObjectGroups = 0;
  __m128 tileOriginX;
  __m128 tileOriginY;
  std::int32_t tileMax = 0;
  std::uint32_t noLevels = 0;
  float* depthChannel = nullptr;
  std::uint32_t* identifierChannel = nullptr;
  std::uint32_t* surfaceColorChannel = nullptr;
  std::uint32_t* normalChannel = nullptr;
  std::uint32_t* faceNormalChannel = nullptr;
  srTileHierarchy* tileHierarchy = nullptr;
  const srSceneHierarchy::tMaterialData* material = nullptr;
  impl::tTraversalHeap* heap = nullptr;
  std::uint32_t planeSlotCount = impl::sPlaneSlots;
  /// srFastMath's mode for this frame.
  bool exactArithmetic = false;
  // The node tests' last object-space transformation (rows of its
  // homogeneous matrix), so that a subtree's tests convert the planes'
  // transformation once.
  const qz::qzGenericTransformation<float>* cachedTransformation = nullptr;
  float cachedHomogeneous[16];
  float* vertexBlock = nullptr;

  tTriangleTileContext();
  ~tTriangleTileContext();
  tTriangleTileContext(const tTriangleTileContext&) = delete;
  tTriangleTileContext& operator=(const tTriangleTileContext&) = delete;

  /// Room for count vertices (rounded up to four); old contents go.
  void ensureVertexCapacity(std::uint32_t count);
  /// Clip arrays for noPlanes planes (none for 0).
  void allocateClipArrays(std::uint32_t noPlanes);
  void freeClipArrays();
};

struct tTransformInstanceFunctor {
  void operator()(std::uint32_t job, std::uint32_t thread, void* data) const;
};
struct tDrawTileFunctor {
  void operator()(std::uint32_t job, std::uint32_t thread, void* data) const;
};

struct srRasterizer::tRasterizerData {
  /// The state of a rasteriser (a nested type reaches its owner's members).
  static tRasterizerData& Of(srRasterizer& rasterizer) { return *rasterizer.data; }

  /// The tile jobs: one per combination of the frame-wide switches. job
  /// is the place of tile in tileOrder, and so its slot in jobWork.
  template <bool orthographic, bool cullBackFaces, bool faceNormalChannel>
  static void drawTile(tRasterizerData* data, std::uint32_t tile, std::uint32_t job, std::uint32_t thread);
  /// The triangle kernels: the tile job's switches and the leaf's.
  template <bool orthographic, bool cullBackFaces, bool faceNormalChannel, bool clipped, bool flatNormals>
  static void drawTriangle(const tRasterizerData* data, tTriangleTileContext& context, std::uint32_t i0,
                           std::uint32_t i1, std::uint32_t i2, const tInstanceTransform& transform, std::uint32_t id);

  const qz::qzCamera* camera = nullptr;
  const srSceneHierarchy* scene = nullptr;
  srDrawBuffer* drawBuffer = nullptr;
  tInstanceTransform* rootTransform = nullptr;
  tInstanceTransform* instanceTransforms = nullptr;
  tTriangleTileContext* tileContexts = nullptr;
  const Wm4::Vector4<float>* clipPlanes = nullptr;
  const std::uint32_t* planeMasks = nullptr;
  const std::uint32_t* groupSizes = nullptr;
  std::uint32_t noPlanes = 0;
  std::uint32_t noGroups = 0;
  srThreadPool<tDrawTileFunctor>* drawTilePool = nullptr;
  srThreadPool<tTransformInstanceFunctor>* transformPool = nullptr;
  std::uint32_t noThreads = 0;
  std::uint32_t instanceCapacity = 0;
  std::uint32_t noInstanceTransforms = 0;
  Wm4::Vector2<float> subPixelOffset{0.5f, 0.5f};
  bool cullBackFaces = true;

  // Per frame.
  Wm4::Matrix4<float> cameraMatrix;  // C: view-projection x viewport
  Wm4::Matrix3<float> normalCamera;  // Cn
  std::uint32_t transformChunk = 0;
  bool orthographic = false;
  bool exactArithmetic = false;
  std::uint32_t tileJob = 0; // orthographic + 2 cullBackFaces + 4 faceNormalChannel

  /// The tiles in the order their jobs are handed out: heaviest first by
  /// the work each did in the last frame, ties in row order, so that the
  /// batch ends on light tiles rather than on a heavy one handed out late
  /// (worse when its worker shares a processor on a busy machine). The
  /// work is counted (nodes popped plus triangles handed to the kernels),
  /// not timed, so the order follows the scene, not the machine's load.
  /// Tiles share no pixel, so the order does not change the image.
  std::vector<std::uint32_t> tileOrder;
  std::vector<std::uint64_t> jobWork;  // per job, written by the job alone
  std::vector<std::uint64_t> tileWork; // per tile, from the last frame
  /// The order for a frame of noTiles tiles; with no history, or a new
  /// tile count, row order.
  void planTileJobs(std::uint32_t noTiles);
  /// After the batch: each tile's work, for the next frame's plan.
  void sumTileWork();
};

namespace impl {

/// Builds a record from M and N (row-major, M for row vectors, N for
/// column vectors).
void buildTransformRecord(srRasterizer::tInstanceTransform& record, const Wm4::Matrix4<float>& m,
                          const Wm4::Matrix3<float>& n, bool orthographic);
/// The root record and every instance's record for this frame; returns when
/// all transform jobs are done.
void prepareFrame(srRasterizer::tRasterizerData& data);
void transformInstances(srRasterizer::tRasterizerData& data, std::uint32_t job);

/// Gathers and projects the remapped vertices [vertexStart, vertexEnd) of
/// a leaf into the context: their positions from `positions` (the model's
/// in remap order, see srSceneHierarchy::tSrcModelPositions) when given and
/// without normals, through the remap otherwise. False, nothing projected,
/// when the range is empty or reversed.
template <bool orthographic, bool withNormals>
bool setupVertices(const srSceneHierarchy::tSrcModelData& model, const float* positions,
                   const srRasterizer::tInstanceTransform& transform, srRasterizer::tTriangleTileContext& context,
                   std::uint32_t vertexStart, std::uint32_t vertexEnd);

/// The applicable clip planes in the instance's object space, in the
/// context. Uses the whole linear part (scale included), as the vertices do.
void transformClipPlanes(srRasterizer::tTriangleTileContext& context,
                         const qz::qzGenericTransformation<float>* transformation, const Wm4::Vector4<float>* planes,
                         const std::uint32_t* planeMasks, const std::uint32_t* groupSizes, std::uint32_t noPlanes,
                         std::uint32_t noGroups, std::uint32_t excludedFlags);

/// A world plane (n, d) moved into the object space of the homogeneous
/// matrix h (row-vector layout, row 3 the translation).
Wm4::Vector4<float> planeToObjectSpace(const Wm4::Vector4<float>& plane, const float* h);

/// Where a triangle's descent starts: blocks of side 2^k at hierarchy level
/// rootLevel = L - k, the smallest such that at most 2 x 2 of them hold the
/// inclusive box (1 <= k <= L: never single pixels).
struct tRootBlocks {
  unsigned k;
  unsigned rootLevel;
  std::uint32_t bx, by;   // the first block, in blocks
  bool used[4];           // Morton order: (bx, by), (bx + 1, by), (bx, by + 1), (bx + 1, by + 1)
  std::uint32_t codes[4]; // Morton codes of the four blocks at rootLevel
};
tRootBlocks computeRootBlocks(std::uint32_t xLo, std::uint32_t xHi, std::uint32_t yLo, std::uint32_t yHi,
                              unsigned noLevels);
/// After a triangle's descent: carries the rise of the root blocks' cells
/// (bit c of raised: the cell codes[c] of level a rose) up the hierarchy; a
/// cell takes the farthest depth of its four children when that is nearer,
/// level by level up to level 0, while some cell of the level rose.
void raiseAncestors(srTileHierarchy& hierarchy, unsigned a, const std::uint32_t codes[4], unsigned raised);

/// The node test of the tile jobs: false when the node's box has no sample
/// in the tile, lies behind the eye (before the near plane) or is removed by
/// a clip group; otherwise its nearness key and packed rectangle, with the
/// clipped bit added to node when a group straddles it. transformation null:
/// the box is in world space.
template <bool orthographic>
bool testNode(const srRasterizer::tRasterizerData& data, srRasterizer::tTriangleTileContext& context,
              const qzBBox& box, std::uint32_t& node, const srRasterizer::tInstanceTransform& record,
              std::uint32_t mask, const qz::qzGenericTransformation<float>* transformation, float& key,
              std::uint32_t& packedBox);
/// 1: no clip group touches the box; 0: one may remove part of it; -1: one
/// removes all of it.
int testClipGroups(const srRasterizer::tRasterizerData& data, srRasterizer::tTriangleTileContext& context,
                   const qzBBox& box, const qz::qzGenericTransformation<float>* transformation, std::uint32_t mask);
/// The occlusion test against the tile's depth pyramid.
bool isNodeVisible(const srRasterizer::tTriangleTileContext& context, const srRasterizer::tTraversalEntry& entry);

} // namespace impl

} // namespace sr
