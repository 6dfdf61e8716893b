#pragma once

// One kernel call from arbitrary bytes, shared by the libFuzzer harness and
// the test that replays random inputs: a flags byte (bit 0 orthographic,
// bit 1 cull back faces, bit 2 clipped, bit 3 flat normals), then up to 30
// raw floats: per vertex the screen position, D, the object position and the
// view normal (9 floats), then one clip plane. Missing bytes are zero. The
// triangle is drawn into tile 1 of a 2 x 2-tile buffer; the other tiles and
// their pyramids must not change.

#include "RasterTestSupport.h"

#include <cstring>

namespace srtest {

template <bool o, bool c>
void drawFuzzTriangle(tContext& context, const tTransform& transform, bool clipped, bool flat) {
  if (clipped)
    flat ? Access::drawTriangle<o, c, true, true, true>(context, 0, 1, 2, transform, 1)
         : Access::drawTriangle<o, c, true, true, false>(context, 0, 1, 2, transform, 1);
  else
    flat ? Access::drawTriangle<o, c, true, false, true>(context, 0, 1, 2, transform, 1)
         : Access::drawTriangle<o, c, true, false, false>(context, 0, 1, 2, transform, 1);
}

/// False when a word outside the drawn tile changed.
inline bool runKernelFuzzCase(const std::uint8_t* data, std::size_t size) {
  constexpr std::uint32_t T = 16;
  const std::uint8_t flags = size > 0 ? data[0] : 0;
  float v[30] = {};
  if (size > 1) std::memcpy(v, data + 1, std::min(size - 1, sizeof v));

  sr::srDrawBuffer buffer;
  buffer.setContents(sr::srScreenBuffer::ALL_CHANNELS);
  buffer.setTilePixelSize(T);
  buffer.setScreenSize(2 * T, 2 * T);
  buffer.clearBuffers(sr::srScreenBuffer::ALL_CHANNELS);
  buffer.clearTileHierarchies();
  const std::size_t tileWords = T * T, words = 4 * tileWords;
  const std::uint32_t cells = sr::srTileHierarchy::GetLevelOffset(buffer.getTileHierarchies()->getNoLevels());
  auto copy = [&] {
    std::vector<std::uint32_t> all(5 * words + 4 * cells);
    const void* channels[5] = {buffer.getDepthChannel(), buffer.getIdentifierChannel(),
                               buffer.getSurfaceColorChannel(), buffer.getNormalChannel(),
                               buffer.getFaceNormalChannel()};
    for (std::size_t k = 0; k < 5; ++k) std::memcpy(all.data() + k * words, channels[k], words * 4);
    for (std::size_t t = 0; t < 4; ++t)
      std::memcpy(all.data() + 5 * words + t * cells, buffer.getTileHierarchies()[t].getData(), cells * 4);
    return all;
  };
  const auto before = copy();

  tContext context;
  // One traversal heap (a megabyte, filled when made) for every call: a
  // fresh one per input was most of the fuzzer's time. The context owns
  // the heap it holds, so it lets go of this one before it ends.
  static sr::impl::tTraversalHeap* const sHeap = new sr::impl::tTraversalHeap;
  sHeap->count = 0;
  context.heap = sHeap;
  const std::size_t offset = tileWords;
  context.depthChannel = buffer.editDepthChannel() + offset;
  context.identifierChannel = buffer.editIdentifierChannel() + offset;
  context.surfaceColorChannel = buffer.editSurfaceColorChannel() + offset;
  context.normalChannel = buffer.editNormalChannel() + offset;
  context.faceNormalChannel = buffer.editFaceNormalChannel() + offset;
  context.tileHierarchy = buffer.editTileHierarchies() + 1;
  context.noLevels = context.tileHierarchy->getNoLevels();
  context.tileMax = T - 1;
  context.exactArithmetic = (flags & 16) != 0;
  for (std::uint32_t k = 0; k < 3; ++k) {
    const float* f = v + 9 * k;
    context.screenX[k] = f[0];
    context.screenY[k] = f[1];
    context.depth[k] = f[2];
    context.inverseDepth[k] = 1.0f / f[2];
    context.x[k] = f[3];
    context.y[k] = f[4];
    context.z[k] = f[5];
    context.viewNx[k] = f[6];
    context.viewNy[k] = f[7];
    context.viewNz[k] = f[8];
  }
  context.allocateClipArrays(1);
  context.objectPlanes[0] = Wm4::Vector4<float>(v[27], v[28], v[29], 0.5f);
  context.objectGroupSizes[0] = 1;
  context.noObjectPlanes = context.noObjectGroups = 1;
  tTransform transform;
  std::memset(&transform, 0, sizeof transform);
  for (int i = 0; i < 3; ++i) transform.normalMatrixScalar[4 * i] = 1.0f;

  const bool clipped = flags & 4, flat = flags & 8;
  switch (flags & 3) {
  case 0: drawFuzzTriangle<false, false>(context, transform, clipped, flat); break;
  case 1: drawFuzzTriangle<true, false>(context, transform, clipped, flat); break;
  case 2: drawFuzzTriangle<false, true>(context, transform, clipped, flat); break;
  default: drawFuzzTriangle<true, true>(context, transform, clipped, flat); break;
  }

  context.heap = nullptr;
  const auto after = copy();
  for (std::size_t k = 0; k < 5; ++k)
    for (std::size_t w = 0; w < words; ++w)
      if ((w < offset || w >= offset + tileWords) && after[k * words + w] != before[k * words + w]) return false;
  for (std::size_t t = 0; t < 4; ++t)
    if (t != 1 && std::memcmp(after.data() + 5 * words + t * cells, before.data() + 5 * words + t * cells, cells * 4))
      return false;
  return true;
}

} // namespace srtest
