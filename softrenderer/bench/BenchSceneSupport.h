/*
 * Mesh building does no start-up itself, so scenes call initializeOnce() before sphere().
 */
#pragma once

// What the software renderer's benchmarks share: system start-up and a
// sphere mesh of any resolution.

#include <qzSystem/qzSystemInit.h>

#include <qzSceneGraph/qzAttributes.h>
#include <qzSceneGraph/qzGeometry.h>
#include <qzSceneGraph/qzIndexBuffer.h>
#include <qzSceneGraph/qzVertexBuffer.h>

#include <cmath>

namespace srbench {

using tVec = Wm4::Vector3<float>;

inline void initializeOnce() {
  // The static's initialiser runs on the first call alone, so each scene can call this again at no
  // cost.
  static const bool done = [] {
    qz::initializeQzSystem(qz::INIT_SYSTEM_FULL, false);
    return true;
  }();
  (void)done;
}

/// A sphere of 2 x rings x segments triangles, its radius modulated by
/// bumps when bumpy.
inline qz::qzGeometry* sphere(int rings, int segments, bool bumpy) {
  qz::qzAttributes attributes;
  attributes.SetPositionChannels(3);
  attributes.SetNormalChannels(3);
  // The seam column and the poles are stored repeatedly: 10 rings by 10 segments take 11 x 11 =
  // 121 vertices.
  const int noVertices = (rings + 1) * (segments + 1);
  auto* vertices = new qz::qzVertexBuffer(attributes, noVertices);
  for (int r = 0, i = 0; r <= rings; ++r)
    for (int s = 0; s <= segments; ++s, ++i) {
      const float theta = 3.14159265f * float(r) / float(rings), phi = 6.2831853f * float(s) / float(segments);
      const tVec n(std::sin(theta) * std::cos(phi), std::sin(theta) * std::sin(phi), std::cos(theta));
      const float radius = bumpy ? 1.0f + 0.02f * std::sin(40.0f * theta) * std::sin(40.0f * phi) : 1.0f;
      vertices->Position3(i) = n * radius;
      // Bumps move positions only; normals stay those of the smooth sphere.
      vertices->Normal3(i) = n;
    }
  auto* indices = new qz::qzIndexBuffer(6 * rings * segments, qz::qzIndexBuffer::IBT_32);
  int k = 0;
  for (int r = 0; r < rings; ++r)
    for (int s = 0; s < segments; ++s) {
      const int a = r * (segments + 1) + s, b = a + segments + 1;
      // Counter-clockwise seen from outside, which back-face culling relies on. With 10 segments,
      // r = 1, s = 2 gives 13, 24, 14 and 14, 24, 25.
      for (int v : {a, b, a + 1, a + 1, b, b + 1}) (*indices)[k++] = v;
    }
  return new qz::qzGeometry(vertices, indices);
}

} // namespace srbench
