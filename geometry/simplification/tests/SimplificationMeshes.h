#pragma once

// Meshes and helpers of the single-mesh simplification tests: meshes built
// in code (grids, cubes, squares, soups), level records read back as
// positions and triangles, and a notifier that counts its polls.

#include <qzSimplificationLib/qzSimplificationOutput.h>

#include <qzSceneGraph/qzIndexBuffer.h>
#include <qzSceneGraph/qzPointer.h>
#include <qzSceneGraph/qzTriMesh.h>
#include <qzSceneGraph/qzVertexBuffer.h>

#include <qzSystem/qzProgressNotifier.h>

#include <Wm4/Vector3.h>

#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

namespace simplificationtest {

using tVector3f = Wm4::Vector3<float>;
using tOutput = MultiPassSimplification::qzSimplificationOutput;

inline qz::qzAttributes positionsOnly() {
  qz::qzAttributes layout;
  layout.SetPositionChannels(3);
  return layout;
}

inline qz::qzAttributes withNormals() {
  qz::qzAttributes layout = positionsOnly();
  layout.SetNormalChannels(3);
  return layout;
}

inline qz::qzAttributes withNormalsAndTCoords() {
  qz::qzAttributes layout = withNormals();
  layout.SetTCoordChannels(0, 2);
  return layout;
}

/// A mesh over new buffers: positions, then `fill` for the other channels.
inline qz::qzPointer<qz::qzTriMesh> makeMesh(const std::vector<tVector3f>& positions, const std::vector<int>& indices,
                                             const qz::qzAttributes& layout = positionsOnly(),
                                             const std::function<void(qz::qzVertexBuffer&)>& fill = {}) {
  auto* vertices = new qz::qzVertexBuffer(layout, int(positions.size()));
  for (std::size_t i = 0; i < positions.size(); ++i) vertices->Position3(int(i)) = positions[i];
  if (fill) fill(*vertices);
  auto* buffer = new qz::qzIndexBuffer(int(indices.size()), qz::qzIndexBuffer::IBT_32);
  for (std::size_t i = 0; i < indices.size(); ++i) (*buffer)[int(i)] = indices[i];
  return new qz::qzTriMesh(vertices, buffer);
}

/// An n x n grid of quads on [0, size]² in z = height(x, y), two triangles
/// a quad, with upward normals and texture coordinates (x, y) / size when
/// the layout has them.
inline qz::qzPointer<qz::qzTriMesh> makeGrid(int n, const qz::qzAttributes& layout = positionsOnly(),
                                             const std::function<float(float, float)>& height = {},
                                             float size = 1.0f) {
  std::vector<tVector3f> positions;
  for (int j = 0; j <= n; ++j)
    for (int i = 0; i <= n; ++i) {
      const float x = size * float(i) / float(n), y = size * float(j) / float(n);
      positions.emplace_back(x, y, height ? height(x, y) : 0.0f);
    }
  std::vector<int> indices;
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) {
      const int a = j * (n + 1) + i, b = a + 1, c = a + n + 1, d = c + 1;
      indices.insert(indices.end(), {a, b, d, a, d, c});
    }
  return makeMesh(positions, indices, layout, [&](qz::qzVertexBuffer& vertices) {
    const qz::qzAttributes& l = vertices.GetAttributes();
    for (int v = 0; v < vertices.GetVertexQuantity(); ++v) {
      if (l.GetNormalChannels() == 3) vertices.Normal3(v) = tVector3f(0.0f, 0.0f, 1.0f);
      if (l.GetTCoordChannels(0) == 2) {
        vertices.TCoord2(0, v) = Wm4::Vector2<float>(positions[std::size_t(v)][0] / size,
                                                     positions[std::size_t(v)][1] / size);
      }
    }
  });
}

/// The wavy height field of the benchmarks and the stress tests.
inline float wave(float x, float y) { return 0.05f * std::sin(12.0f * x) * std::cos(9.0f * y); }

/// A closed unit cube of 8 shared corners and 12 outward triangles.
inline qz::qzPointer<qz::qzTriMesh> makeCube() {
  const std::vector<tVector3f> corners = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},
                                          {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
  const std::vector<int> indices = {0, 2, 1, 0, 3, 2, 4, 5, 6, 4, 6, 7, 0, 1, 5, 0, 5, 4,
                                    1, 2, 6, 1, 6, 5, 2, 3, 7, 2, 7, 6, 3, 0, 4, 3, 4, 7};
  return makeMesh(corners, indices);
}

/// A level record read back: its positions and its triangles.
struct tLevel {
  std::vector<tVector3f> positions;
  std::vector<std::array<std::uint32_t, 3>> triangles;
};

inline tLevel readLevel(const tOutput& output, std::size_t level) {
  tLevel result;
  const tOutput::qzMeshData& record = output.meshes[level];
  const std::size_t stride = std::size_t(output.attributes.GetChannelQuantityByte());
  const int offset = output.attributes.GetPositionOffsetByte();
  const auto* bytes = reinterpret_cast<const std::byte*>(record.vertexData);
  for (std::uint64_t v = 0; v < record.noVertices; ++v) {
    float xyz[3];
    std::memcpy(xyz, bytes + v * stride + std::size_t(offset), sizeof xyz);
    result.positions.emplace_back(xyz[0], xyz[1], xyz[2]);
  }
  for (std::uint64_t i = 0; i + 2 < record.noIndices; i += 3)
    result.triangles.push_back({record.indexData[i], record.indexData[i + 1], record.indexData[i + 2]});
  return result;
}

/// Frees the arrays of every record (the output's consumer's job).
inline void freeLevels(tOutput& output) {
  for (tOutput::qzMeshData& record : output.meshes) {
    delete[] record.vertexData;
    delete[] record.indexData;
    record = tOutput::DefaultMeshData();
  }
}

/// The standard notifier with one open step of unbounded range, so that the
/// progress it was given can be read back; with a limit, it asks to cancel
/// from its limit-th poll on.
class CountingNotifier : public qz::qzProgressNotifier {
public:
  explicit CountingNotifier(long cancelAtPoll = -1) : mCancelAtPoll(cancelAtPoll) {
    resetNotifier();
    setCurrentStepMaxProgress(1e18);
  }
  bool shouldCancel() const override {
    ++mPolls;
    return mCancelAtPoll >= 0 && mPolls >= mCancelAtPoll;
  }
  double progress() {
    double value = 0.0, maximum = 0.0;
    getCurrentStepProgress(value, maximum);
    return value;
  }
  long polls() const { return mPolls; }

private:
  long mCancelAtPoll;
  mutable long mPolls = 0;
};

} // namespace simplificationtest
