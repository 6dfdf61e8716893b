// The baker's three shaders. Each reads the hit's high triangle through the
// high mesh's buffers; a group the layout lacks reads as zeros.

#include <qzMeshLib/qzTextureBaker.h>

#include "quad/qzBakerVertexAccess.h"

#include <qzMeshLib/SafeNormalize.h>

#include <qzSceneGraph/qzIndexBuffer.h>
#include <qzSceneGraph/qzTriMesh.h>
#include <qzSceneGraph/qzVertexBuffer.h>

#include <Wm4/Matrix3.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>

using tVector2f = Wm4::Vector2<float>;
using tVector3f = Wm4::Vector3<float>;

namespace {

/// A triangle's three vertices with the weights of a point on it.
struct tWeightedCorners {
  // Positions in the vertex buffer, not in the index buffer; vertex[k] goes with weight[k].
  int vertex[3];
  float weight[3];
};

// The corners of triangle t are the three consecutive entries from 3t, so triangle 4 reads entries
// 12, 13 and 14. u weights the first corner, v the second and the remainder the third: u = 0.2 and
// v = 0.3 leave 0.5, and the weights sum to 1.
tWeightedCorners highCorners(const qz::qzTriMesh& high, unsigned triangle, float u, float v) {
  const qz::qzIndexBuffer& indices = *high.getIndexBuffer();
  tWeightedCorners corners{};
  for (int k = 0; k < 3; ++k)
    corners.vertex[k] = qz::meshlib::cornerOf(indices, int(3 * triangle) + k);
  corners.weight[0] = u;
  corners.weight[1] = v;
  corners.weight[2] = 1.0f - u - v;
  return corners;
}

// Works for whatever type read returns, as long as it can be scaled by a float and added. The
// result is a plain weighted sum, so interpolated unit vectors generally come out shorter than
// unit length.
template <typename Read> auto interpolate(const tWeightedCorners& corners, Read read) {
  return read(corners.vertex[0]) * corners.weight[0] + read(corners.vertex[1]) * corners.weight[1] +
         read(corners.vertex[2]) * corners.weight[2];
}

/// Bytes 0 .. channels - 1 of the input image's pixel at (s, t), scaled
/// and offset; bytes beyond the pixel's stride read as 0. False
/// without an input image.
bool readPixel(const qzTextureBaker::tImgData* image, const tVector2f& st, unsigned channels,
               float scale, float offset, float* out) {
  // On false, out is left untouched, so the caller has to supply its own fallback.
  if (!image || !image->mData || image->mWidth == 0 || image->mHeight == 0) return false;
  // The dimensions are capped to 32 bits for the cell lookup only; the row offset below still uses
  // the full mWidth.
  const unsigned width = unsigned(std::min<std::uint64_t>(image->mWidth, 0xFFFFFFFFu));
  const unsigned height = unsigned(std::min<std::uint64_t>(image->mHeight, 0xFFFFFFFFu));
  const std::uint64_t x = qz::meshlib::clampedCell(float(width) * st[0], width);
  const std::uint64_t y = qz::meshlib::clampedCell(float(height) * st[1], height);
  const std::uint64_t stride = image->mChannels * image->mBytesPerChannel;
  // Rows lie one after another without padding: with a width of 4 and a stride of 3, pixel (1, 2)
  // starts at byte (2 * 4 + 1) * 3 = 27.
  const unsigned char* pixel = image->mData + (y * image->mWidth + x) * stride;
  // A missing byte still passes through scale and offset, so it yields offset itself: 0 for a
  // colour, but -1 for a normal map read.
  for (unsigned k = 0; k < channels; ++k)
    out[k] = (k < stride ? float(pixel[k]) : 0.0f) * scale + offset;
  return true;
}

tVector2f highTexturePoint(const qz::qzVertexBuffer& vertices, const tWeightedCorners& corners) {
  return interpolate(corners, [&](int i) { return qz::meshlib::texturePoint(vertices, 0, i); });
}

} // namespace

// Writes three floats whatever the channel count, so out must have room for them. Each component
// moves from [-1, 1] to [0, 1]: the normal (0, 0, 1) is stored as (0.5, 0.5, 1).
void qzTextureBaker::NormalMapShaderWorldSpace(const qz::qzTriMesh& high, unsigned triangle,
                                               float u, float v, const tNativeTriangleData&,
                                               unsigned, float* out) {
  const qz::qzVertexBuffer& vertices = *high.getVertexBuffer();
  const tWeightedCorners corners = highCorners(high, triangle, u, v);
  tVector3f n = interpolate(corners, [&](int i) { return qz::meshlib::normalOf(vertices, i); });
  SafeNormalize(n);
  for (int k = 0; k < 3; ++k) out[k] = n[k] * 0.5f + 0.5f;
}

// The scale is about 1/255, so byte 255 becomes 1. Without an input image all requested channels
// are set to 0.
void qzTextureBaker::RGBTextureShader(const qz::qzTriMesh& high, unsigned triangle, float u,
                                      float v, const tNativeTriangleData& data, unsigned channels,
                                      float* out) {
  const qz::qzVertexBuffer& vertices = *high.getVertexBuffer();
  const tVector2f st = highTexturePoint(vertices, highCorners(high, triangle, u, v));
  if (!readPixel(data.mInputImage, st, channels, 0.003921569f, 0.0f, out))
    for (unsigned k = 0; k < channels; ++k) out[k] = 0.0f;
}

// Finds the high mesh's normal at the hit, then expresses it in the low mesh's tangent frame at
// the sample point. Like the world space shader it writes three floats regardless of the channel
// count.
void qzTextureBaker::NormalMapShader(const qz::qzTriMesh& high, unsigned triangle, float u, float v,
                                     const tNativeTriangleData& data, unsigned, float* out) {
  const qz::qzVertexBuffer& highVertices = *high.getVertexBuffer();
  const tWeightedCorners hit = highCorners(high, triangle, u, v);
  const auto normalAt = [](const qz::qzVertexBuffer& vertices) {
    return [&vertices](int i) { return qz::meshlib::normalOf(vertices, i); };
  };
  const auto tangentAt = [](const qz::qzVertexBuffer& vertices) {
    return [&vertices](int i) { return qz::meshlib::tangentOf(vertices, i); };
  };
  // The cross product is taken at each corner and interpolated afterwards. Both meshes use the
  // same tangent, normal order, so the sign of the second axis agrees between them.
  const auto bitangentAt = [](const qz::qzVertexBuffer& vertices) {
    return [&vertices](int i) {
      return qz::meshlib::tangentOf(vertices, i).Cross(qz::meshlib::normalOf(vertices, i));
    };
  };

  tVector3f m;
  float g[3];
  // The scale is about 2/255 with offset -1, which maps byte 0 to -1 and byte 255 to about 1. The
  // three values are coordinates along the high mesh's tangent, bitangent and normal.
  if (readPixel(data.mInputImage, highTexturePoint(highVertices, hit), 3, 0.007843138f, -1.0f, g)) {
    m = interpolate(hit, tangentAt(highVertices)) * g[0] +
        interpolate(hit, bitangentAt(highVertices)) * g[1] +
        interpolate(hit, normalAt(highVertices)) * g[2];
  } else {
    m = interpolate(hit, normalAt(highVertices));
  }

  const qz::qzVertexBuffer& lowVertices = *data.mLowMesh->getVertexBuffer();
  const qz::qzIndexBuffer& lowIndices = *data.mLowMesh->getIndexBuffer();
  tWeightedCorners sample{};
  for (int k = 0; k < 3; ++k)
    sample.vertex[k] = qz::meshlib::cornerOf(lowIndices, int(3 * data.mTriangle) + k);
  // mU and mV follow the same corner order as u and v in highCorners, but refer to the low
  // triangle.
  sample.weight[0] = data.mU;
  sample.weight[1] = data.mV;
  sample.weight[2] = 1.0f - data.mU - data.mV;
  // The final true makes the three vectors the columns of the matrix, so frame takes tangent
  // coordinates to mesh space and its inverse goes back.
  const Wm4::Matrix3<float> frame(interpolate(sample, tangentAt(lowVertices)),
                                  interpolate(sample, bitangentAt(lowVertices)),
                                  interpolate(sample, normalAt(lowVertices)), true);
  // A true inverse is needed, not a transpose, because interpolated axes need be neither unit
  // length nor perpendicular. If m equals the low normal column, local is (0, 0, 1) and the output
  // (0.5, 0.5, 1).
  const tVector3f local = frame.Inverse() * m;
  for (int k = 0; k < 3; ++k) out[k] = local[k] * 0.5f + 0.5f;
}
