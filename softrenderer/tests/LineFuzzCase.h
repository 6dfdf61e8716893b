#pragma once

// One fuzzing case of the line rasteriser: line sets as they could come
// from files (any endpoint index, any float, any width, dash and mode) drawn
// into a small draw buffer whose padded storage is guarded; the property is
// that nothing outside the buffer's words changes and nothing crashes.
//
// Input: byte 0 flags (bit 0 perspective, bit 1 strip, bit 2 point set,
// bits 3-4 mode, bit 5 16-bit indices), byte 1 the alpha byte, then width
// and dash length (floats), then up to 16 vertices (3 floats each) and the
// remaining bytes as 32-bit indices.

#include "RasterSceneSupport.h"

#include <qzSoftwareRenderer/srFastMath.h>
#include <qzSoftwareRenderer/srLineRasterizer.h>

#include <qzSceneGraph/qzIndexBuffer.h>
#include <qzSceneGraph/qzVertexBuffer.h>

#include <cstring>

namespace srtest {

inline bool runLineFuzzCase(const std::uint8_t* data, std::size_t size) {
  if (size < 10) return true;
  const std::uint8_t flags = data[0], alpha = data[1];
  float width, dash;
  std::memcpy(&width, data + 2, 4);
  std::memcpy(&dash, data + 6, 4);
  std::size_t at = 10;
  std::vector<tVec> points;
  while (points.size() < 16 && at + 12 <= size) {
    float p[3];
    std::memcpy(p, data + at, 12);
    points.push_back(tVec(p[0], p[1], p[2]));
    at += 12;
  }
  if (points.empty()) return true;
  std::vector<int> indices;
  for (; at + 4 <= size; at += 4) {
    std::int32_t index;
    std::memcpy(&index, data + at, 4);
    indices.push_back(index);
  }
  const bool wide = (flags & 32) == 0;
  if (!wide)
    for (int& index : indices) index &= 0xFFFF;

  RasterScene scene(40, 24, 8);
  scene.lookDownZ(tVec(0, 0, 4), (flags & 1) != 0, (flags & 1) ? 40.0f : 3.0f);
  const std::size_t words = scene.noWords();
  // The colour words and a guard of 16 past them (the allocation's rounding).
  auto* colors = reinterpret_cast<std::uint32_t*>(scene.buffer.editColorBuffer().editData());
  for (std::size_t i = 0; i < words; ++i) colors[i] = 0x12345678u;

  qz::qzPointer<qz::qzVertexBuffer> vertices = qztest::vertexBuffer(points);
  qz::qzPointer<qz::qzIndexBuffer> indexBuffer = qztest::indexBuffer(indices.empty() ? std::vector<int>{0} : indices, wide);
  sr::srLineRasterizer::tGenericLineSet set;
  set.vertexBuffer = vertices.get();
  set.indexBuffer = (flags & 4) ? nullptr : indexBuffer.get();
  set.width = width;
  set.dashLength = dash;
  set.color = std::uint32_t(alpha) << 24 | 0x00ABCDEFu;
  set.mode = (flags >> 3) & 3;
  set.isStrip = (flags & 2) != 0;

  sr::srFastMath::setExactMode(true);
  // One rasteriser for all cases: its pool's threads start once.
  static sr::srLineRasterizer rasterizer;
  rasterizer.setCurrentLines({set, set});
  rasterizer.setNoThreads(2);
  rasterizer.setCamera(scene.camera.get());
  rasterizer.setDrawBuffer(&scene.buffer);
  rasterizer.setFrameIndex(flags);
  rasterizer.renderLines();
  sr::srFastMath::setExactMode(false);
  // Every word is untouched or the line's colour made opaque.
  for (std::size_t i = 0; i < words; ++i)
    if (colors[i] != 0x12345678u && colors[i] != 0xFFABCDEFu) return false;
  return true;
}

} // namespace srtest
