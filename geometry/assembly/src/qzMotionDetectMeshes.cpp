// Display meshes of qzMotionDetect: removal-direction markers, translation
// arrows and rotation-axis cylinders, sized from the two parts' boxes.

#include <qzInverseKinematicsLib/qzMotionDetect.h>

#include "qzMotionGeometry.h"

#include <qzCommonAddOns/qzBBox.h>

#include <qzSceneGraph/qzAttributes.h>
#include <qzSceneGraph/qzIndexBuffer.h>
#include <qzSceneGraph/qzMaterialState.h>
#include <qzSceneGraph/qzNode.h>
#include <qzSceneGraph/qzTriMesh.h>
#include <qzSceneGraph/qzVertexBuffer.h>

#include <Wm4/ColorRGB.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <initializer_list>
#include <limits>
#include <vector>

namespace {

using V3f = Wm4::Vector3<float>;
using V3d = Wm4::Vector3<double>;

/// 2 pi / 10 in single precision: the step of the ten-sided rings.
constexpr float kRingStep = 0.62831855f;
// The vertex layouts below place their rings at indices 0, 10, 20 and so on, with the centres
// right after them, so this number cannot change on its own.
constexpr int kRing = 10;

/// A new mesh of the given vertices (positions and normals) and triangles.
qz::qzTriMesh* makeMesh(const std::vector<V3f>& positions, const std::vector<V3f>& normals,
                        const std::vector<int>& indices) {
  qz::qzAttributes attributes;
  attributes.SetPositionChannels(3);
  attributes.SetNormalChannels(3);
  auto* vertices = new qz::qzVertexBuffer(attributes, int(positions.size()));
  for (std::size_t i = 0; i < positions.size(); ++i) {
    vertices->Position3(int(i)) = positions[i];
    vertices->Normal3(int(i)) = normals[i];
  }
  auto* triangles = new qz::qzIndexBuffer(int(indices.size()), qz::qzIndexBuffer::IBT_32);
  for (std::size_t i = 0; i < indices.size(); ++i) (*triangles)[int(i)] = indices[i];
  return new qz::qzTriMesh(vertices, triangles);
}

qzBBox vertexBox(const qz::qzTriMesh* mesh) {
  qzBBox box;
  const qz::qzVertexBuffer* vertices = mesh->getVertexBuffer().get();
  for (int i = 0; i < vertices->GetVertexQuantity(); ++i) box.selfExpand(vertices->Position3(i));
  return box;
}

float largestExtent(const qzBBox& box) {
  qzBBox::tAxis axis;
  return box.getMaxExtent(axis);
}

V3f toFloat(const V3d& v) { return V3f(float(v[0]), float(v[1]), float(v[2])); }

/// The direction normalised in single precision.
V3f unitFloat(const V3d& direction) {
  V3f d = toFloat(direction);
  d.Normalize();
  return d;
}

/// Ten offsets of radius rho around a unit direction d, on the basis of
/// the motion analysis (computed in double precision).
struct tRing {
  // Since v = d x u, the offsets run counter-clockwise when d points at the viewer, and the
  // triangle lists count on this to face outwards. Offset 0 is rho * u and offset 5 lies opposite
  // it.
  tRing(const V3f& direction, float rho) : d(direction) {
    V3d u, v;
    qzPerpendicularBasis(qzToDouble(d), u, v);
    const V3f uf = toFloat(u), vf = toFloat(v);
    for (int k = 0; k < kRing; ++k)
      offsets[std::size_t(k)] = rho * (std::cos(float(k) * kRingStep) * uf + std::sin(float(k) * kRingStep) * vf);
  }
  V3f radial(int k) const { return offsets[std::size_t(k)] / offsets[std::size_t(k)].Length(); }
  /// The radial direction of offset k tilted by slope along d (a cone's
  /// normal), normalised.
  V3f tilted(int k, float slope) const {
    V3f n = radial(k) + slope * d;
    n.Normalize();
    return n;
  }

  V3f d;
  std::array<V3f, kRing> offsets;
};

/// The length Lambda and the middle mu of the span of a ray through box.
void span(const qzBBox& box, const V3f& origin, const V3f& d, float extent, float& length, float& middle) {
  // The interval starts unbounded both ways, so the span may reach behind origin (negative values)
  // as well as ahead. The middle needs finite ends, as the sum of the two infinities is NaN.
  float t0 = -std::numeric_limits<float>::infinity(), t1 = std::numeric_limits<float>::infinity();
  box.intersectRay(origin, d, t0, t1);
  // A quarter of the overall size is the least length, so that flat parts still get a visible
  // marker: with extent 100 and a span of 2 along d the length is 25, while the middle stays that
  // of the true span.
  length = std::max(t1 - t0, 0.25f * extent);
  middle = (t0 + t1) / 2.0f;
}

/// The boxes' overlap centre, and the span of both parts along d from it.
struct tPartsSpan {
  tPartsSpan(const qz::qzTriMesh* a, const qz::qzTriMesh* b, const V3f& d) {
    const qzBBox boxA = vertexBox(a), boxB = vertexBox(b);
    const qzBBox all = boxA.bboxUnion(boxB);
    origin = boxA.bboxIntersection(boxB).getCenter();
    span(all, origin, d, largestExtent(all), length, middle);
  }
  V3f origin;
  float length, middle;
};

/// The two ends of an arrow along the parts' span, beyond it by margin
/// times its length on each side, with the ring radius, the cone length and
/// the cone slope that follow from the arrow's length.
struct tArrow {
  // start and end are distances along d from the parts' origin. With length 100, middle 0 and
  // margin 0.3 they are -80 and 80, so extent is 160, rho 4.8 and cone 16.
  tArrow(const tPartsSpan& parts, float margin) {
    start = parts.middle - 0.5f * parts.length - margin * parts.length;
    end = parts.middle + 0.5f * parts.length + margin * parts.length;
    const float extent = end - start;
    rho = 0.03f * extent;
    cone = 0.1f * extent;
    // The radius lost per unit of length on a cone that narrows from rho to a tenth of it, as the
    // heads of the translation arrow do. rho and cone both scale with extent, so this comes to
    // about 0.27 at any size.
    slope = 0.9f * rho / cone;
  }
  float start, end, rho, cone, slope;
};

/// The averaged material of the meshes that have one, or null.
qz::qzMaterialState* averagedMaterial(std::initializer_list<const qz::qzTriMesh*> meshes) {
  float emissive[3] = {0, 0, 0}, ambient[3] = {0, 0, 0}, diffuse[3] = {0, 0, 0}, specular[3] = {0, 0, 0};
  float level = 0.0f, alpha = 0.0f, shininess = 0.0f;
  int count = 0;
  for (const qz::qzTriMesh* mesh : meshes) {
    const qz::qzMaterialState* state = mesh->getMaterialState();
    if (state == nullptr) continue;
    ++count;
    for (int c = 0; c < 3; ++c) {
      emissive[c] += state->getEmissive()[c];
      ambient[c] += state->getAmbient()[c];
      diffuse[c] += state->getDiffuse()[c];
      specular[c] += state->getSpecular()[c];
    }
    level += state->getSpecularLevel();
    alpha += state->getAlpha();
    shininess += state->getShininess();
  }
  if (count == 0) return nullptr;
  const float n = float(count);
  const auto colour = [n](const float* sum) { return Wm4::ColorRGB(sum[0] / n, sum[1] / n, sum[2] / n); };
  auto* state = new qz::qzMaterialState();
  state->setEmissive(colour(emissive));
  state->setAmbient(colour(ambient));
  state->setDiffuse(colour(diffuse));
  state->setSpecular(colour(specular));
  state->setSpecularLevel(level / n);
  state->setAlpha(alpha / n);
  state->setShininess(shininess / n);
  return state;
}

void setAveragedMaterial(qz::qzTriMesh* target, std::initializer_list<const qz::qzTriMesh*> meshes) {
  if (qz::qzMaterialState* state = averagedMaterial(meshes)) target->setMaterialState(state, true);
}

} // namespace

// Builds one marker per part, placed beyond opposite ends of the parts' span: the one for meshA
// points along direction, the one for meshB against it.
qz::qzSpatial* qzMotionDetect::computeDisassemblyDirectionMesh(const V3d& direction, bool doubleCone,
                                                               qz::qzTriMesh* meshA, qz::qzTriMesh* meshB) const {
  const V3f d = unitFloat(direction);
  const tPartsSpan parts(meshA, meshB, d);
  const tArrow arrow(parts, 0.3f);
  const float f = arrow.start, g = arrow.end, cone = arrow.cone, slope = arrow.slope;
  const tRing ring(d, arrow.rho);
  const V3f& o = parts.origin;

  std::vector<int> indices;
  // Ten back triangles fan around vertex 20 and ten front ones around vertex 21. The fans share
  // ring positions but not vertices (0 to 9 and 10 to 19), so each side keeps its own normals.
  for (int k = 0; k < kRing; ++k) {
    const int next = (k + 1) % kRing;
    indices.insert(indices.end(), {20, next, k, 10 + next, 21, 10 + k});
  }
  // The far arrowhead (A, along +d) and the near one (B, along -d); with
  // the flag each is a double cone.
  std::vector<V3f> positions(22), normals(22);
  // positions and normals are shared scratch buffers; a call overwrites all 22 entries, so nothing
  // of the first marker remains in the second. A back or front equal to at closes that side with a
  // flat disc; any other value makes a cone tip.
  const auto head = [&](float at, float back, float front, bool tiltBack, bool tiltFront) {
    positions[20] = o + back * d, normals[20] = -d;
    positions[21] = o + front * d, normals[21] = d;
    for (int k = 0; k < kRing; ++k) {
      positions[std::size_t(k)] = positions[std::size_t(10 + k)] = o + at * d + ring.offsets[std::size_t(k)];
      normals[std::size_t(k)] = tiltBack ? ring.tilted(k, -slope) : -d;
      normals[std::size_t(10 + k)] = tiltFront ? ring.tilted(k, slope) : d;
    }
    return makeMesh(positions, normals, indices);
  };
  // With f = -80, g = 80 and cone = 16, A has its ring at 80 and its tip at 96, and B mirrors it
  // with a tip at -96. doubleCone adds second tips at 64 and -64.
  qz::qzTriMesh* markerA = head(g, doubleCone ? g - cone : g, g + cone, doubleCone, true);
  qz::qzTriMesh* markerB = head(f, f - cone, doubleCone ? f + cone : f, true, doubleCone);

  for (const auto& [marker, own, other] : {std::array{markerA, meshA, meshB}, std::array{markerB, meshB, meshA}}) {
    marker->setMaterialState(own->editMaterialState(true), true);
    marker->SetName("Unmount_" + own->GetName() + "/" + other->GetName());
  }
  auto* node = new qz::qzNode();
  node->attachChild(markerA);
  node->attachChild(markerB);
  return node;
}

qz::qzTriMesh* qzMotionDetect::computeTranslationMesh(const V3d& direction, const qz::qzTriMesh* meshA,
                                                      const qz::qzTriMesh* meshB) const {
  const V3f d = unitFloat(direction);
  const tPartsSpan parts(meshA, meshB, d);
  const tArrow arrow(parts, 0.125f);
  const float s0 = arrow.start, s1 = arrow.end, cone = arrow.cone, slope = arrow.slope;
  const tRing ring(d, arrow.rho);
  const V3f& o = parts.origin;
  // Four stations in order along d. With a span of 100 centred on the origin they lie at -75,
  // -62.5, 62.5 and 75: two truncated cones pointing outwards, with nothing drawn between a1 and
  // a2.
  const V3f a0 = o + (s0 - cone) * d, a1 = o + s0 * d, a2 = o + s1 * d, a3 = o + (s1 + cone) * d;

  // Six rings of ten and four centres. The wide ends store their ring twice, with side and with
  // disc normals, to keep the edge sharp; the narrow caps reuse the ring of the side.
  std::vector<V3f> positions(64), normals(64);
  positions[60] = a0, normals[60] = -d;
  positions[61] = a1, normals[61] = d;
  positions[62] = a2, normals[62] = -d;
  positions[63] = a3, normals[63] = d;
  for (int k = 0; k < kRing; ++k) {
    const V3f& offset = ring.offsets[std::size_t(k)];
    const V3f back = ring.tilted(k, -slope), front = ring.tilted(k, slope);
    const auto set = [&](int i, const V3f& p, const V3f& n) { positions[std::size_t(i)] = p, normals[std::size_t(i)] = n; };
    set(k, a0 + 0.1f * offset, back);
    set(10 + k, a1 + offset, back);
    set(20 + k, a1 + offset, d);
    set(30 + k, a2 + offset, -d);
    set(40 + k, a2 + offset, front);
    set(50 + k, a3 + 0.1f * offset, front);
  }
  std::vector<int> indices;
  for (int k = 0; k < kRing; ++k) {
    const int n = (k + 1) % kRing;
    indices.insert(indices.end(), {60, n, k, n, 10 + n, k, k, 10 + n, 10 + k, 20 + n, 61, 20 + k,
                                   30 + k, 62, 30 + n, 40 + n, 50 + n, 40 + k, 50 + n, 50 + k, 40 + k,
                                   50 + n, 63, 50 + k});
  }
  qz::qzTriMesh* mesh = makeMesh(positions, normals, indices);
  setAveragedMaterial(mesh, {meshA, meshB});
  return mesh;
}

qz::qzTriMesh* qzMotionDetect::ComputeAxisMesh(const V3d& axis, const V3d& point, const qz::qzTriMesh* meshA,
                                               const qz::qzTriMesh* meshB) {
  // The projection below uses a as given and does not divide by its length, so axis must already
  // be a unit vector.
  const V3f a = toFloat(axis), p = toFloat(point);
  qzBBox line, all;
  for (const qz::qzTriMesh* mesh : {meshA, meshB}) {
    const qz::qzVertexBuffer* vertices = mesh->getVertexBuffer().get();
    for (int i = 0; i < vertices->GetVertexQuantity(); ++i) {
      const V3f q = vertices->Position3(i);
      line.selfExpand(p + (q - p).Dot(a) * a);
      all.selfExpand(q);
    }
  }
  // For an axis parallel to a coordinate axis the projected points have no width at all. The
  // margin gives the box some thickness, so that the ray along the axis runs inside it rather than
  // along its border.
  line.selfGrow(0.01f * largestExtent(line));
  const V3f d = unitFloat(axis);
  float length, middle;
  // The least length is taken from the whole parts, because the line box shrinks almost to a point
  // when flat parts lie across the axis.
  span(line, p, d, largestExtent(all), length, middle);
  // An eighth of the length sticks out at either end: length 80 and middle 10 give -40 to 60, and
  // a radius of 0.5.
  const float s0 = middle - 0.625f * length, s1 = middle + 0.625f * length;
  const tRing ring(d, 0.005f * (s1 - s0));

  std::vector<V3f> positions(42), normals(42);
  positions[40] = p + s0 * d, normals[40] = -d;
  positions[41] = p + s1 * d, normals[41] = d;
  for (int k = 0; k < kRing; ++k) {
    const V3f& offset = ring.offsets[std::size_t(k)];
    const std::size_t i = std::size_t(k);
    positions[i] = positions[10 + i] = p + s0 * d + offset;
    positions[20 + i] = positions[30 + i] = p + s1 * d + offset;
    normals[i] = -d;
    normals[10 + i] = normals[20 + i] = ring.radial(k);
    normals[30 + i] = d;
  }
  std::vector<int> indices;
  for (int k = 0; k < kRing; ++k) {
    const int n = (k + 1) % kRing;
    indices.insert(indices.end(), {40, n, k, 20 + n, 10 + k, 10 + n, 10 + k, 20 + n, 20 + k, 30 + n, 41, 30 + k});
  }
  qz::qzTriMesh* mesh = makeMesh(positions, normals, indices);
  setAveragedMaterial(mesh, {meshA, meshB});
  return mesh;
}
