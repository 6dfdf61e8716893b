// Deferred shading of the draw buffer, one tile per job and one 2 x 2 quad
// (four SIMD lanes) at a time. Positions come back from the reciprocal
// depth through the inverse projection, normals from their equal-area codes;
// the specular power c^(4k) is approximated by (1 + min(0, (c - 1) / sqrt(c)
// 4k) / 16)^16, four squarings in place of a call to pow.

#include <qzSoftwareRenderer/srLightingComputation.h>

#include <qzSoftwareRenderer/srDrawBuffer.h>
#include <qzSoftwareRenderer/srThreadPool.h>

#include "srDeferredSupport.h"

#include <qzSceneGraph/qzCamera.h>
#include <qzSceneGraph/qzLight.h>
#include <qzSceneGraph/qzPointer.h>

#include <cfloat>
#include <cmath>
#include <vector>

namespace sr {

using impl::madd;

namespace {

// Every value four times, so that one record serves a quad. Eye space.
struct alignas(16) tAmbientRecord {
  __m128 color[3];
};
struct alignas(16) tDirectionalRecord {
  __m128 color[3];
  __m128 direction[3];
};
struct alignas(16) tPointRecord {
  __m128 color[3];
  __m128 position[3];
  // Range squared lets towards reject a quad before any square root is taken. The inverse falloff
  // is 1 / (end - start), so the fade costs one subtraction and one multiplication per quad.
  __m128 range, range2, inverseFalloff;
  // Read once per light and quad: when false the attenuation is taken as 1 and the falloff fields
  // are not evaluated.
  bool attenuate;
};
struct alignas(16) tSpotRecord {
  __m128 color[3];
  __m128 position[3];
  __m128 direction[3];
  __m128 range, range2, inverseFalloff;
  // Cosines of half the cone angles, so that the cone test compares a dot product directly and
  // needs no inverse cosine.
  __m128 cosInner, cosOuter, inverseCone;
  bool attenuate;
};

void setColor(__m128 (&out)[3], const Wm4::ColorRGB& color, float intensity) {
  for (int c = 0; c < 3; ++c) out[c] = _mm_set1_ps(color[c] * intensity);
}

// Row vector times matrix: row 3 of the view holds the translation, and w scales it. Positions
// pass w = 1; directions pass w = 0, so moving the camera does not change them. The result is not
// normalised here.
void setVector(__m128 (&out)[3], const Wm4::Vector3<float>& v, float w, const Wm4::Matrix4<float>& view) {
  for (int c = 0; c < 3; ++c) out[c] = _mm_set1_ps(v[0] * view(0, c) + v[1] * view(1, c) + v[2] * view(2, c) + w * view(3, c));
}

template <class Record>
void setAttenuation(Record& record, const qz::qzLight& light) {
  record.attenuate = light.getFarOn() != 0.0f;
  if (record.attenuate) {
    const float end = light.getFarAttenuationEnd();
    record.range = _mm_set1_ps(end);
    record.range2 = _mm_set1_ps(end * end);
    // The fade is (end - distance) / (end - start), clamped to 0..1 by the shading loop. With
    // start 10 and end 20 the factor is 0.1, so a point at distance 15 gets 0.5 and one nearer
    // than 10 gets 1.
    record.inverseFalloff = _mm_set1_ps(1.0f / (end - light.getFarAttenuationStart()));
  } else {
    // R² overflows to +infinity: no distance is out of range.
    record.range = _mm_set1_ps(FLT_MAX);
    record.range2 = _mm_set1_ps(FLT_MAX * FLT_MAX);
    record.inverseFalloff = _mm_setzero_ps();
  }
}

/// The 4 x 4 ordered dither in 17ths, for a quad whose origin has x mod 4 =
/// 2 (bit 0) and y mod 4 = 2 (bit 1).
struct tDither {
  tDither() {
    static const int table[4][4] = {{1, 9, 3, 11}, {13, 5, 15, 7}, {4, 12, 16, 8}, {2, 10, 14, 6}};
    for (int q = 0; q < 4; ++q) {
      const int x = (q & 1) * 2, y = (q >> 1) * 2;
      // Lanes run (0,0), (1,0), (0,1), (1,1), as laneX and laneY do in shadeTile. For q = 1 the
      // origin is x = 2, y = 0 and the lanes hold 3, 11, 15 and 7 seventeenths.
      quads[q] = _mm_setr_ps(float(table[y][x]) / 17.0f, float(table[y][x + 1]) / 17.0f,
                             float(table[y + 1][x]) / 17.0f, float(table[y + 1][x + 1]) / 17.0f);
    }
  }
  __m128 quads[4];
};

// The order of operands matters: _mm_max_ps returns its second operand when one is NaN, so 0 x
// infinity from a falloff of zero width ends as 0.
__m128 clamp01(__m128 v) { return _mm_min_ps(_mm_max_ps(v, _mm_setzero_ps()), _mm_set1_ps(1.0f)); }
__m128 dot3(const __m128* a, const __m128* b) { return madd(a[0], b[0], madd(a[1], b[1], _mm_mul_ps(a[2], b[2]))); }

} // namespace

struct srLightingComputation::tLightingData {
  // Holds a reference to each light, so the lights stay alive between setLights and the frames
  // that read them.
  std::vector<qz::qzPointer<const qz::qzLight>> lights;
  std::vector<tAmbientRecord> ambient;
  std::vector<tDirectionalRecord> directional;
  std::vector<tPointRecord> point;
  std::vector<tSpotRecord> spot;
  srDrawBuffer* drawBuffer = nullptr;
  // Plain pointers, neither owned nor counted: the camera and the draw buffer must outlive the
  // computeLighting calls that use them.
  const qz::qzCamera* camera = nullptr;
  Wm4::Vector2<float> subPixelOffset{0.5f, 0.5f};
  // Owned, but this struct has no destructor of its own: srLightingComputation deletes the pool
  // before it deletes the data.
  srThreadPool<tLightingFunctor>* pool = nullptr;
  std::uint32_t noThreads = 1;

  // Per frame, read by the jobs.
  impl::tPixelToEye pixelToEye;
  __m128 ambientSum[3];
  std::uint32_t tileSize = 0;
  std::uint32_t noTilesX = 0;
  bool perspective = true;
  // Sampled once per frame by computeLighting, so that every tile uses the same kind of reciprocal
  // and square root arithmetic.
  bool exact = false;
  tDither dither;
};

/// One job: one tile.
struct tLightingFunctor {
  void operator()(std::uint32_t job, std::uint32_t thread, void* data) const;
};

namespace {

using tData = srLightingComputation::tLightingData;

/// The per-pixel quantities the light terms need, for one quad.
struct tSurface {
  __m128 position[3];
  __m128 normal[3];
  // Unit vector from the surface point towards the eye.
  __m128 view[3];
  __m128 specularStrength; // S, 0 to 255
  __m128 exponent;         // 4k
  // False when no covered lane has a specular strength, which lets addLight stop after the diffuse
  // term.
  bool anySpecular;
  __m128 diffuse[3];
  __m128 specular[3];
};

/// Adds one light of colour L from unit-ish direction l with attenuation att.
void addLight(const tData& d, tSurface& s, const __m128 (&color)[3], const __m128 (&l)[3], __m128 att) {
  const __m128 nl = dot3(s.normal, l);
  const __m128 diffuse = _mm_max_ps(nl, _mm_setzero_ps());
  const __m128 weighted = _mm_mul_ps(diffuse, att);
  for (int c = 0; c < 3; ++c) s.diffuse[c] = madd(color[c], weighted, s.diffuse[c]);
  // A quad facing away from the light in all lanes has no highlight. In a mixed quad the lanes
  // facing away pass this test, but their diffuse value of 0 makes the soft factor below 0.
  if (!s.anySpecular || _mm_movemask_ps(_mm_cmpge_ps(nl, _mm_setzero_ps())) == 0) return;
  __m128 h[3];
  // The half vector is left unnormalised; its length is divided out below, after the cheaper sign
  // test on n.h has had a chance to end the work.
  for (int c = 0; c < 3; ++c) h[c] = _mm_add_ps(l[c], s.view[c]);
  const __m128 nh = dot3(s.normal, h);
  const __m128 positive = _mm_cmpgt_ps(nh, _mm_setzero_ps());
  if (_mm_movemask_ps(positive) == 0) return;
  const __m128 hh = dot3(h, h);
  // A zero h (light straight from behind the eye direction) counts as c = 0.
  const __m128 c = _mm_and_ps(_mm_and_ps(positive, _mm_cmpgt_ps(hh, _mm_setzero_ps())),
                              _mm_mul_ps(nh, impl::reciprocalSqrtRefined(hh, d.exact)));
  // For c = 0.81 and an exponent of 8 this gives -0.19 / 0.9 * 8 = -1.69. The base is then 1 -
  // 1.69 / 16 = 0.894 and its 16th power 0.168, against 0.185 for the true 0.81^8.
  const __m128 t = _mm_mul_ps(_mm_mul_ps(_mm_sub_ps(c, _mm_set1_ps(1.0f)), impl::reciprocalSqrtEstimate(c, d.exact)),
                              s.exponent);
  // Both limits are needed. The minimum keeps a cosine rounded to just above 1 from brightening
  // the highlight. The maximum stops a negative base, reached when t < -16, from turning into a
  // large positive value in the even power.
  __m128 b = _mm_max_ps(madd(_mm_min_ps(t, _mm_setzero_ps()), _mm_set1_ps(0.0625f), _mm_set1_ps(1.0f)),
                        _mm_setzero_ps());
  // Where c = 0 the term is 0 whatever the exponent (0 x infinity otherwise).
  b = _mm_and_ps(b, _mm_cmpgt_ps(c, _mm_setzero_ps()));
  for (int i = 0; i < 4; ++i) b = _mm_mul_ps(b, b);
  // 1 - (1 - d)^2 brings the highlight in smoothly from the edge of the lit side: 0 at d = 0, 0.75
  // at d = 0.5, 1 at d = 1.
  const __m128 soft = _mm_sub_ps(_mm_add_ps(diffuse, diffuse), _mm_mul_ps(diffuse, diffuse));
  // The strength is on the 0 to 255 scale, so the specular sum is already in output units, while
  // the diffuse sum still has to be multiplied by the surface colour.
  const __m128 k = _mm_mul_ps(_mm_mul_ps(_mm_mul_ps(soft, att), b), s.specularStrength);
  for (int i = 0; i < 3; ++i) s.specular[i] = madd(color[i], k, s.specular[i]);
}

/// Direction to a light at `position`, its distance, and whether any lane
/// lies inside range².
bool towards(const tSurface& s, const __m128 (&position)[3], __m128 range2, __m128 (&l)[3], __m128& distance,
             __m128& inRange, bool exact) {
  for (int c = 0; c < 3; ++c) l[c] = _mm_sub_ps(position[c], s.position[c]);
  const __m128 d2 = dot3(l, l);
  inRange = _mm_cmplt_ps(d2, range2);
  // One lane in range is enough to go on. The other lanes then carry valid directions too, and the
  // caller has to remove them, through the clamped falloff or through the mask.
  if (_mm_movemask_ps(inRange) == 0) return false;
  // A surface point at the light has no direction to it.
  const __m128 r = _mm_and_ps(impl::reciprocalSqrtRefined(d2, exact), _mm_cmpgt_ps(d2, _mm_setzero_ps()));
  for (int c = 0; c < 3; ++c) l[c] = _mm_mul_ps(l[c], r);
  // d2 / sqrt(d2) is the distance without a second root. At the light itself r is 0, so direction
  // and distance are both 0 and addLight adds nothing.
  distance = _mm_mul_ps(d2, r);
  return true;
}

// The projection is a template parameter, so the choice is made once per tile and not for each
// quad.
template <bool perspective>
void shadeTile(const tData& d, std::uint32_t job) {
  const srDrawBuffer& buffer = *d.drawBuffer;
  const std::uint32_t t = d.tileSize;
  // Tiles are numbered row by row and stored one after another. With 64-pixel tiles, five to a
  // row, job 7 is column 2 of row 1: its origin is (128, 64) and its data starts at element 7 *
  // 4096 = 28672.
  const std::uint32_t originX = t * (job % d.noTilesX), originY = t * (job / d.noTilesX);
  const std::size_t base = std::size_t(job) * t * t;
  const float* depth = buffer.getDepthChannel() + base;
  const std::uint32_t* normals = buffer.getNormalChannel() + base;
  const std::uint32_t* surfaces = buffer.getSurfaceColorChannel() + base;
  auto* colors = reinterpret_cast<std::uint32_t*>(const_cast<srDrawBuffer&>(buffer).editColorBuffer().editData()) + base;
  const __m128i byteMask = _mm_set1_epi32(0xFF);
  const __m128 laneX = _mm_setr_ps(0, 1, 0, 1), laneY = _mm_setr_ps(0, 0, 1, 1);

  for (std::uint32_t q = 0; q < t * t / 4; ++q) {
    // The aligned loads and stores require the channels to start on 16-byte boundaries; steps of
    // four 32-bit values keep that alignment.
    const __m128 s = _mm_load_ps(depth + 4 * q);
    const __m128 covered = _mm_cmpgt_ps(s, _mm_setzero_ps());
    // Quads without geometry are left alone, so the background already in the colour buffer stays.
    // In partly covered quads the empty lanes may compute infinities or NaN, which the masked
    // store at the end discards.
    if (_mm_movemask_ps(covered) == 0) continue;
    std::uint32_t qx, qy;
    impl::quadOrigin(q, qx, qy);
    const __m128 px = _mm_add_ps(_mm_set1_ps(float(originX + qx)), laneX);
    const __m128 py = _mm_add_ps(_mm_set1_ps(float(originY + qy)), laneY);

    tSurface surface;
    impl::pixelToEye<perspective>(d.pixelToEye, px, py, impl::reciprocalRefined(s, d.exact), surface.position[0],
                                  surface.position[1], surface.position[2]);
    const __m128i normalCodes = _mm_load_si128(reinterpret_cast<const __m128i*>(normals + 4 * q));
    const __m128i surfaceWords = _mm_load_si128(reinterpret_cast<const __m128i*>(surfaces + 4 * q));
    impl::decodeShadingNormals(normalCodes, d.exact, surface.normal[0], surface.normal[1], surface.normal[2]);
    if (perspective) {
      const __m128 r = impl::reciprocalSqrtRefined(dot3(surface.position, surface.position), d.exact);
      for (int c = 0; c < 3; ++c) surface.view[c] = _mm_sub_ps(_mm_setzero_ps(), _mm_mul_ps(surface.position[c], r));
    } else {
      // Under an orthographic projection all view rays are parallel, so the direction to the eye
      // is the same for every pixel.
      surface.view[0] = surface.view[1] = _mm_setzero_ps();
      surface.view[2] = _mm_set1_ps(-1.0f);
    }
    const __m128i strength = _mm_srli_epi32(surfaceWords, 24);
    surface.specularStrength = _mm_cvtepi32_ps(strength);
    surface.exponent = _mm_mul_ps(_mm_cvtepi32_ps(_mm_srli_epi32(normalCodes, 24)), _mm_set1_ps(4.0f));
    // The comparison finds lanes with zero strength, the exclusive or inverts it, and the coverage
    // mask drops lanes whose surface word belongs to no geometry.
    surface.anySpecular =
        _mm_movemask_ps(_mm_castsi128_ps(_mm_and_si128(_mm_castps_si128(covered),
                                                       _mm_xor_si128(_mm_cmpeq_epi32(strength, _mm_setzero_si128()),
                                                                     _mm_set1_epi32(-1))))) != 0;
    for (int c = 0; c < 3; ++c) surface.diffuse[c] = surface.specular[c] = _mm_setzero_ps();

    const __m128 one = _mm_set1_ps(1.0f);
    for (const tDirectionalRecord& r : d.directional) {
      // The record holds the direction in which the light travels; addLight expects the direction
      // towards the light.
      const __m128 l[3] = {_mm_sub_ps(_mm_setzero_ps(), r.direction[0]), _mm_sub_ps(_mm_setzero_ps(), r.direction[1]),
                           _mm_sub_ps(_mm_setzero_ps(), r.direction[2])};
      addLight(d, surface, r.color, l, one);
    }
    for (const tPointRecord& r : d.point) {
      __m128 l[3], distance, inRange;
      if (!towards(surface, r.position, r.range2, l, distance, inRange, d.exact)) continue;
      // Lanes beyond the range give a negative product that clamps to 0, so a point light does not
      // need the inRange mask.
      const __m128 att = r.attenuate ? clamp01(_mm_mul_ps(_mm_sub_ps(r.range, distance), r.inverseFalloff)) : one;
      addLight(d, surface, r.color, l, att);
    }
    for (const tSpotRecord& r : d.spot) {
      __m128 l[3], distance, inRange;
      if (!towards(surface, r.position, r.range2, l, distance, inRange, d.exact)) continue;
      // Negated because l points to the light and the record's direction away from it: 1 on the
      // axis of the cone.
      const __m128 cosTheta = _mm_sub_ps(_mm_setzero_ps(), dot3(l, r.direction));
      const __m128 lit = _mm_and_ps(inRange, _mm_cmpgt_ps(cosTheta, r.cosOuter));
      if (_mm_movemask_ps(lit) == 0) continue;
      __m128 att = clamp01(_mm_mul_ps(_mm_sub_ps(cosTheta, r.cosOuter), r.inverseCone));
      if (r.attenuate) att = _mm_mul_ps(att, clamp01(_mm_mul_ps(_mm_sub_ps(r.range, distance), r.inverseFalloff)));
      // The mask zeroes lanes outside the cone or the range, which matters when only part of the
      // quad is lit.
      addLight(d, surface, r.color, l, _mm_and_ps(att, lit));
    }

    // The quad origin is even, so bit 1 of each coordinate tells which half of the 4 x 4 pattern
    // it falls in. An origin of (6, 4) gives 1 and 0, hence quads[1].
    const __m128 dither = d.dither.quads[((qx >> 1) & 1) | (((qy >> 1) & 1) << 1)];
    __m128i word = _mm_set1_epi32(int(0xFF000000u));
    for (int c = 0; c < 3; ++c) {
      // Channel 0 sits in bits 16 to 23, channel 1 in bits 8 to 15 and channel 2 in bits 0 to 7,
      // in the surface word and in the output alike.
      const int shift = 16 - 8 * c;
      const __m128 sc = _mm_cvtepi32_ps(_mm_and_si128(_mm_srli_epi32(surfaceWords, shift), byteMask));
      __m128 value = madd(sc, _mm_add_ps(d.ambientSum[c], surface.diffuse[c]), _mm_add_ps(surface.specular[c], dither));
      // The clamp has to come before the conversion: a value above 255 would spill into the
      // neighbouring channel when the bytes are combined.
      value = _mm_max_ps(_mm_min_ps(value, _mm_set1_ps(255.0f)), _mm_setzero_ps());
      // Rounded to nearest, ties to even (the default rounding mode).
      const __m128i byte = _mm_cvtps_epi32(value);
      word = _mm_or_si128(word, shift == 16 ? _mm_slli_epi32(byte, 16) : shift == 8 ? _mm_slli_epi32(byte, 8) : byte);
    }
    auto* out = reinterpret_cast<__m128i*>(colors + 4 * q);
    _mm_store_si128(out, impl::select(_mm_castps_si128(covered), word, _mm_load_si128(out)));
  }
}

} // namespace

void tLightingFunctor::operator()(std::uint32_t job, std::uint32_t, void* data) const {
  // The shared data is read through a const reference and each job writes the colours of its own
  // tile, so jobs need no locking among themselves.
  const auto& d = *static_cast<const srLightingComputation::tLightingData*>(data);
  if (d.perspective)
    shadeTile<true>(d, job);
  else
    shadeTile<false>(d, job);
}

srLightingComputation::srLightingComputation() : data(new tLightingData) {
  data->pool = new srThreadPool<tLightingFunctor>(tLightingFunctor{}, 1);
}

srLightingComputation::~srLightingComputation() {
  delete data->pool;
  delete data;
}

void srLightingComputation::setLights(const std::vector<const qz::qzLight*>& lights) {
  // qzPointer takes the new reference before it drops the old one, and an
  // unchanged entry keeps its reference.
  data->lights.resize(lights.size());
  for (std::size_t i = 0; i < lights.size(); ++i) data->lights[i] = lights[i];
}

std::uint32_t srLightingComputation::getNoLights() const { return std::uint32_t(data->lights.size()); }
void srLightingComputation::setCamera(const qz::qzCamera* camera) { data->camera = camera; }
const qz::qzCamera* srLightingComputation::getCamera() const { return data->camera; }
void srLightingComputation::setDrawBuffer(srDrawBuffer* drawBuffer) { data->drawBuffer = drawBuffer; }
void srLightingComputation::setSubPixelOffset(const Wm4::Vector2<float>& offset) { data->subPixelOffset = offset; }
std::uint32_t srLightingComputation::getNoThreads() const { return data->noThreads; }

void srLightingComputation::setNoThreads(std::uint32_t count) {
  if (count == data->noThreads) return;
  data->pool->setNoThreads(count);
  data->noThreads = count;
}

// Counts the records built by the last computeLighting that got past its buffer checks. Lights
// passed to setLights since then, null entries and lights that are switched off do not show.
std::uint32_t srLightingComputation::getNoRecords(std::uint32_t kind) const {
  switch (kind) {
  case qz::qzLight::LT_AMBIENT: return std::uint32_t(data->ambient.size());
  case qz::qzLight::LT_DIRECTIONAL: return std::uint32_t(data->directional.size());
  case qz::qzLight::LT_POINT: return std::uint32_t(data->point.size());
  case qz::qzLight::LT_SPOT: return std::uint32_t(data->spot.size());
  default: return 0;
  }
}

void srLightingComputation::computeLighting() {
  tLightingData& d = *data;
  if (!d.camera || !d.drawBuffer) return;
  srDrawBuffer& buffer = *d.drawBuffer;
  // Returning before the record vectors are cleared leaves both the image and the record counts of
  // the previous call as they were.
  if (!buffer.getDepthChannel() || !buffer.getNormalChannel() || !buffer.getSurfaceColorChannel() ||
      !buffer.editColorBuffer().editData())
    return;
  d.exact = impl::exactArithmetic();

  // The vectors keep their capacity: the steady state allocates nothing.
  d.ambient.clear();
  d.directional.clear();
  d.point.clear();
  d.spot.clear();
  const Wm4::Matrix4<float>& view = d.camera->getView();
  // Hot spot and falloff are full cone angles in degrees; this halves them and converts to
  // radians. A falloff of 60 gives cos(30 degrees) = 0.866 as the outer limit.
  const float toHalfRadians = 0.5f * 0.017453292f;
  for (const auto& entry : d.lights) {
    const qz::qzLight* light = entry.get();
    if (!light || !light->getOn()) continue;
    const float intensity = light->getIntensity();
    switch (light->getType()) {
    case qz::qzLight::LT_AMBIENT: {
      tAmbientRecord& r = d.ambient.emplace_back();
      setColor(r.color, light->getAmbient(), intensity);
      break;
    }
    case qz::qzLight::LT_DIRECTIONAL: {
      tDirectionalRecord& r = d.directional.emplace_back();
      // The highlight uses this colour too: addLight takes one colour for both terms.
      setColor(r.color, light->getDiffuse(), intensity);
      setVector(r.direction, light->getDVector(), 0.0f, view);
      break;
    }
    case qz::qzLight::LT_POINT: {
      tPointRecord& r = d.point.emplace_back();
      setColor(r.color, light->getDiffuse(), intensity);
      setVector(r.position, light->getPosition(), 1.0f, view);
      setAttenuation(r, *light);
      break;
    }
    case qz::qzLight::LT_SPOT: {
      tSpotRecord& r = d.spot.emplace_back();
      setColor(r.color, light->getDiffuse(), intensity);
      setVector(r.position, light->getPosition(), 1.0f, view);
      setVector(r.direction, light->getDVector(), 0.0f, view);
      setAttenuation(r, *light);
      const float inner = std::cos(light->getHotSpot() * toHalfRadians);
      const float outer = std::cos(light->getFalloff() * toHalfRadians);
      r.cosInner = _mm_set1_ps(inner);
      r.cosOuter = _mm_set1_ps(outer);
      // Equal angles would divide by zero. FLT_MAX gives a hard edge instead, since any cosine
      // above the outer limit then clamps to full intensity.
      r.inverseCone = _mm_set1_ps(inner == outer ? FLT_MAX : 1.0f / (inner - outer));
      break;
    }
    default: break;
    }
  }
  // Ambient light does not depend on the pixel, so it is summed once here and the tiles add a
  // single value per channel.
  for (int c = 0; c < 3; ++c) {
    d.ambientSum[c] = _mm_setzero_ps();
    for (const tAmbientRecord& r : d.ambient) d.ambientSum[c] = _mm_add_ps(d.ambientSum[c], r.color[c]);
  }

  const std::uint32_t w = buffer.getScreenWidth(), h = buffer.getScreenHeight();
  if (w == 0 || h == 0) return;
  d.pixelToEye = impl::buildPixelToEye(w, h, d.subPixelOffset, *d.camera);
  d.tileSize = buffer.getTilePixelSize();
  d.noTilesX = buffer.getNoTilesX();
  d.perspective = d.camera->isPerspective();
  // One job per tile, covered or not. All the per-frame fields must be set before the pool starts,
  // because the jobs read them through this pointer.
  d.pool->setJobsData(d.noTilesX * buffer.getNoTilesY(), &d);
  d.pool->start();
}

} // namespace sr
