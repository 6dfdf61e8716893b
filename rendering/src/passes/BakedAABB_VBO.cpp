/*
 * Turns a list of boxes into one vertex buffer of plain triangles, 36 vertices per box, so that a
 * box can be drawn alone by its index. enableVBuffer must come before renderAABB, and
 * disableVBuffer after the last one.
 */
#include <qzRendering/BakedAABB_VBO.h>
#include <qzRendering/qzGLRenderer.h>

#include <qzSceneGraph/qzAttributes.h>
#include <qzSceneGraph/qzVertexBuffer.h>

#include <GL/glew.h>

namespace qz {

BakedAABB_VBO::BakedAABB_VBO(const std::vector<qzHBZ_AABB*>& boxes) : mBoxCount(std::uint32_t(boxes.size())) {
  qzAttributes attributes;
  attributes.SetPositionChannels(3);
  mBuffer = new qzVertexBuffer(attributes, int(boxes.size() * 36));
  // Two triangles per face, corners numbered by their bits (x 1, y 2, z 4).
  static const int kFaces[6][4] = {{0, 2, 6, 4}, {1, 5, 7, 3}, {0, 4, 5, 1}, {2, 3, 7, 6}, {0, 1, 3, 2}, {4, 6, 7, 5}};
  int vertex = 0;
  const qzHBZ_AABB farAway;
  for (const qzHBZ_AABB* box : boxes) {
    // A null entry still gets its 36 vertices, from a default box, so later boxes keep their
    // index.
    const qzHBZ_AABB& b = box ? *box : farAway;
    Wm4::Vector3<float> corners[8];
    for (int c = 0; c < 8; ++c)
      for (int axis = 0; axis < 3; ++axis)
        corners[c][axis] = b.mCentre[axis] + ((c >> axis) & 1 ? b.mExtent[axis] : -b.mExtent[axis]);
    for (const auto& face : kFaces)
      for (int corner : {face[0], face[1], face[2], face[0], face[2], face[3]})
        mBuffer->Position3(vertex++) = corners[corner];
  }
}

BakedAABB_VBO::~BakedAABB_VBO() = default;

void BakedAABB_VBO::enableVBuffer(qzGLRenderer* renderer) {
  renderer->loadGPUData(mBuffer.get(), false);
  renderer->enableVBuffer(mBuffer.get());
}

void BakedAABB_VBO::disableVBuffer(qzGLRenderer* renderer) { renderer->disableVBuffer(mBuffer.get()); }

// Box 2 starts at vertex 72. The index is not checked against mBoxCount.
void BakedAABB_VBO::renderAABB(std::uint32_t index) { glDrawArrays(GL_TRIANGLES, GLint(36 * index), 36); }

} // namespace qz
