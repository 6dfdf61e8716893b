/*
 * Keeps the triangles of many boxes in one vertex buffer, drawn a box at a time by renderAABB
 * between enableVBuffer and disableVBuffer.
 */
#pragma once

#include <qzRendering/qzHBZ_AABB.h>
#include <qzRendering/qzRenderingExport.h>
#include <qzRendering/qzTestData.h>

#include <qzSceneGraph/qzPointer.h>

#include <cstdint>
#include <vector>

namespace qz {

class qzGLRenderer;
class qzVertexBuffer;

/// The triangles of a list of boxes, 36 vertices per box in list order.
class QZRENDERING_EXPORT BakedAABB_VBO {
public:
  explicit BakedAABB_VBO(const std::vector<qzHBZ_AABB*>& boxes);
  ~BakedAABB_VBO();
  BakedAABB_VBO(const BakedAABB_VBO&) = delete;
  BakedAABB_VBO& operator=(const BakedAABB_VBO&) = delete;

  void enableVBuffer(qzGLRenderer* renderer);
  void disableVBuffer(qzGLRenderer* renderer);
  // Takes no renderer, so the buffer must already be enabled; box 2, say, is vertices 72 to 107.
  void renderAABB(std::uint32_t index);
  std::uint32_t getBoxCount() const { return mBoxCount; }
  // Borrowed: mBuffer keeps its own reference.
  qzVertexBuffer* getVertexBuffer() const { return mBuffer.get(); }

private:
  qzPointer<qzVertexBuffer> mBuffer;
  std::uint32_t mBoxCount;
};

} // namespace qz
