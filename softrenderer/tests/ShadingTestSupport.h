#pragma once

// Real frames for the screen-space stages: a scene rasterised into a draw
// buffer whose colour starts as a known background, then lit, contoured
// or overdrawn by lines.

#include "RasterSceneSupport.h"

#include <qzSoftwareRenderer/srColorBuffer.h>

#include <Wm4/Matrix4.h>

#include <cmath>
#include <utility>

namespace srtest {

/// A square of half side `half` in the plane z, facing +z, as two triangles.
inline qz::qzGeometry* facingSquare(float half, float z = 0.0f) {
  std::vector<tVec> positions = {{-half, -half, z}, {half, -half, z}, {half, half, z}, {-half, half, z}};
  auto* vertices = qztest::vertexBuffer(positions, {.normals = true});
  for (int i = 0; i < 4; ++i) vertices->Normal3(i) = tVec(0, 0, 1);
  return new qz::qzGeometry(vertices, qztest::indexBuffer({0, 1, 2, 0, 2, 3}));
}

/// A square of half side `half` in the plane z made of n x n cells, two
/// triangles each, facing +z.
inline qz::qzGeometry* tessellatedSquare(float half, int n, float z = 0.0f) {
  std::vector<tVec> positions;
  std::vector<int> indices;
  for (int j = 0; j <= n; ++j)
    for (int i = 0; i <= n; ++i) positions.push_back(tVec(-half + 2 * half * float(i) / float(n), -half + 2 * half * float(j) / float(n), z));
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) {
      const int a = j * (n + 1) + i, b = a + n + 1;
      indices.insert(indices.end(), {a, a + 1, b + 1, a, b + 1, b});
    }
  auto* vertices = qztest::vertexBuffer(positions, {.normals = true});
  for (int i = 0; i < int(positions.size()); ++i) vertices->Normal3(i) = tVec(0, 0, 1);
  return new qz::qzGeometry(vertices, qztest::indexBuffer(indices));
}

constexpr std::uint32_t sBackground = 0xFF203040u;

struct ShadedScene : RasterScene {
  using RasterScene::RasterScene;

  /// Rasterises with the colour buffer cleared to sBackground.
  void draw(std::uint32_t threads = 4) {
    auto* words = reinterpret_cast<std::uint32_t*>(buffer.editColorBuffer().editData());
    for (std::size_t i = 0; i < noWords(); ++i) words[i] = sBackground;
    render(threads);
  }
  /// Overwrites the surface colour word of every covered pixel.
  void setSurface(std::uint32_t word) {
    for (std::size_t i = 0; i < noWords(); ++i)
      if (buffer.getDepthChannel()[i] > 0.0f) buffer.editSurfaceColorChannel()[i] = word;
  }
  std::uint32_t color(std::uint32_t x, std::uint32_t y) const {
    return reinterpret_cast<const std::uint32_t*>(buffer.getColorBuffer().getData())[buffer.getPixelIndex(x, y)];
  }
  /// The screen position of a world point: pixel (X, Y) is sampled at (X, Y).
  std::pair<float, float> project(const tVec& p) const {
    const Wm4::Matrix4<float>& m = camera->getViewProjection();
    float clip[4];
    for (int c = 0; c < 4; ++c) clip[c] = p[0] * m(0, c) + p[1] * m(1, c) + p[2] * m(2, c) + m(3, c);
    const float w = camera->isPerspective() ? clip[3] : 1.0f;
    return {(clip[0] / w + 1.0f) * float(buffer.getScreenWidth()) / 2.0f + 0.5f,
            (clip[1] / w + 1.0f) * float(buffer.getScreenHeight()) / 2.0f + 0.5f};
  }
  std::pair<std::uint32_t, std::uint32_t> pixelOf(const tVec& p) const {
    const auto [x, y] = project(p);
    return {std::uint32_t(std::lround(x)), std::uint32_t(std::lround(y))};
  }
};

inline std::uint32_t channel(std::uint32_t word, int c) { return (word >> (16 - 8 * c)) & 0xFF; }

} // namespace srtest
