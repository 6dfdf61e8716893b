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

namespace sr {

namespace {

/// Per pixel: eye-space position, shading normal, face normal.
struct tPixel {
  float p[3];
  float n[3];
  float m[3];
};

constexpr int sComponents = 9;

} // namespace

struct tContouringFunctor {
  void operator()(std::uint32_t job, std::uint32_t thread, void* data) const;
};

struct srGeometryContouring::tContouringData {
  Wm4::ColorRGB featureColor{0.0f, 0.0f, 0.0f};
  srDrawBuffer* drawBuffer = nullptr;
  std::uint32_t tileSize = 0;
  /// One scratch area per worker: T² / 4 quads of nine four-lane values.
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
      scratch[i] = tileSize ? impl::alignedAlloc<float>(std::size_t(tileSize) * tileSize * sComponents * 4) : nullptr;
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

  if (geometric)
    for (std::uint32_t q = 0; q < words / 4; ++q) decodeQuad<perspective>(d, base, column * t, row * t, q, scratch + 36 * q);
  auto own = [&](std::uint32_t word, tPixel& out) {
    const float* quad = scratch + 36 * (word / 4);
    for (int c = 0; c < sComponents; ++c) (&out.p[0])[c] = quad[4 * c + word % 4];
  };
  // A pixel of a neighbour tile; its quad decoded exactly as its own tile would.
  auto other = [&](std::size_t tile, std::uint32_t word, tPixel& out) {
    alignas(16) float quad[36];
    const std::uint32_t tx = std::uint32_t(tile % tiles) * t, ty = std::uint32_t(tile / tiles) * t;
    decodeQuad<perspective>(d, tile * words, tx, ty, word / 4, quad);
    for (int c = 0; c < sComponents; ++c) (&out.p[0])[c] = quad[4 * c + word % 4];
  };

  for (std::uint32_t word = 0; word < words; ++word) {
    std::uint32_t u, v;
    impl::mortonDecode(word, u, v);
    const std::int32_t id = ids[base + word];
    tPixel self;
    if (geometric) own(word, self);
    bool paint = false;
    // The four neighbours: (dx, dy) and whether this pixel is the pair's lower one.
    static const int offsets[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
    for (const auto& o : offsets) {
      std::int64_t nu = std::int64_t(u) + o[0], nv = std::int64_t(v) + o[1];
      std::size_t tile = job;
      if (nu < 0 || nv < 0 || nu >= std::int64_t(t) || nv >= std::int64_t(t)) {
        const std::int64_t ncol = std::int64_t(column) + (nu < 0 ? -1 : nu >= std::int64_t(t) ? 1 : 0);
        const std::int64_t nrow = std::int64_t(row) + (nv < 0 ? -1 : nv >= std::int64_t(t) ? 1 : 0);
        // The outer border of the tile grid has no partner outside it.
        if (ncol < 0 || nrow < 0 || ncol >= std::int64_t(tiles) || nrow >= std::int64_t(d.noTilesY)) continue;
        tile = std::size_t(nrow) * tiles + std::size_t(ncol);
        nu = (nu + t) % t;
        nv = (nv + t) % t;
      }
      const std::uint32_t nword = impl::mortonEncode(std::uint32_t(nu), std::uint32_t(nv));
      const std::int32_t nid = ids[tile * words + nword];
      if (!geometric) {
        if (id < nid) paint = true;
      } else {
        tPixel neighbour;
        const bool needGeometry = id == nid && id != 0;
        if (needGeometry) {
          if (tile == job)
            own(nword, neighbour);
          else
            other(tile, nword, neighbour);
        }
        const bool lower = o[0] > 0 || o[1] > 0;
        const tPixel* pl = needGeometry ? (lower ? &self : &neighbour) : nullptr;
        const tPixel* ph = needGeometry ? (lower ? &neighbour : &self) : nullptr;
        const int verdict = lower ? judgePair(d, id, nid, pl, ph) : judgePair(d, nid, id, pl, ph);
        if (verdict == (lower ? 1 : 2)) paint = true;
      }
      if (paint) break;
    }
    if (paint) colors[base + word] = d.packedColor;
  }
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
