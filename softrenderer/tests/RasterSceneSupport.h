/*
 * Supplies two closed test meshes and a harness that carries a scene from graph to pixels.
 * Geometry is attached under a root node and the camera is aimed; update() then flattens the
 * graph, and render() draws the flattened scene into the draw buffer, from which the accessors
 * read. A change to the graph reaches the image only after another update(). Each render() starts
 * from cleared depth and identifiers, so one scene can be drawn repeatedly with different
 * settings.
 */
#pragma once

// Real scenes for the rasteriser's tests: a scene graph flattened by the
// standard updater, a camera, a draw buffer and the rasteriser.

#include <qzSoftwareRenderer/srDrawBuffer.h>
#include <qzSoftwareRenderer/srRasterizer.h>
#include <qzSoftwareRenderer/srStandardSceneHierarchyUpdater.h>

#include "GeometryTestSupport.h"

#include <qzSceneGraph/qzCamera.h>
#include <qzSceneGraph/qzGeometry.h>
#include <qzSceneGraph/qzNode.h>
#include <qzSceneGraph/qzPointer.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace srtest {

using qztest::tVec;

/// A UV sphere of radius 1 around the origin with unit normals:
/// 2 x rings x segments triangles.
inline qz::qzGeometry* sphereGeometry(int rings, int segments) {
  // Each ring stores segments + 1 vertices, the last repeating the first to close the seam: 12
  // rings of 24 segments make 13 * 25 = 325 vertices. At the poles a whole ring falls together, so
  // one triangle of each pair there has practically no area.
  std::vector<tVec> positions;
  for (int r = 0; r <= rings; ++r) {
    const float theta = 3.14159265f * float(r) / float(rings);
    for (int s = 0; s <= segments; ++s) {
      const float phi = 2.0f * 3.14159265f * float(s) / float(segments);
      positions.push_back(tVec(std::sin(theta) * std::cos(phi), std::sin(theta) * std::sin(phi), std::cos(theta)));
    }
  }
  std::vector<int> indices;
  for (int r = 0; r < rings; ++r)
    for (int s = 0; s < segments; ++s) {
      // b is the vertex below a on the next ring. Going from a to b to a + 1 is counter-clockwise
      // seen from outside.
      const int a = r * (segments + 1) + s, b = a + segments + 1;
      indices.insert(indices.end(), {a, b, a + 1, a + 1, b, b + 1});
    }
  auto* vertices = qztest::vertexBuffer(positions, {.normals = true});
  // At radius 1 the position is its own unit normal.
  for (int i = 0; i < int(positions.size()); ++i) vertices->Normal3(i) = positions[std::size_t(i)];
  return new qz::qzGeometry(vertices, qztest::indexBuffer(indices));
}

/// An axis-aligned box from -1 to 1 with outward face normals (24 vertices).
inline qz::qzGeometry* boxGeometry() {
  std::vector<tVec> positions, normals;
  std::vector<int> indices;
  for (int axis = 0; axis < 3; ++axis)
    for (int side = -1; side <= 1; side += 2) {
      // The cyclic choice makes u cross v point along +axis, so the corner order is
      // counter-clockwise seen from the positive side. The face at -1 needs its last two indices
      // swapped.
      const int u = (axis + 1) % 3, v = (axis + 2) % 3;
      const int base = int(positions.size());
      const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
      for (const auto& c : corners) {
        tVec p, n(0, 0, 0);
        p[axis] = float(side);
        p[u] = c[0];
        p[v] = c[1];
        n[axis] = float(side);
        positions.push_back(p);
        normals.push_back(n);
      }
      // Counter-clockwise seen from outside.
      if (side > 0)
        indices.insert(indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
      else
        indices.insert(indices.end(), {base, base + 2, base + 1, base, base + 3, base + 2});
    }
  auto* vertices = qztest::vertexBuffer(positions, {.normals = true});
  for (int i = 0; i < int(positions.size()); ++i) vertices->Normal3(i) = normals[std::size_t(i)];
  return new qz::qzGeometry(vertices, qztest::indexBuffer(indices));
}

struct RasterScene {
  // With faceNormals false, a smaller channel set is requested; channels() copes with a channel
  // whose pointer is null.
  RasterScene(std::uint32_t width, std::uint32_t height, std::uint32_t tileSize = 32, bool faceNormals = true) {
    updater.setCurrentScene(root.get());
    buffer.setContents(faceNormals ? sr::srScreenBuffer::ALL_CHANNELS : 15);
    buffer.setTilePixelSize(tileSize);
    buffer.setScreenSize(width, height);
  }
  // Detaches the root while it is still alive; the members are destroyed only after this body.
  ~RasterScene() { updater.setCurrentScene(nullptr); }

  qz::qzGeometry* add(qz::qzGeometry* geometry, const tVec& at = tVec(0, 0, 0), float scale = 1.0f) {
    auto& transform = geometry->editLocalTransform(true);
    transform.SetTranslate(at);
    // A scale of exactly 1 leaves the transform's scale untouched.
    if (scale != 1.0f) transform.SetUniformScale(scale);
    root->attachChild(geometry);
    return geometry;
  }
  /// Looks from eye along -z (right +x, up +y).
  void lookDownZ(const tVec& eye, bool perspective, float fovOrHalfHeight = 40.0f, float near = 0.5f,
                 float far = 100.0f) {
    camera->SetFrame(eye, tVec(0, 0, -1), tVec(0, 1, 0), tVec(1, 0, 0));
    const float aspect = float(buffer.getScreenWidth()) / float(buffer.getScreenHeight());
    camera->setPerspective(perspective);
    // The same parameter is a view angle for perspective but half the view's height in world units
    // otherwise. A value of 6 at 320 x 200 spans 9.6 to either side and 6 up and down.
    if (perspective)
      camera->SetFrustum(fovOrHalfHeight, aspect, near, far);
    else
      camera->SetFrustum(-fovOrHalfHeight * aspect, fovOrHalfHeight * aspect, -fovOrHalfHeight, fovOrHalfHeight,
                         near, far);
    camera->updateMatrices();
  }
  void update() {
    // World transforms must be current before flattening, because the flat instances refer to
    // them.
    root->UpdateGS(true);
    // A failed ASSERT leaves only this method, so the calling test carries on.
    ASSERT_TRUE(updater.updateSceneHierarchy(flat, nullptr, nullptr));
  }
  void clear() {
    // Only depth and identifiers are reset, so the other channels keep earlier words where nothing
    // is drawn. The tile hierarchies are cleared too, so that they don't describe the previous
    // frame's depths.
    buffer.clearBuffers(sr::srScreenBuffer::DEPTH | sr::srScreenBuffer::IDENTIFIER);
    buffer.clearTileHierarchies();
  }
  void render(std::uint32_t threads = 4, bool cull = true) {
    clear();
    rasterizer.setBackFaceCullingState(cull);
    rasterizer.setNoThreads(threads);
    rasterizer.setCamera(camera.get());
    rasterizer.setDrawBuffer(&buffer);
    rasterizer.setSceneHierarchy(&flat);
    rasterizer.renderScene();
  }
  std::uint32_t id(std::uint32_t x, std::uint32_t y) const { return buffer.getIdentifierChannel()[buffer.getPixelIndex(x, y)]; }
  float depth(std::uint32_t x, std::uint32_t y) const { return buffer.getDepthChannel()[buffer.getPixelIndex(x, y)]; }
  // Counts whole tiles, padding included: 320 x 200 with tiles of 64 takes 5 * 4 tiles, 81920
  // words for 64000 pixels.
  std::size_t noWords() const {
    const std::size_t t = buffer.getTilePixelSize();
    return t * t * buffer.getNoTilesX() * buffer.getNoTilesY();
  }
  /// The five channels, word by word.
  std::vector<std::uint32_t> channels() const {
    const std::size_t n = noWords();
    // The vector starts at zero, so an absent channel compares as zeros and the others keep their
    // offsets.
    std::vector<std::uint32_t> words(5 * n);
    const void* sources[5] = {buffer.getDepthChannel(), buffer.getIdentifierChannel(),
                              buffer.getSurfaceColorChannel(), buffer.getNormalChannel(),
                              buffer.getFaceNormalChannel()};
    for (std::size_t c = 0; c < 5; ++c)
      if (sources[c]) std::memcpy(words.data() + c * n, sources[c], n * 4);
    return words;
  }

  qz::qzPointer<qz::qzNode> root = new qz::qzNode();
  qz::qzPointer<qz::qzCamera> camera = new qz::qzCamera();
  sr::srStandardSceneHierarchyUpdater updater;
  sr::srSceneHierarchy flat;
  sr::srDrawBuffer buffer;
  sr::srRasterizer rasterizer;
};

} // namespace srtest
