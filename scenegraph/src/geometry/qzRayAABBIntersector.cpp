#include <qzSceneGraph/qzRayAABBIntersector.h>

#include <xmmintrin.h>

#include <limits>

namespace qz {

namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();
alignas(16) const float ps_cst_plus_inf[4] = {kInf, kInf, kInf, kInf};
alignas(16) const float ps_cst_minus_inf[4] = {-kInf, -kInf, -kInf, -kInf};

// The lanes' minimum and maximum: the second operand when either is NaN.
float laneMin(float a, float b) { return a < b ? a : b; }
float laneMax(float a, float b) { return a > b ? a : b; }

} // namespace

struct alignas(16) qzRayAABBIntersector::aabb_t {
  float min[4];
  float max[4];
};

struct alignas(16) qzRayAABBIntersector::ray_t {
  float origin[4];
  float inverseDirection[4];
};

struct qzRayAABBIntersector::ray_segment_t {
  float entry;
  float exit;
};

namespace {

struct Slabs {
  __m128 entry;
  __m128 exit;
};

// Entry and exit candidates of the three slabs in lanes 0 to 2; the extra
// lane is filled so that it never wins the reductions.
template <class Box, class Ray> Slabs slabs(const Box& box, const Ray& ray) {
  const __m128 plusInf = _mm_load_ps(ps_cst_plus_inf);
  const __m128 minusInf = _mm_load_ps(ps_cst_minus_inf);
  const __m128 origin = _mm_load_ps(ray.origin);
  const __m128 inverse = _mm_load_ps(ray.inverseDirection);
  const __m128 t1 = _mm_mul_ps(_mm_sub_ps(_mm_load_ps(box.min), origin), inverse);
  const __m128 t2 = _mm_mul_ps(_mm_sub_ps(_mm_load_ps(box.max), origin), inverse);
  // maxps/minps return the second operand when either one is NaN: a 0 * inf
  // product becomes -inf for the entry and +inf for the exit.
  const __m128 entry = _mm_min_ps(_mm_max_ps(t1, minusInf), _mm_max_ps(t2, minusInf));
  const __m128 exit = _mm_max_ps(_mm_min_ps(t1, plusInf), _mm_min_ps(t2, plusInf));
  return {entry, exit};
}

// Lanes 0 to 2 reduced in registers: lane 0 of max(v, v.yzx, v.zxy). The
// candidates are never NaN, so the order of the comparisons does not matter.
float largestOfThree(__m128 v) {
  const __m128 yzx = _mm_shuffle_ps(v, v, _MM_SHUFFLE(0, 0, 2, 1));
  const __m128 zxy = _mm_shuffle_ps(v, v, _MM_SHUFFLE(0, 0, 0, 2));
  return _mm_cvtss_f32(_mm_max_ps(_mm_max_ps(v, yzx), zxy));
}

float smallestOfThree(__m128 v) {
  const __m128 yzx = _mm_shuffle_ps(v, v, _MM_SHUFFLE(0, 0, 2, 1));
  const __m128 zxy = _mm_shuffle_ps(v, v, _MM_SHUFFLE(0, 0, 0, 2));
  return _mm_cvtss_f32(_mm_min_ps(_mm_min_ps(v, yzx), zxy));
}

} // namespace

bool qzRayAABBIntersector::RayBoxIntersect(const aabb_t& box, const ray_t& ray, ray_segment_t& segment) {
  const Slabs s = slabs(box, ray);
  segment.entry = largestOfThree(s.entry);
  segment.exit = smallestOfThree(s.exit);
  return segment.entry <= segment.exit && segment.exit >= 0.0f;
}

bool qzRayAABBIntersector::RayBoxIntersectResultOnly(const aabb_t& box, const ray_t& ray) {
  ray_segment_t segment;
  return RayBoxIntersect(box, ray, segment);
}

namespace {

// The inverse direction is one lane division for the three axes; the
// fourth lane (0 extents, origin 0, direction 1) is never reduced.
template <class Box, class Ray>
void fill(Box& box, Ray& ray, const float origin[3], const float direction[3], const float centre[3],
          const float extent[3], float scale) {
  const __m128 c = _mm_set_ps(0.0f, centre[2], centre[1], centre[0]);
  const __m128 e = _mm_mul_ps(_mm_set_ps(0.0f, extent[2], extent[1], extent[0]), _mm_set1_ps(scale));
  _mm_store_ps(box.min, _mm_sub_ps(c, e));
  _mm_store_ps(box.max, _mm_add_ps(c, e));
  _mm_store_ps(ray.origin, _mm_set_ps(0.0f, origin[2], origin[1], origin[0]));
  _mm_store_ps(ray.inverseDirection,
               _mm_div_ps(_mm_set1_ps(1.0f), _mm_set_ps(1.0f, direction[2], direction[1], direction[0])));
}

template <class Box, class Ray> void fill(Box& box, Ray& ray, const Wm4::Ray3<float>& r, const Wm4::Box3<float>& b) {
  const float origin[3] = {r.Origin[0], r.Origin[1], r.Origin[2]};
  const float direction[3] = {r.Direction[0], r.Direction[1], r.Direction[2]};
  const float centre[3] = {b.Center[0], b.Center[1], b.Center[2]};
  fill(box, ray, origin, direction, centre, b.Extent, 1.0f);
}

} // namespace

bool qzRayAABBIntersector::Find(const Wm4::Ray3<float>& ray, const Wm4::Box3<float>& box, float& entry, float& exit) {
  aabb_t b;
  ray_t r;
  fill(b, r, ray, box);
  ray_segment_t segment;
  const bool hit = RayBoxIntersect(b, r, segment);
  entry = segment.entry;
  exit = segment.exit;
  return hit;
}

bool qzRayAABBIntersector::FindFirst(const Wm4::Ray3<float>& ray, const Wm4::Box3<float>& box, float& entry) {
  float exit;
  return Find(ray, box, entry, exit);
}

bool qzRayAABBIntersector::FindFirst(const float origin[3], const float direction[3], const float centre[3],
                                     const float halfExtent[3], float scale, float& entry) {
  aabb_t b;
  ray_t r;
  fill(b, r, origin, direction, centre, halfExtent, scale);
  ray_segment_t segment;
  const bool hit = RayBoxIntersect(b, r, segment);
  entry = segment.entry;
  return hit;
}

bool qzRayAABBIntersector::Intersect(const Wm4::Ray3<float>& ray, const Wm4::Box3<float>& box) {
  aabb_t b;
  ray_t r;
  fill(b, r, ray, box);
  return RayBoxIntersectResultOnly(b, r);
}

bool qzRayAABBIntersector::FindScalar(const Wm4::Ray3<float>& ray, const Wm4::Box3<float>& box, float& entry,
                                      float& exit) {
  entry = -kInf;
  exit = kInf;
  for (int i = 0; i < 3; ++i) {
    const float inverse = 1.0f / ray.Direction[i];
    const float t1 = (box.Center[i] - box.Extent[i] - ray.Origin[i]) * inverse;
    const float t2 = (box.Center[i] + box.Extent[i] - ray.Origin[i]) * inverse;
    const float axisEntry = laneMin(laneMax(t1, -kInf), laneMax(t2, -kInf));
    const float axisExit = laneMax(laneMin(t1, kInf), laneMin(t2, kInf));
    entry = i == 0 ? axisEntry : laneMax(entry, axisEntry);
    exit = i == 0 ? axisExit : laneMin(exit, axisExit);
  }
  return entry <= exit && exit >= 0.0f;
}

} // namespace qz
