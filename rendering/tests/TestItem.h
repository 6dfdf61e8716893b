/*
 * The base geometry is built first, from freshly made buffers, and the constructor then overwrites
 * its fields, so the set values win. Items start out resident, and place moves only the world
 * bound: the triangle stays where it is, so bound and vertices need not agree.
 */
#pragma once

// A geometry of the tests whose description bits, shader identifier, card
// residency, name and world bound the test sets, over a real triangle.

#include <qzSceneGraph/qzGeometry.h>
#include <qzSceneGraph/qzIndexBuffer.h>
#include <qzSceneGraph/qzVertexBuffer.h>

#include <string>

namespace qztest {

class TestItem : public qz::qzGeometry {
public:
  explicit TestItem(std::uint32_t hashId = 0, std::uint32_t description = 0)
      : qz::qzGeometry(triangleVertices(), triangleIndices()) {
    mHashId = hashId;
    mDescription = description;
    mGPURenderable = true;
  }
  void setResident(bool resident) { mGPURenderable = resident; }
  void place(const Wm4::Vector3<float>& centre, float halfSize) {
    editWorldBound().setCenter(centre);
    editWorldBound().setBoxExtent({halfSize, halfSize, halfSize});
  }
  void SetName(const std::string& name) override { mName = name; }
  const std::string& GetName() const override { return mName; }

private:
  static qz::qzVertexBuffer* triangleVertices() {
    qz::qzAttributes attributes;
    attributes.SetPositionChannels(3);
    auto* vertices = new qz::qzVertexBuffer(attributes, 3);
    // The comparisons turn into 0 or 1, giving the corners (0, 0), (1, 0) and (0, 1) in the plane
    // z = 0.
    for (int i = 0; i < 3; ++i) vertices->Position3(i) = Wm4::Vector3<float>(float(i == 1), float(i == 2), 0.0f);
    return vertices;
  }
  static qz::qzIndexBuffer* triangleIndices() {
    auto* indices = new qz::qzIndexBuffer(3, qz::qzIndexBuffer::IBT_32);
    for (int i = 0; i < 3; ++i) (*indices)[i] = i;
    return indices;
  }
  std::string mName;
};

} // namespace qztest
