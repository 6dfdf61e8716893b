/*
 * Drives a frame of the software rasteriser: setters store the inputs in the private data, and
 * renderScene checks them, prepares the transforms and draws the tiles as jobs on a thread pool.
 * Both pools receive the private data as an untyped pointer, which the functors cast back. Work
 * counted per job in one frame sets the tile order of the next. Nothing is drawn until
 * setNoThreads has been called, because the thread count starts at zero.
 */
#include "srRasterizerPrivate.h"

#include <qzSoftwareRenderer/srDrawBuffer.h>

#include <qzCommonAddOns/qzGenericBVH.h>

#include <qzSceneGraph/qzCamera.h>

#include <algorithm>
#include <numeric>

namespace sr {

void tTransformInstanceFunctor::operator()(std::uint32_t job, std::uint32_t, void* data) const {
  impl::transformInstances(*static_cast<srRasterizer::tRasterizerData*>(data), job);
}

void tDrawTileFunctor::operator()(std::uint32_t job, std::uint32_t thread, void* data) const {
  using tData = srRasterizer::tRasterizerData;
  auto* d = static_cast<tData*>(data);
  const std::uint32_t tile = d->tileOrder[job];
  // Turns the frame's switches into template arguments, bit 0 first. Orthographic with culling and
  // no face normals gives 1 + 2 = 3, hence drawTile<true, true, false>. The cases must match the
  // sum built in renderScene.
  switch (d->tileJob) {
  case 0: tData::drawTile<false, false, false>(d, tile, job, thread); break;
  case 1: tData::drawTile<true, false, false>(d, tile, job, thread); break;
  case 2: tData::drawTile<false, true, false>(d, tile, job, thread); break;
  case 3: tData::drawTile<true, true, false>(d, tile, job, thread); break;
  case 4: tData::drawTile<false, false, true>(d, tile, job, thread); break;
  case 5: tData::drawTile<true, false, true>(d, tile, job, thread); break;
  case 6: tData::drawTile<false, true, true>(d, tile, job, thread); break;
  default: tData::drawTile<true, true, true>(d, tile, job, thread); break;
  }
}

srRasterizer::srRasterizer() : data(new tRasterizerData) {
  data->drawTilePool = new srThreadPool<tDrawTileFunctor>(tDrawTileFunctor{}, 1);
  data->transformPool = new srThreadPool<tTransformInstanceFunctor>(tTransformInstanceFunctor{}, 1);
}

// The pools go first, since their jobs work on the contexts and transforms freed after them; data
// goes last because it holds all these pointers.
srRasterizer::~srRasterizer() {
  delete data->drawTilePool;
  delete data->transformPool;
  delete[] data->tileContexts;
  delete[] data->instanceTransforms;
  delete data->rootTransform;
  delete data;
}

void srRasterizer::tRasterizerData::planTileJobs(std::uint32_t noTiles) {
  // A new tile count makes the old work meaningless, so it is zeroed and the sort below leaves row
  // order.
  if (tileWork.size() != noTiles) tileWork.assign(noTiles, 0);
  tileOrder.resize(noTiles);
  std::iota(tileOrder.begin(), tileOrder.end(), 0u);
  // Stability keeps equal tiles in row order: work {5, 9, 5} gives the order 1, 0, 2.
  std::stable_sort(tileOrder.begin(), tileOrder.end(),
                   [this](std::uint32_t a, std::uint32_t b) { return tileWork[a] > tileWork[b]; });
  jobWork.assign(noTiles, 0);
}

void srRasterizer::tRasterizerData::sumTileWork() {
  // Undoes the permutation, so tileOrder must still be the one the batch ran with. Order {1, 0, 2}
  // with jobWork {7, 3, 4} gives tileWork {3, 7, 4}.
  for (std::size_t job = 0; job < tileOrder.size(); ++job) tileWork[tileOrder[job]] = jobWork[job];
}

void srRasterizer::setCamera(const qz::qzCamera* camera) { data->camera = camera; }
void srRasterizer::setSceneHierarchy(const srSceneHierarchy* scene) { data->scene = scene; }
void srRasterizer::setDrawBuffer(srDrawBuffer* drawBuffer) { data->drawBuffer = drawBuffer; }
void srRasterizer::setBackFaceCullingState(bool cullBackFaces) { data->cullBackFaces = cullBackFaces; }
void srRasterizer::setSubPixelOffset(const Wm4::Vector2<float>& offset) { data->subPixelOffset = offset; }

// Keeps the pointers without copying, so the caller's arrays must outlive the frames drawn with
// them.
void srRasterizer::setClipPlanes(const Wm4::Vector4<float>* planes, const std::uint32_t* planeMasks,
                                 const std::uint32_t* groupSizes, std::uint32_t noPlanes, std::uint32_t noGroups) {
  // Compared before noPlanes is overwritten below; the same count reuses each context's clip
  // arrays.
  if (noPlanes != data->noPlanes)
    for (std::uint32_t t = 0; t < data->noThreads; ++t) data->tileContexts[t].allocateClipArrays(noPlanes);
  data->clipPlanes = planes;
  data->planeMasks = planeMasks;
  data->groupSizes = groupSizes;
  data->noPlanes = noPlanes;
  data->noGroups = noGroups;
}

void srRasterizer::setNoThreads(std::uint32_t n) {
  if (n < 2) n = 1;
  // The count starts at 0, so the first call gets past this even for one thread.
  if (n == data->noThreads) return;
  delete[] data->tileContexts;
  data->tileContexts = new tTriangleTileContext[n];
  for (std::uint32_t t = 0; t < n; ++t) {
    data->tileContexts[t].heap = new impl::tTraversalHeap;
    // New contexts must be sized for the planes already set, as setClipPlanes reallocates only
    // when the count changes.
    data->tileContexts[t].allocateClipArrays(data->noPlanes);
  }
  data->noThreads = n;
  data->drawTilePool->setNoThreads(n);
  data->transformPool->setNoThreads(n);
}

void srRasterizer::renderScene() {
  const srSceneHierarchy* scene = data->scene;
  if (!scene || !scene->getSceneBVH() || scene->getSceneBVH()->getNoPrimitives() <= 0 ||
      scene->getSceneBVH()->getNodes().empty() || data->noThreads == 0)
    return;
  if (!data->camera || !data->drawBuffer) return;
  data->exactArithmetic = impl::exactArithmetic();
  impl::prepareFrame(*data);

  srDrawBuffer& buffer = *data->drawBuffer;
  const std::int32_t required = srScreenBuffer::DEPTH | srScreenBuffer::IDENTIFIER |
                                srScreenBuffer::SURFACE_COLOR | srScreenBuffer::NORMAL;
  // Every required channel must be present; a plain non-zero test would accept a buffer with just
  // one.
  if ((buffer.getContents() & required) != required) return;
  const std::uint32_t noTiles = buffer.getNoTilesX() * buffer.getNoTilesY();
  // A buffer whose storage is missing (a failed allocation, or not sized
  // yet) is not drawn into.
  if (noTiles == 0 || buffer.getNoTileHierarchies() < noTiles || !buffer.getDepthChannel() ||
      !buffer.getIdentifierChannel() || !buffer.getSurfaceColorChannel() || !buffer.getNormalChannel())
    return;
  const bool faceNormalChannel = (buffer.getContents() & srScreenBuffer::FACE_NORMAL) != 0;
  if (faceNormalChannel && !buffer.getFaceNormalChannel()) return;
  data->tileJob = std::uint32_t(data->orthographic) + 2 * std::uint32_t(data->cullBackFaces) +
                  4 * std::uint32_t(faceNormalChannel);
  data->planTileJobs(noTiles);
  data->drawTilePool->setJobsData(noTiles, data);
  data->drawTilePool->start();
  // Reads what the jobs wrote to jobWork, so it has to follow the whole batch.
  data->sumTileWork();
}

} // namespace sr
