// Feature lines from the draw buffer's channels. Each pair of 4-neighbours
// is judged by one rule, whichever tile asks: a tile paints its own pixels
// of every pair it takes part in, reading the neighbour tiles' channels
// along its border, so tiles are independent and tile order changes
// nothing. Positions and normals of the tile are decoded once into the
// worker's scratch; border pixels of neighbour tiles are decoded the same
// way (the same quad decode) when they are needed.

#include <qzSoftwareRenderer/srGeometryContouring.h>

#include <qzSoftwareRenderer/srDrawBuffer.h>
#include <qzSoftwareRenderer/srThreadPool.h>

#include "buffers/srAlignedMemory.h"
#include "srDeferredSupport.h"

#include <qzSceneGraph/qzCamera.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace sr {

namespace {

/// Per pixel: eye-space position, shading normal, face normal.
struct tPixel {
  float p[3];
  float n[3];
  float m[3];
};

constexpr int sComponents = 9;
// The scratch holds one record per pixel: T² x 9 floats.
static_assert(sizeof(tPixel) == sComponents * sizeof(float));

} // namespace

struct tContouringFunctor {
  void operator()(std::uint32_t job, std::uint32_t thread, void* data) const;
};

struct srGeometryContouring::tContouringData {
  Wm4::ColorRGB featureColor{0.0f, 0.0f, 0.0f};
  srDrawBuffer* drawBuffer = nullptr;
  std::uint32_t tileSize = 0;
  /// One scratch area per worker: a record of nine floats and a paint flag
  /// per pixel of a tile.
  float** scratch = nullptr;
  std::uint32_t noRecords = 1;
  srThreadPool<tContouringFunctor>* pool = nullptr;
  const qz::qzCamera* camera = nullptr;
  Wm4::Vector2<float> subPixelOffset{0.5f, 0.5f};
  tContouringMode mode = FULL;
  float cosCrease = std::cos(0.5235988f);

  // Per call, read by the jobs.
  impl::tPixelToEye pixelToEye;
  std::uint32_t packedColor = 0;
  std::uint32_t noTilesX = 0, noTilesY = 0;
  bool perspective = true;
  bool exact = false;

  void freeScratch() {
    if (!scratch) return;
    for (std::uint32_t i = 0; i < noRecords; ++i) impl::alignedFree(scratch[i]);
    delete[] scratch;
    scratch = nullptr;
  }
  void allocateScratch() {
    if (noRecords == 0) return;
    scratch = new float*[noRecords];
    for (std::uint32_t i = 0; i < noRecords; ++i)
      scratch[i] = tileSize ? impl::alignedAlloc<float>(std::size_t(tileSize) * tileSize * (sComponents * 4 + 1)) : nullptr;
  }
};

namespace {

using tData = srGeometryContouring::tContouringData;

/// Decodes quad `quad` of tile `tile` (origin in pixels) into nine
/// four-lane values: x, y, z, n, m.
template <bool perspective>
void decodeQuad(const tData& d, std::size_t tileBase, std::uint32_t originX, std::uint32_t originY, std::uint32_t quad,
                float* out) {
  const srDrawBuffer& b = *d.drawBuffer;
  const std::size_t at = tileBase + 4 * std::size_t(quad);
  std::uint32_t qx, qy;
  impl::quadOrigin(quad, qx, qy);
  const __m128 px = _mm_add_ps(_mm_set1_ps(float(originX + qx)), _mm_setr_ps(0, 1, 0, 1));
  const __m128 py = _mm_add_ps(_mm_set1_ps(float(originY + qy)), _mm_setr_ps(0, 0, 1, 1));
  __m128 v[sComponents];
  impl::pixelToEye<perspective>(d.pixelToEye, px, py, impl::reciprocalRefined(_mm_load_ps(b.getDepthChannel() + at), d.exact),
                                v[0], v[1], v[2]);
  impl::decodeShadingNormals(_mm_load_si128(reinterpret_cast<const __m128i*>(b.getNormalChannel() + at)), d.exact, v[3],
                             v[4], v[5]);
  impl::decodeFaceNormals(_mm_load_si128(reinterpret_cast<const __m128i*>(b.getFaceNormalChannel() + at)), d.exact,
                          v[6], v[7], v[8]);
  for (int c = 0; c < sComponents; ++c) _mm_store_ps(out + 4 * c, v[c]);
}

float dot(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

/// Which pixel of the pair (lower, upper) a feature paints: 0 none, 1 the
/// lower (smaller x or y), 2 the upper.
int judgePair(const tData& d, std::int32_t idLow, std::int32_t idHigh, const tPixel* low, const tPixel* high) {
  if (idLow == 0 && idHigh == 0) return 0;
  if (idLow != idHigh) return idLow < idHigh ? 1 : 2;
  if (!low) return 0;
  if (std::max(dot(low->n, high->n), dot(low->m, high->m)) < d.cosCrease) return high->m[2] > low->m[2] ? 2 : 1;
  const float delta[3] = {low->p[0] - high->p[0], low->p[1] - high->p[1], low->p[2] - high->p[2]};
  const float a = dot(delta, low->m), b = dot(delta, high->m);
  if (a * b >= 0.0f && std::min(std::fabs(a), std::fabs(b)) > 0.08716f * std::sqrt(dot(delta, delta)))
    return high->p[2] > low->p[2] ? 2 : 1;
  return 0;
}

template <bool perspective, bool geometric>
void contourTile(const tData& d, std::uint32_t job, float* scratch) {
  const srDrawBuffer& b = *d.drawBuffer;
  const std::uint32_t t = d.tileSize, tiles = d.noTilesX;
  const std::uint32_t column = job % tiles, row = job / tiles;
  const std::size_t words = std::size_t(t) * t;
  const std::size_t base = std::size_t(job) * words;
  const auto* ids = reinterpret_cast<const std::int32_t*>(b.getIdentifierChannel());
  auto* colors = reinterpret_cast<std::uint32_t*>(const_cast<srDrawBuffer&>(b).editColorBuffer().editData());

  // The tile's pixels decoded once, one record per pixel in Morton order.
  auto* pixels = reinterpret_cast<tPixel*>(scratch);
  auto unpack = [](const float* quad, std::uint32_t lane, tPixel& out) {
    for (int c = 0; c < sComponents; ++c) (&out.p[0])[c] = quad[4 * c + lane];
  };
  if (geometric)
    for (std::uint32_t q = 0; q < words / 4; ++q) {
      // Records are read only for pixels of an object.
      if ((ids[base + 4 * q] | ids[base + 4 * q + 1] | ids[base + 4 * q + 2] | ids[base + 4 * q + 3]) == 0) continue;
      alignas(16) float quad[36];
      decodeQuad<perspective>(d, base, column * t, row * t, q, quad);
      for (std::uint32_t lane = 0; lane < 4; ++lane) unpack(quad, lane, pixels[4 * q + lane]);
    }
  // A pixel of a neighbour tile; its quad decoded exactly as its own tile would.
  auto other = [&](std::size_t tile, std::uint32_t word, tPixel& out) {
    alignas(16) float quad[36];
    const std::uint32_t tx = std::uint32_t(tile % tiles) * t, ty = std::uint32_t(tile / tiles) * t;
    decodeQuad<perspective>(d, tile * words, tx, ty, word / 4, quad);
    unpack(quad, word % 4, out);
  };

  // Each pair inside the tile is judged once; pairs across a border are
  // judged here for this tile's pixel, and by the neighbour tile for its own.
  std::uint8_t* painted = reinterpret_cast<std::uint8_t*>(pixels + words);
  std::memset(painted, 0, words);
  const bool left = column > 0, right = column + 1 < tiles, down = row > 0, up = row + 1 < d.noTilesY;
  const std::size_t leftTile = job - 1, rightTile = job + 1, downTile = job - tiles, upTile = job + tiles;
  tPixel outside;
  // The verdict on (low, high); the records are fetched only for a pair of
  // one object.
  auto judge = [&](std::int32_t idLow, std::int32_t idHigh, auto&& lowPixel, auto&& highPixel) {
    if (!geometric || idLow != idHigh || idLow == 0) return judgePair(d, idLow, idHigh, nullptr, nullptr);
    return judgePair(d, idLow, idHigh, lowPixel(), highPixel());
  };
  for (std::uint32_t v = 0; v < t; ++v)
    for (std::uint32_t u = 0; u < t; ++u) {
      const std::uint32_t w = impl::mortonEncode(u, v);
      const std::int32_t id = ids[base + w];
      auto self = [&] { return pixels + w; };
      // With the right and the upper neighbour: this pixel is the lower one.
      for (int axis = 0; axis < 2; ++axis) {
        const bool inside = (axis == 0 ? u : v) + 1 < t;
        if (!inside && !(axis == 0 ? right : up)) continue;
        const std::size_t tile = inside ? job : (axis == 0 ? rightTile : upTile);
        const std::uint32_t nw = axis == 0 ? impl::mortonEncode(inside ? u + 1 : 0, v) : impl::mortonEncode(u, inside ? v + 1 : 0);
        const std::int32_t nid = ids[tile * words + nw];
        const int verdict = judge(id, nid, self, [&]() -> const tPixel* {
          if (inside) return pixels + nw;
          other(tile, nw, outside);
          return &outside;
        });
        if (verdict == 1) painted[w] = 1;
        if (verdict == 2 && inside) painted[nw] = 1;
      }
      // With the left and the lower neighbour across the tile border: this
      // pixel is the upper one.
      for (int axis = 0; axis < 2; ++axis) {
        if ((axis == 0 ? u : v) != 0 || !(axis == 0 ? left : down)) continue;
        const std::size_t tile = axis == 0 ? leftTile : downTile;
        const std::uint32_t nw = axis == 0 ? impl::mortonEncode(t - 1, v) : impl::mortonEncode(u, t - 1);
        const std::int32_t nid = ids[tile * words + nw];
        const int verdict = judge(nid, id, [&]() -> const tPixel* {
          other(tile, nw, outside);
          return &outside;
        }, self);
        if (verdict == 2) painted[w] = 1;
      }
    }
  for (std::uint32_t w = 0; w < words; ++w)
    if (painted[w]) colors[base + w] = d.packedColor;
}

} // namespace

void tContouringFunctor::operator()(std::uint32_t job, std::uint32_t thread, void* data) const {
  const auto& d = *static_cast<const srGeometryContouring::tContouringData*>(data);
  float* scratch = d.scratch[thread];
  if (d.mode == srGeometryContouring::IDENTIFIERS_ONLY)
    contourTile<true, false>(d, job, scratch);
  else if (d.perspective)
    contourTile<true, true>(d, job, scratch);
  else
    contourTile<false, true>(d, job, scratch);
}

srGeometryContouring::srGeometryContouring() : data(new tContouringData) {
  data->pool = new srThreadPool<tContouringFunctor>(tContouringFunctor{}, 1);
  data->allocateScratch();
}

srGeometryContouring::~srGeometryContouring() {
  delete data->pool;
  data->freeScratch();
  delete data;
}

void srGeometryContouring::setContouringMode(tContouringMode mode) { data->mode = mode; }
srGeometryContouring::tContouringMode srGeometryContouring::getContouringMode() const { return data->mode; }
void srGeometryContouring::setCreaseAngleThresholdInDegrees(float angle) { data->cosCrease = std::cos(angle * 0.017453292f); }
void srGeometryContouring::setFeaturesColor(const Wm4::ColorRGB& color) { data->featureColor = color; }
void srGeometryContouring::setSubPixelOffset(const Wm4::Vector2<float>& offset) { data->subPixelOffset = offset; }
void srGeometryContouring::setCamera(const qz::qzCamera* camera) { data->camera = camera; }

void srGeometryContouring::setDrawBuffer(srDrawBuffer* drawBuffer) {
  data->drawBuffer = drawBuffer;
  const std::uint32_t size = drawBuffer ? drawBuffer->getTilePixelSize() : 0;
  if (size == data->tileSize) return;
  data->freeScratch();
  data->tileSize = size;
  data->allocateScratch();
}

void srGeometryContouring::setNoThreads(std::uint32_t count) {
  if (count == data->noRecords) return;
  data->pool->setNoThreads(count);
  data->freeScratch();
  data->noRecords = count;
  data->allocateScratch();
}

void srGeometryContouring::computeContouring() {
  tContouringData& d = *data;
  if (!d.camera || !d.drawBuffer || d.noRecords == 0) return;
  if (d.mode != IDENTIFIERS_ONLY && d.mode != FULL) return;
  const srDrawBuffer& b = *d.drawBuffer;
  const std::uint32_t w = b.getScreenWidth(), h = b.getScreenHeight();
  if (w == 0 || h == 0 || !b.getIdentifierChannel() || !d.drawBuffer->editColorBuffer().editData()) return;
  // The full mode decodes positions and both normals.
  if (d.mode == FULL && (!b.getDepthChannel() || !b.getNormalChannel() || !b.getFaceNormalChannel())) return;
  if (b.getTilePixelSize() != d.tileSize) setDrawBuffer(d.drawBuffer);

  auto byte = [](float c) { return std::uint32_t(std::min(255.0f, std::max(0.0f, std::trunc(255.0f * c)))); };
  d.packedColor = 0xFF000000u | byte(d.featureColor[0]) << 16 | byte(d.featureColor[1]) << 8 | byte(d.featureColor[2]);
  d.pixelToEye = impl::buildPixelToEye(w, h, d.subPixelOffset, *d.camera);
  d.noTilesX = b.getNoTilesX();
  d.noTilesY = b.getNoTilesY();
  d.perspective = d.camera->isPerspective();
  d.exact = impl::exactArithmetic();
  d.pool->setJobsData(d.noTilesX * d.noTilesY, &d);
  d.pool->start();
}

} // namespace sr
