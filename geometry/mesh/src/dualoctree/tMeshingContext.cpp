/*
 * Supplies the mesher with grid samples, surface crossings and triangles, all working on one
 * shared context. Samples are looked up in the vertex table, and the field is evaluated only for
 * those missing or, in the exact variant, marked as estimated. Tetrahedra enter their
 * sign-changing segments in the edge table and refer to them by index, so neighbours that share a
 * segment share its vertex. The crossing search works on a single segment and touches no table.
 */
#include "dualoctree/tMeshingContext.h"

#include <qzMeshLib/qzSurfacePolygonizer.h>

#include "core/qzFloatFlagBit.h"

#include <cmath>

namespace {

bool isEstimated(const tSample& s) { return qz::meshlib::hasFlagBit(s.z); }

const tSample* sampleAndStore(tMeshingContext& context, const tMetaNodeCommon::tVertexKey& key) {
  const Wm4::Vector3<float> p = decodeVertexKey(key);
  const float h = context.octree->getHalfExtent();
  Wm4::Vector3<float> gradient;
  const float potential =
      context.field->samplePotentialAndGradient(context.octree->getOffset() + p * h, gradient);
  // Clearing the flag bit in z marks the sample as exact, so a later exact lookup returns it
  // without sampling again.
  return context.vertexTable->set(key, tSample{p.X(), p.Y(), qz::meshlib::withFlagBit(p.Z(), false), potential / h});
}

} // namespace

bool riddersStep(float fM, float fN, float fP, float& step) {
  step = 0.0f;
  // For ends of opposite sign the product is not positive, so A is at least fM squared and the
  // step lies in [-1, 1]. With fM = 0.1, fN = -0.3 and fP = 0.5, A is 0.16 and the step 0.25: a
  // quarter of the way to the negative end.
  const float A = fM * fM - fN * fP;
  // Written as a negated comparison so that a NaN also ends here.
  if (!(A >= 1e-10f)) return false;
  step = fM / std::sqrt(A);
  if (!std::isfinite(step)) step = 0.0f;
  return true;
}

Wm4::Vector3<float> decodeVertexKey(const tMetaNodeCommon::tVertexKey& key) {
  Wm4::Vector3<float> p;
  for (unsigned a = 0; a < 3; ++a) p[a] = 2.0f * tMetaNodeCommon::codePosition(key.code(a)) - 1.0f;
  return p;
}

const tSample* getVertexSample(tMeshingContext& context, const tMetaNodeCommon::tVertexKey& key) {
  const auto found = context.vertexTable->find(key);
  if (found != context.vertexTable->end()) return &found->value;
  return sampleAndStore(context, key);
}

const tSample* getExactVertexSample(tMeshingContext& context,
                                    const tMetaNodeCommon::tVertexKey& key) {
  const auto found = context.vertexTable->find(key);
  if (found != context.vertexTable->end() && !isEstimated(found->value)) return &found->value;
  return sampleAndStore(context, key);
}

float findSurfaceCrossing(const tSample& a, const tSample& b, const tField& field,
                          const Wm4::Vector3<float>& offset, float halfExtent,
                          Wm4::Vector3<float>& crossing, Wm4::Vector3<float>& gradient) {
  const tSample& negative = isNegative(a) ? a : b;
  const tSample& positive = isNegative(a) ? b : a;
  Wm4::Vector3<float> n(negative.x, negative.y, negative.z), p(positive.x, positive.y, positive.z);
  float vn = negative.value, vp = positive.value, vx = 0.0f;
  for (int iteration = 0; iteration < 6; ++iteration) {
    const Wm4::Vector3<float> m = (n + p) * 0.5f;
    const float vm = field.samplePotentialAndGradient(offset + m * halfExtent, gradient) / halfExtent;
    float step;
    // The gradient was just sampled at m, so position, gradient and value agree on this early
    // return.
    if (!riddersStep(vm, vn, vp, step)) {
      crossing = m;
      return vm;
    }
    const Wm4::Vector3<float> x = m + (n - m) * step;
    crossing = x;
    vx = field.samplePotentialAndGradient(offset + x * halfExtent, gradient) / halfExtent;
    if (vx < 0.0f) {
      n = x;
      vn = vx;
    } else {
      p = x;
      vp = vx;
    }
  }
  return vx;
}

void polygonizeTetrahedron(tMeshingContext& context, const tSample* a, const tSample* b,
                           const tSample* c, const tSample* d, bool flip) {
  if (flip) std::swap(c, d);
  const tSample* corners[4] = {a, b, c, d};
  static constexpr unsigned kEdges[6][2] = {{0, 1}, {1, 2}, {2, 0}, {3, 0}, {3, 1}, {3, 2}};
  unsigned vertexOf[6] = {};
  for (unsigned e = 0; e < 6; ++e) {
    const tSample* u = corners[kEdges[e][0]];
    const tSample* v = corners[kEdges[e][1]];
    // The key ignores direction, so a segment already entered by another tetrahedron yields the
    // same vertex index.
    const tEdgeKey key = makeEdgeKey(u, v);
    const auto found = context.edgeTable.find(key);
    if (found != context.edgeTable.end())
      vertexOf[e] = found->value.first;
    else if (isNegative(*u) != isNegative(*v))
      vertexOf[e] =
          context.edgeTable.set(key, {context.edgeTable.getNoElements(), nullptr})->first;
  }
  // Bit k is set when corner k is negative: corners 0 and 2 negative give 5. The corner order
  // after the flip therefore decides both the configuration and the winding.
  std::uint32_t configuration = 0;
  for (unsigned k = 0; k < 4; ++k)
    if (isNegative(*corners[k])) configuration |= 1u << k;
  std::uint32_t triangles = 0;
  const std::uint32_t* edges =
      qzSurfacePolygonizer::GetTetrahedronPolygonConfiguration(configuration, triangles);
  for (std::uint32_t i = 0; i < 3 * triangles; ++i) context.triangleList.push_back(vertexOf[edges[i]]);
}
