#pragma once

// Reaching into the triangle rasteriser: its private records, kernels and
// tile jobs, and small fixtures of one tile filled by hand.

#include "raster/srRasterizerPrivate.h"

#include <qzSoftwareRenderer/srDrawBuffer.h>
#include <qzSoftwareRenderer/srFastMath.h>
#include <qzSoftwareRenderer/srTileHierarchy.h>

#include <cstring>
#include <vector>

namespace sr {

struct srRasterizerTestAccess {
  using tContext = srRasterizer::tTriangleTileContext;
  using tTransform = srRasterizer::tInstanceTransform;
  using tData = srRasterizer::tRasterizerData;

  template <bool orthographic, bool cullBackFaces, bool faceNormalChannel, bool clipped, bool flatNormals>
  static void drawTriangle(tContext& context, std::uint32_t i0, std::uint32_t i1, std::uint32_t i2,
                           const tTransform& transform, std::uint32_t id) {
    tData::drawTriangle<orthographic, cullBackFaces, faceNormalChannel, clipped, flatNormals>(
        nullptr, context, i0, i1, i2, transform, id);
  }
  static tData& data(srRasterizer& rasterizer) { return tData::Of(rasterizer); }
};

} // namespace sr

namespace srtest {

using tContext = sr::srRasterizer::tTriangleTileContext;
using tTransform = sr::srRasterizer::tInstanceTransform;
using Access = sr::srRasterizerTestAccess;

/// Exact arithmetic for the life of a test, so that results are the same
/// on every processor.
struct ExactMode {
  ExactMode() { sr::srFastMath::setExactMode(true); }
  ~ExactMode() { sr::srFastMath::setExactMode(false); }
};

/// One T x T tile with all five channels, its pyramid and a tile context
/// pointing at them, origin (0, 0). Channels start with marker words so
/// that a test sees every write.
struct OneTile {
  explicit OneTile(std::uint32_t size = 32) {
    buffer.setContents(sr::srScreenBuffer::ALL_CHANNELS);
    buffer.setTilePixelSize(size);
    buffer.setScreenSize(size, size);
    buffer.clearTileHierarchies();
    const std::size_t n = std::size_t(size) * size;
    std::memset(buffer.editDepthChannel(), 0, n * 4);
    for (std::size_t i = 0; i < n; ++i) {
      buffer.editIdentifierChannel()[i] = 0xDEAD0000u;
      buffer.editSurfaceColorChannel()[i] = 0xDEAD0001u;
      buffer.editNormalChannel()[i] = 0xDEAD0002u;
      buffer.editFaceNormalChannel()[i] = 0xDEAD0003u;
    }
    context.heap = new sr::impl::tTraversalHeap;
    context.depthChannel = buffer.editDepthChannel();
    context.identifierChannel = buffer.editIdentifierChannel();
    context.surfaceColorChannel = buffer.editSurfaceColorChannel();
    context.normalChannel = buffer.editNormalChannel();
    context.faceNormalChannel = buffer.editFaceNormalChannel();
    context.tileHierarchy = buffer.editTileHierarchies();
    context.noLevels = context.tileHierarchy->getNoLevels();
    context.tileMax = std::int32_t(size) - 1;
    context.exactArithmetic = true;
    context.material = &material;
    std::memset(&transform, 0, sizeof transform);
    // View space = object space for normals.
    for (int i = 0; i < 3; ++i) {
      transform.normalMatrixScalar[4 * i] = 1.0f;
      transform.normalMatrix[4 * i] = _mm_set1_ps(1.0f);
    }
  }

  std::uint32_t size() const { return buffer.getTilePixelSize(); }
  std::uint32_t word(std::uint32_t x, std::uint32_t y) const { return sr::srDrawBuffer::MortonCode(x, y); }
  float depth(std::uint32_t x, std::uint32_t y) const { return buffer.getDepthChannel()[word(x, y)]; }
  std::uint32_t id(std::uint32_t x, std::uint32_t y) const { return buffer.getIdentifierChannel()[word(x, y)]; }

  /// Vertex s of the context: screen position (tile-relative), depth
  /// quantity D (w or projected z), object position, view normal.
  void setVertex(std::uint32_t s, float x, float y, float d, const float position[3] = nullptr,
                 const float normal[3] = nullptr) {
    context.ensureVertexCapacity(s + 1);
    context.screenX[s] = x;
    context.screenY[s] = y;
    context.depth[s] = d;
    context.inverseDepth[s] = 1.0f / d;
    float* record = context.screenRecords + 4 * std::size_t(s);
    record[0] = x;
    record[1] = y;
    record[2] = d;
    record[3] = 1.0f / d;
    context.x[s] = position ? position[0] : x;
    context.y[s] = position ? position[1] : y;
    context.z[s] = position ? position[2] : d;
    context.viewNx[s] = normal ? normal[0] : 0.0f;
    context.viewNy[s] = normal ? normal[1] : 0.0f;
    context.viewNz[s] = normal ? normal[2] : -1.0f;
  }

  /// Every channel word and pyramid cell, to compare before and after.
  std::vector<std::uint32_t> snapshot() const {
    const std::size_t n = std::size_t(size()) * size();
    const std::uint32_t cells = sr::srTileHierarchy::GetLevelOffset(context.noLevels);
    std::vector<std::uint32_t> words(5 * n + cells);
    std::memcpy(words.data(), buffer.getDepthChannel(), n * 4);
    std::memcpy(words.data() + n, buffer.getIdentifierChannel(), n * 4);
    std::memcpy(words.data() + 2 * n, buffer.getSurfaceColorChannel(), n * 4);
    std::memcpy(words.data() + 3 * n, buffer.getNormalChannel(), n * 4);
    std::memcpy(words.data() + 4 * n, buffer.getFaceNormalChannel(), n * 4);
    std::memcpy(words.data() + 5 * n, buffer.getTileHierarchies()->getData(), cells * 4);
    return words;
  }

  sr::srDrawBuffer buffer;
  tContext context;
  tTransform transform;
  sr::srSceneHierarchy::tMaterialData material{{0x00112233u, 0x7F000000u}};
};

} // namespace srtest
