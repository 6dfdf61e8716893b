// Binned line rasterisation. Each line becomes four edge functions over
// the screen (two across its length, two across its width); lines are
// binned into the tiles their padded box touches, and inside a tile a
// hierarchical descent over 2 x 2 blocks in Morton order drops every block
// on which one edge is negative everywhere, four children per step. Quads
// that survive evaluate the edges, depth, dash and alpha at their pixels
// directly, so neighbouring tiles see the same values along their border.
// Tiles are independent (a job writes only its own tile), so they run on a
// pool and the image is the same for every thread count.

#include <qzSoftwareRenderer/srLineRasterizer.h>

#include <qzSoftwareRenderer/srDrawBuffer.h>
#include <qzSoftwareRenderer/srThreadPool.h>

#include "buffers/srAlignedMemory.h"
#include "srLineRasterizerPrivate.h"
#include "srSimd.h"

#include <qzSceneGraph/qzAttributes.h>
#include <qzSceneGraph/qzCamera.h>
#include <qzSceneGraph/qzGenericTransformation.h>
#include <qzSceneGraph/qzIndexBuffer.h>
#include <qzSceneGraph/qzVertexBuffer.h>

#include <Wm4/Matrix4.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace sr {

namespace {

constexpr std::uint32_t sEmptyRectangle = 0x00FF00FFu;
constexpr float sUnbounded = 2147479552.0f; // 2^31 - 4096
constexpr unsigned sLevels = 8;
constexpr unsigned sStack = 32;

struct tLineSetRange {
  std::uint32_t vertexOffset, vertexCount, indexOffset, lineCount;
};

struct alignas(16) tStackEntry {
  __m128 edges[4]; // per edge, lane c: its maximum over child c
  std::uint32_t code;
  std::uint32_t level;
};

} // namespace

/// One thread's scratch for the tile it draws.
struct alignas(16) tLineTileContext {
  __m128 tables[4][sLevels];
  tStackEntry stack[sStack];
  float* depth = nullptr;
  std::uint32_t* color = nullptr;
  std::uint32_t originX = 0, originY = 0, tileSize = 0, log2Tile = 0;
  float diagonal = 0.0f;
};

/// One member of the kernel family: draws one line into the context's tile.
using tKernel = void (*)(const srLineRasterizer::tLineRasterizerData&, const srLineRasterizer::tGenericLineSet&,
                         std::uint32_t, std::uint32_t, tLineTileContext&);

/// One job: the lines of one non-empty tile.
struct tLineTileFunctor {
  void operator()(std::uint32_t job, std::uint32_t thread, void* data) const;
};

struct srLineRasterizer::tLineRasterizerData {
  /// The state of a rasteriser (a nested type reaches its owner's members).
  static const tLineRasterizerData& Of(const srLineRasterizer& rasterizer) { return *rasterizer.data; }

  ~tLineRasterizerData() {
    delete pool;
    impl::alignedFree(block);
    delete[] contexts;
  }

  // Structure of arrays, five equal parts of one block.
  float* block = nullptr;
  float *screenX = nullptr, *screenY = nullptr, *depth = nullptr, *inverseDepth = nullptr, *alpha = nullptr;
  std::uint32_t capacity = 0;
  tLineTileContext* contexts = nullptr;
  std::uint32_t noContexts = 0;
  /// This frame's screen door, 4 rows (quad code mod 4) x 4 lanes.
  const float* dither = nullptr;
  std::vector<std::uint32_t> endpoints;
  std::vector<tLineSetRange> ranges;
  std::vector<std::uint32_t> rectangles;
  std::vector<std::uint64_t> binEntries;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> bins;
  std::vector<tGenericLineSet> sets;
  std::vector<std::uint8_t> translucent;
  std::vector<tKernel> kernels;
  /// The tiles with lines, in tile order; their jobs write only their own
  /// tile, so the image does not depend on how they are shared out.
  std::vector<std::uint32_t> busyTiles;
  srThreadPool<tLineTileFunctor>* pool = nullptr;
  std::uint32_t* colors = nullptr;
  srDrawBuffer* drawBuffer = nullptr;
  const qz::qzCamera* camera = nullptr;
  Wm4::Vector2<float> subPixelOffset{0.5f, 0.5f};
  std::uint32_t frameIndex = 0;
  bool exact = false;
};

namespace {

using tData = srLineRasterizer::tLineRasterizerData;
using tSet = srLineRasterizer::tGenericLineSet;

/// Whether the set's buffers hold data in memory that can be read. A layout
/// of fewer than three position channels (from a file) has no `Position3`
/// to read: its last vertex would reach past the array.
bool readableVertices(const tSet& set) {
  return set.vertexBuffer && set.vertexBuffer->getDataByte() && set.vertexBuffer->GetAttributes().GetPositionChannels() >= 3;
}
/// 32-bit indices as the sets are meant to carry, 16-bit ones read as such
/// (a 32-bit read would run past their end); an unknown width gives none.
bool readableIndices(const tSet& set) {
  return set.indexBuffer && set.indexBuffer->getData() && set.indexBuffer->GetIndexSizeByte() != 0;
}

bool isTranslucent(const tSet& set) {
  const qz::qzAttributes& attributes = set.vertexBuffer->GetAttributes();
  if (attributes.HasColor(0)) return attributes.GetColorChannels(0) == 4;
  return (set.color >> 24) != 0xFF;
}

/// The edge functions and interpolants of one line, in global pixel units:
/// value(p) = gx (px - ax) + gy (py - ay) + c.
struct tLineSetup {
  float ax, ay;
  float gx[4], gy[4], c[4];
  float zA, zSlope;         // depth quantity stored in the buffer: zA + E0 zSlope (before the orthographic reciprocal)
  float alphaA, alphaSlope; // alpha (orthographic) or alpha / D (perspective)
  float length;             // screen length, 1 for a zero-length line
};

float edgeAt(const tLineSetup& s, int e, float px, float py) {
  return s.gx[e] * (px - s.ax) + s.gy[e] * (py - s.ay) + s.c[e];
}

template <bool perspective>
bool setupLine(const tData& d, const tSet& set, std::uint32_t i0, std::uint32_t i1, bool translucent, tLineSetup& s) {
  const float* q = perspective ? d.inverseDepth : d.depth;
  if (q[i0] < 0.0f && q[i1] < 0.0f) return false;
  if (q[i0] < 0.0f) std::swap(i0, i1);
  const float ax = d.screenX[i0], ay = d.screenY[i0];
  const float dx = d.screenX[i1] - ax, dy = d.screenY[i1] - ay;
  float u, t, nx, ny, b0;
  if (dx == 0.0f && dy == 0.0f) {
    u = 1.0f / set.width;
    t = 0.0f;
    nx = 0.0f;
    ny = 1.0f / set.width;
    b0 = 0.5f;
    s.length = 1.0f;
  } else {
    const float len2 = dx * dx + dy * dy, len = std::sqrt(len2);
    u = dx / len2;
    t = dy / len2;
    nx = dy / (len * set.width);
    ny = -dx / (len * set.width);
    b0 = 0.0f;
    s.length = len;
  }
  // With its far end behind the camera the line is the ray from A away from
  // B's projection; depth and alpha keep their values along it.
  const bool behind = perspective && q[i1] < 0.0f;
  const float sign = behind ? -1.0f : 1.0f;
  s.ax = ax;
  s.ay = ay;
  s.gx[0] = sign * u;
  s.gy[0] = sign * t;
  s.c[0] = sign * b0;
  s.gx[1] = -s.gx[0];
  s.gy[1] = -s.gy[0];
  s.c[1] = (behind ? sUnbounded : 1.0f) - s.c[0];
  s.gx[2] = nx;
  s.gy[2] = ny;
  s.c[2] = 0.5f;
  s.gx[3] = -nx;
  s.gy[3] = -ny;
  s.c[3] = 0.5f;
  s.zA = q[i0];
  s.zSlope = sign * (q[i1] - q[i0]);
  s.alphaA = s.alphaSlope = 0.0f;
  if (translucent) {
    const float a0 = perspective ? d.alpha[i0] * q[i0] : d.alpha[i0];
    const float a1 = perspective ? d.alpha[i1] * q[i1] : d.alpha[i1];
    s.alphaA = a0;
    s.alphaSlope = sign * (a1 - a0);
  }
  return true;
}

/// The rules of the kernel family.
enum tRule : int { DEPTH_TESTED, ALWAYS, HIDDEN_DASHED, DEPTH_TESTED_DASHED, ALWAYS_DASHED };

template <bool perspective, int rule, bool translucent>
void shadeQuad(const tData& d, const tSet& set, const tLineSetup& s, tLineTileContext& context, std::uint32_t code,
               const float* dash) {
  std::uint32_t qx, qy;
  {
    // Pixel of lane 0 of the quad.
    std::uint32_t x = 0, y = 0;
    for (unsigned b = 0; b < 8; ++b) {
      x |= ((code >> (2 * b)) & 1u) << b;
      y |= ((code >> (2 * b + 1)) & 1u) << b;
    }
    qx = context.originX + 2 * x;
    qy = context.originY + 2 * y;
  }
  const __m128 px = _mm_sub_ps(_mm_add_ps(_mm_set1_ps(float(qx)), _mm_setr_ps(0, 1, 0, 1)), _mm_set1_ps(s.ax));
  const __m128 py = _mm_sub_ps(_mm_add_ps(_mm_set1_ps(float(qy)), _mm_setr_ps(0, 0, 1, 1)), _mm_set1_ps(s.ay));
  __m128 e[4];
  int inside = 0xF;
  for (int i = 0; i < 4; ++i) {
    e[i] = impl::madd(_mm_set1_ps(s.gx[i]), px, impl::madd(_mm_set1_ps(s.gy[i]), py, _mm_set1_ps(s.c[i])));
    inside &= impl::signClearMask(e[i]);
  }
  if (!inside) return;
  const __m128 e0 = e[0];
  int write = inside;
  int visible = 0xF;
  if (rule == DEPTH_TESTED || rule == HIDDEN_DASHED || rule == DEPTH_TESTED_DASHED) {
    __m128 z = impl::madd(e0, _mm_set1_ps(s.zSlope), _mm_set1_ps(s.zA));
    if (!perspective) z = impl::reciprocalRefined(z, d.exact);
    visible = _mm_movemask_ps(_mm_cmpgt_ps(z, _mm_load_ps(context.depth + 4 * code)));
  }
  int onDash = 0xF;
  if (rule == HIDDEN_DASHED || rule == DEPTH_TESTED_DASHED || rule == ALWAYS_DASHED) {
    // dash[0] = L / P, dash[1] = bias, dash[2] = the bit of weight 1/2.
    const __m128 q = impl::madd(e0, _mm_set1_ps(dash[0]), _mm_set1_ps(dash[1]));
    const __m128i bit = _mm_set1_epi32(int(std::uint32_t(dash[2])));
    onDash = _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(_mm_and_si128(_mm_castps_si128(q), bit), bit)));
  }
  switch (rule) {
  case DEPTH_TESTED: write &= visible; break;
  case HIDDEN_DASHED: write &= visible | onDash; break;
  case DEPTH_TESTED_DASHED: write &= visible & onDash; break;
  case ALWAYS_DASHED: write &= onDash; break;
  default: break;
  }
  if (translucent && rule != HIDDEN_DASHED && write) {
    __m128 alpha = impl::madd(e0, _mm_set1_ps(s.alphaSlope), _mm_set1_ps(s.alphaA));
    if (perspective) {
      const __m128 z = impl::madd(e0, _mm_set1_ps(s.zSlope), _mm_set1_ps(s.zA));
      alpha = _mm_mul_ps(alpha, impl::reciprocalRefined(z, d.exact));
    }
    write &= impl::signClearMask(_mm_sub_ps(alpha, _mm_load_ps(d.dither + 4 * (code & 3))));
  }
  if (!write) return;
  const __m128i laneBits = _mm_setr_epi32(1, 2, 4, 8);
  const __m128i mask = _mm_cmpeq_epi32(_mm_and_si128(_mm_set1_epi32(write), laneBits), laneBits);
  auto* out = reinterpret_cast<__m128i*>(context.color + 4 * code);
  _mm_store_si128(out, impl::select(mask, _mm_set1_epi32(int(set.color | 0xFF000000u)), _mm_load_si128(out)));
}

template <bool perspective, int rule, bool translucent>
void drawLine(const tData& d, const tSet& set, std::uint32_t i0, std::uint32_t i1, tLineTileContext& context) {
  tLineSetup s;
  if (!setupLine<perspective>(d, set, i0, i1, translucent, s)) return;
  float dash[3] = {0.0f, 0.0f, 0.0f};
  if (rule == HIDDEN_DASHED || rule == DEPTH_TESTED_DASHED || rule == ALWAYS_DASHED) {
    // Dashes are anchored at the foot of the perpendicular from the screen
    // centre: q = E0 L / P + bias runs through [n, 2n) near it, where the bit
    // of weight 1/2 alternates every dash length.
    const float period = 2.0f * set.dashLength;
    const auto cells = std::uint32_t(std::min(context.diagonal * (1.0f / period), 4194304.0f));
    std::uint32_t n = 1, e = 0;
    while (n < cells) {
      n <<= 1;
      ++e;
    }
    const float centre = edgeAt(s, 0, float(d.drawBuffer->getScreenWidth() / 2), float(d.drawBuffer->getScreenHeight() / 2));
    dash[0] = s.length / period;
    dash[1] = 1.5f * float(n) - centre * s.length / period;
    dash[2] = float(1u << (22 - std::min(e, 22u)));
  }
  const unsigned k = context.log2Tile;
  const float ox = float(context.originX), oy = float(context.originY), last = float(context.tileSize - 1);
  tStackEntry root;
  for (int e = 0; e < 4; ++e) {
    const float gx = s.gx[e], gy = s.gy[e];
    const float px = std::max(gx, 0.0f), py = std::max(gy, 0.0f);
    const __m128 base = _mm_sub_ps(_mm_setr_ps(0.0f, gx, gy, gx + gy), _mm_set1_ps(px + py));
    for (unsigned j = 0; j < k; ++j) context.tables[e][j] = _mm_mul_ps(base, _mm_set1_ps(float(1u << (k - 1 - j))));
    const float top = edgeAt(s, e, ox, oy) + last * (px + py);
    root.edges[e] = _mm_add_ps(_mm_set1_ps(top), context.tables[e][0]);
  }
  root.code = 0;
  root.level = 0;
  unsigned top = 0;
  context.stack[top++] = root;
  while (top) {
    const tStackEntry entry = context.stack[--top];
    if (entry.level + 1 == k) {
      shadeQuad<perspective, rule, translucent>(d, set, s, context, entry.code, dash);
      continue;
    }
    int children = 0xF;
    for (int e = 0; e < 4; ++e) children &= impl::signClearMask(entry.edges[e]);
    alignas(16) float lanes[4][4];
    for (int e = 0; e < 4; ++e) _mm_store_ps(lanes[e], entry.edges[e]);
    for (unsigned c = 0; c < 4; ++c) {
      if (!(children & (1 << c))) continue;
      tStackEntry& child = context.stack[top++];
      for (int e = 0; e < 4; ++e)
        child.edges[e] = _mm_add_ps(_mm_set1_ps(lanes[e][c]), context.tables[e][entry.level + 1]);
      child.code = entry.code * 4 + c;
      child.level = entry.level + 1;
    }
  }
}

template <bool perspective>
tKernel selectKernel(const tSet& set, bool translucent) {
  const bool dashed = set.dashLength > 0.0f;
  std::int32_t m = set.mode;
  if (m == 0 && !dashed) m = 1;
  if (m == 0) return &drawLine<perspective, HIDDEN_DASHED, false>;
  switch (m + 4 * int(dashed) + 8 * int(translucent)) {
  case 1: return &drawLine<perspective, DEPTH_TESTED, false>;
  case 2: return &drawLine<perspective, ALWAYS, false>;
  case 5: return &drawLine<perspective, DEPTH_TESTED_DASHED, false>;
  case 6: return &drawLine<perspective, ALWAYS_DASHED, false>;
  case 9: return &drawLine<perspective, DEPTH_TESTED, true>;
  case 10: return &drawLine<perspective, ALWAYS, true>;
  case 13: return &drawLine<perspective, DEPTH_TESTED_DASHED, true>;
  case 14: return &drawLine<perspective, ALWAYS_DASHED, true>;
  default: return nullptr;
  }
}

/// The four screen-door arrangements of rows and of lanes; over 16
/// consecutive frames each pixel meets each threshold once.
void buildDither(std::uint32_t frame, float (&out)[16]) {
  static const int base[4][4] = {{29, 5, 13, 21}, {27, 3, 11, 19}, {25, 1, 9, 17}, {31, 7, 15, 23}};
  static const int rows[4][4] = {{0, 1, 2, 3}, {3, 2, 1, 0}, {1, 0, 3, 2}, {2, 3, 0, 1}};
  static const int lanes[4][4] = {{3, 2, 1, 0}, {0, 1, 2, 3}, {2, 3, 0, 1}, {1, 0, 3, 2}};
  const int j = int((frame >> 2) & 3), i = int(frame & 3);
  for (int r = 0; r < 4; ++r)
    for (int l = 0; l < 4; ++l) out[4 * r + l] = float(base[rows[j][r]][lanes[i][l]]) / 32.0f;
}

} // namespace

void tLineTileFunctor::operator()(std::uint32_t job, std::uint32_t thread, void* data) const {
  auto& d = *static_cast<srLineRasterizer::tLineRasterizerData*>(data);
  const std::uint32_t tile = d.busyTiles[job];
  const std::uint32_t t = d.drawBuffer->getTilePixelSize(), nx = d.drawBuffer->getNoTilesX();
  tLineTileContext& context = d.contexts[thread];
  context.originX = t * (tile % nx);
  context.originY = t * (tile / nx);
  context.depth = d.drawBuffer->editDepthChannel() + std::size_t(t) * t * tile;
  context.color = d.colors + std::size_t(t) * t * tile;
  const auto [start, count] = d.bins[tile];
  for (std::uint32_t e = start; e < start + count; ++e) {
    const std::uint64_t entry = d.binEntries[e];
    const auto set = std::uint32_t(entry), line = std::uint32_t(entry >> 32);
    if (!d.kernels[set]) continue;
    const tLineSetRange& r = d.ranges[set];
    d.kernels[set](d, d.sets[set], d.endpoints[r.indexOffset + 2 * line], d.endpoints[r.indexOffset + 2 * line + 1],
                   context);
  }
}

float srLineRasterizerTestAccess::inverseDepth(const srLineRasterizer& rasterizer, std::uint32_t v) {
  return tData::Of(rasterizer).inverseDepth[v];
}

srLineRasterizer::srLineRasterizer() : data(new tLineRasterizerData) {
  data->pool = new srThreadPool<tLineTileFunctor>(tLineTileFunctor{}, 1);
}
srLineRasterizer::~srLineRasterizer() { delete data; }

void srLineRasterizer::setCurrentLines(const std::vector<tGenericLineSet>& lines) { data->sets = lines; }
const std::vector<srLineRasterizer::tGenericLineSet>& srLineRasterizer::getCurrentLines() const { return data->sets; }
void srLineRasterizer::setCamera(const qz::qzCamera* camera) { data->camera = camera; }
void srLineRasterizer::setDrawBuffer(srDrawBuffer* drawBuffer) { data->drawBuffer = drawBuffer; }
void srLineRasterizer::setSubPixelOffset(const Wm4::Vector2<float>& offset) { data->subPixelOffset = offset; }
void srLineRasterizer::setFrameIndex(std::uint32_t index) { data->frameIndex = index; }

void srLineRasterizer::setNoThreads(std::uint32_t n) {
  n = std::max(n, 1u);
  if (n == data->noContexts) return;
  delete[] data->contexts;
  data->contexts = new tLineTileContext[n];
  data->noContexts = n;
  data->pool->setNoThreads(n);
}

void srLineRasterizer::renderLines() {
  tLineRasterizerData& d = *data;
  if (!d.camera || !d.drawBuffer || d.noContexts == 0) return;
  srDrawBuffer& buffer = *d.drawBuffer;
  const std::uint32_t w = buffer.getScreenWidth(), h = buffer.getScreenHeight(), t = buffer.getTilePixelSize();
  auto* colors = reinterpret_cast<std::uint32_t*>(buffer.editColorBuffer().editData());
  if (w == 0 || h == 0 || !buffer.getDepthChannel() || !colors) return;
  const std::uint32_t nx = buffer.getNoTilesX(), ny = buffer.getNoTilesY();
  // Tile coordinates are kept in 8 bits.
  if (nx > 256 || ny > 256) return;
  d.exact = impl::exactArithmetic();
  const bool perspective = d.camera->isPerspective();

  // 1. Set ranges; sets without readable data contribute nothing.
  const std::size_t noSets = d.sets.size();
  d.ranges.resize(noSets);
  d.translucent.resize(noSets);
  std::uint64_t vertices = 0, lines = 0;
  for (std::size_t i = 0; i < noSets; ++i) {
    const tSet& set = d.sets[i];
    tLineSetRange& r = d.ranges[i];
    r.vertexCount = readableVertices(set) ? std::uint32_t(std::max(set.vertexBuffer->GetVertexQuantity(), 0)) : 0;
    if (set.indexBuffer) {
      const auto n = readableIndices(set) ? std::uint32_t(std::max(set.indexBuffer->GetIndexQuantity(), 0)) : 0u;
      r.lineCount = set.isStrip ? (n ? n - 1 : 0) : n / 2;
    } else {
      r.lineCount = r.vertexCount;
    }
    if (r.vertexCount == 0) r.lineCount = 0;
    r.vertexOffset = std::uint32_t(vertices);
    r.indexOffset = std::uint32_t(2 * lines);
    vertices += (std::uint64_t(r.vertexCount) + 3) & ~std::uint64_t(3);
    lines += r.lineCount;
    d.translucent[i] = r.vertexCount && isTranslucent(set);
  }
  if (vertices > 0x3FFFFFFFu || lines > 0x7FFFFFFFu) return;
  if (vertices > d.capacity) {
    impl::alignedFree(d.block);
    d.block = impl::alignedAlloc<float>(vertices * 5 * sizeof(float));
    if (!d.block) {
      d.capacity = 0;
      return;
    }
    d.capacity = std::uint32_t(vertices);
    d.screenX = d.block;
    d.screenY = d.block + vertices;
    d.depth = d.block + 2 * vertices;
    d.inverseDepth = d.block + 3 * vertices;
    d.alpha = d.block + 4 * vertices;
  }
  d.endpoints.resize(2 * lines);
  d.rectangles.resize(lines);

  const float vw = float(w) / 2.0f, vh = float(h) / 2.0f;
  const Wm4::Matrix4<float> viewport(vw, 0, 0, 0, 0, vh, 0, 0, 0, 0, 1, 0, vw + d.subPixelOffset.X(),
                                     vh + d.subPixelOffset.Y(), 0, 1);
  const Wm4::Matrix4<float> camera = d.camera->getViewProjection() * viewport;
  const unsigned shift = unsigned(__builtin_ctz(t));

  for (std::size_t i = 0; i < noSets; ++i) {
    const tSet& set = d.sets[i];
    const tLineSetRange& r = d.ranges[i];
    if (r.vertexCount == 0) continue;
    // 2. Gathering. Padding slots of the last group of four are zeroed.
    const std::uint32_t padded = (r.vertexCount + 3) & ~3u;
    for (std::uint32_t v = 0; v < padded; ++v) {
      const Wm4::Vector3<float> p = v < r.vertexCount ? set.vertexBuffer->Position3(int(v)) : Wm4::Vector3<float>(0, 0, 0);
      d.screenX[r.vertexOffset + v] = p[0];
      d.screenY[r.vertexOffset + v] = p[1];
      d.depth[r.vertexOffset + v] = p[2];
    }
    const qz::qzAttributes& attributes = set.vertexBuffer->GetAttributes();
    if (attributes.HasColor(0)) {
      if (attributes.GetColorChannels(0) == 4)
        for (std::uint32_t v = 0; v < r.vertexCount; ++v) d.alpha[r.vertexOffset + v] = set.vertexBuffer->Color4(0, int(v))[3];
    } else if ((set.color >> 24) < 255) {
      for (std::uint32_t v = 0; v < r.vertexCount; ++v) d.alpha[r.vertexOffset + v] = float(set.color >> 24) * 0.003921569f;
    }
    // Endpoints come from files: one beyond the vertex count drops its line.
    const std::int32_t* index = set.indexBuffer ? set.indexBuffer->getData() : nullptr;
    const std::uint16_t* shortIndex =
        set.indexBuffer && set.indexBuffer->GetIndexSizeByte() == 2 ? set.indexBuffer->GetShortData() : nullptr;
    for (std::uint32_t line = 0; line < r.lineCount; ++line) {
      bool valid = true;
      for (std::uint32_t end = 0; end < 2; ++end) {
        const std::uint32_t j = 2 * line + end;
        std::uint32_t v;
        const std::uint32_t at = set.isStrip ? (j + 1) / 2 : j;
        if (!index)
          v = j / 2;
        else
          v = shortIndex ? shortIndex[at] : std::uint32_t(index[at]);
        if (v >= r.vertexCount) {
          valid = false;
          v = 0;
        }
        d.endpoints[r.indexOffset + j] = r.vertexOffset + v;
      }
      d.rectangles[r.indexOffset / 2 + line] = valid ? 0 : sEmptyRectangle;
    }

    // 3. Screen transform, four vertices at a time.
    Wm4::Matrix4<float> m = camera;
    if (set.transformation) {
      Wm4::Matrix4<float> g;
      set.transformation->GetHomogeneous(g);
      m = g * camera;
    }
    const int depthColumn = perspective ? 3 : 2;
    for (std::uint32_t v = 0; v < padded; v += 4) {
      float* xs = d.screenX + r.vertexOffset + v;
      float* ys = d.screenY + r.vertexOffset + v;
      float* ds = d.depth + r.vertexOffset + v;
      const __m128 px = _mm_load_ps(xs), py = _mm_load_ps(ys), pz = _mm_load_ps(ds);
      auto column = [&](int c) {
        return impl::madd(px, _mm_set1_ps(m(0, c)),
                          impl::madd(py, _mm_set1_ps(m(1, c)), impl::madd(pz, _mm_set1_ps(m(2, c)), _mm_set1_ps(m(3, c)))));
      };
      __m128 sx = column(0), sy = column(1), dq = column(depthColumn);
      if (perspective) {
        // Refined as the triangles' vertex setup is, so that lines drawn over
        // edges stay on them.
        const __m128 inverseW = impl::reciprocalRefined(dq, d.exact);
        sx = _mm_mul_ps(sx, inverseW);
        sy = _mm_mul_ps(sy, inverseW);
      } else {
        dq = _mm_add_ps(dq, _mm_set1_ps(1.0f));
      }
      _mm_store_ps(xs, sx);
      _mm_store_ps(ys, sy);
      _mm_store_ps(ds, dq);
      _mm_store_ps(d.inverseDepth + r.vertexOffset + v, impl::reciprocalRefined(dq, d.exact));
    }

    // 4. Binning: the tiles of each line's padded box.
    const float pad = set.width * 0.70710677f;
    for (std::uint32_t line = 0; line < r.lineCount; ++line) {
      std::uint32_t& rectangle = d.rectangles[r.indexOffset / 2 + line];
      if (rectangle == sEmptyRectangle) continue;
      const std::uint32_t a = d.endpoints[r.indexOffset + 2 * line], b = d.endpoints[r.indexOffset + 2 * line + 1];
      float lo[2], hi[2];
      const float pa[2] = {d.screenX[a], d.screenY[a]}, pb[2] = {d.screenX[b], d.screenY[b]};
      const bool behindA = perspective && d.depth[a] < 0.0f, behindB = perspective && d.depth[b] < 0.0f;
      if (behindA && behindB) {
        rectangle = sEmptyRectangle;
        continue;
      }
      for (int axis = 0; axis < 2; ++axis) {
        if (behindA || behindB) {
          const float front = behindA ? pb[axis] : pa[axis], back = behindA ? pa[axis] : pb[axis];
          lo[axis] = front < back ? -sUnbounded : front;
          hi[axis] = front > back ? sUnbounded : front;
          if (front == back) lo[axis] = hi[axis] = front;
        } else {
          lo[axis] = std::min(pa[axis], pb[axis]);
          hi[axis] = std::max(pa[axis], pb[axis]);
        }
      }
      auto cell = [&](float value) {
        // NaN (a degenerate projection) clamps to the low bound.
        const float clamped = std::min(std::max(value, -sUnbounded), sUnbounded);
        return std::int32_t(clamped == clamped ? clamped : -sUnbounded) >> shift;
      };
      const std::int32_t tx0 = std::max(cell(lo[0] - pad), 0), tx1 = std::min(cell(hi[0] + pad), std::int32_t(nx) - 1);
      const std::int32_t ty0 = std::max(cell(lo[1] - pad), 0), ty1 = std::min(cell(hi[1] + pad), std::int32_t(ny) - 1);
      if (tx1 < tx0 || ty1 < ty0)
        rectangle = sEmptyRectangle;
      else
        rectangle = std::uint32_t(tx0) | std::uint32_t(tx1) << 8 | std::uint32_t(ty0) << 16 | std::uint32_t(ty1) << 24;
    }
  }

  // 5. Bins: count, prefix sums, fill; entries ordered by set, then line.
  d.bins.assign(std::size_t(nx) * ny, {0u, 0u});
  auto forEachTile = [&](auto&& visit) {
    for (std::size_t i = 0; i < noSets; ++i) {
      const tLineSetRange& r = d.ranges[i];
      for (std::uint32_t line = 0; line < r.lineCount; ++line) {
        const std::uint32_t rect = d.rectangles[r.indexOffset / 2 + line];
        if (rect == sEmptyRectangle) continue;
        for (std::uint32_t ty = (rect >> 16) & 0xFF; ty <= rect >> 24; ++ty)
          for (std::uint32_t tx = rect & 0xFF; tx <= ((rect >> 8) & 0xFF); ++tx) visit(ty * nx + tx, i, line);
      }
    }
  };
  forEachTile([&](std::size_t tile, std::size_t, std::uint32_t) { ++d.bins[tile].second; });
  std::uint32_t total = 0;
  for (auto& bin : d.bins) {
    bin.first = total;
    total += bin.second;
  }
  d.binEntries.resize(total);
  forEachTile([&](std::size_t tile, std::size_t set, std::uint32_t line) {
    d.binEntries[d.bins[tile].first++] = std::uint64_t(line) << 32 | set;
  });
  for (auto& bin : d.bins) bin.first -= bin.second;

  // 6. The screen door of this frame.
  alignas(16) float dither[16];
  buildDither(d.frameIndex, dither);
  d.dither = dither;

  // 7. Tiles, one job each on the pool.
  const float diagonal = std::sqrt(float(std::uint32_t(w * w + h * h)));
  std::vector<tKernel>& kernels = d.kernels;
  kernels.resize(noSets);
  for (std::size_t i = 0; i < noSets; ++i)
    kernels[i] = perspective ? selectKernel<true>(d.sets[i], d.translucent[i]) : selectKernel<false>(d.sets[i], d.translucent[i]);
  d.colors = colors;
  d.busyTiles.clear();
  for (std::uint32_t tile = 0; tile < nx * ny; ++tile)
    if (d.bins[tile].second) d.busyTiles.push_back(tile);
  for (std::uint32_t i = 0; i < d.noContexts; ++i) {
    d.contexts[i].tileSize = t;
    d.contexts[i].log2Tile = shift;
    d.contexts[i].diagonal = diagonal;
  }
  d.pool->setJobsData(std::uint32_t(d.busyTiles.size()), &d);
  d.pool->start();
  d.dither = nullptr;
}

} // namespace sr
