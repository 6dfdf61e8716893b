// Triangles of an index buffer that came from a file: any index value, in
// 16-bit or 32-bit buffers, over vertices of any coordinates. The source
// must never read outside the buffers, and both builders must build sound
// trees over what it gives.
#include "BVHChecks.h"

#include <qzCommonAddOns/qzGenericBVH.h>

#include <qzSceneGraph/qzAttributes.h>
#include <qzSceneGraph/qzIndexBuffer.h>
#include <qzSceneGraph/qzPointer.h>
#include <qzSceneGraph/qzVertexBuffer.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const bool narrow = (data[0] & 1) != 0;
  const int vertexCount = data[1] % 64;
  data += 2;
  size -= 2;
  const std::size_t vertexBytes = std::size_t(vertexCount) * 3 * sizeof(float);
  if (size < vertexBytes) return 0;

  qz::qzAttributes attributes;
  attributes.SetPositionChannels(3);
  const qz::qzPointer<qz::qzVertexBuffer> vertices = new qz::qzVertexBuffer(attributes, vertexCount);
  for (int v = 0; v < vertexCount; ++v) {
    float p[3];
    std::memcpy(p, data + std::size_t(v) * sizeof(p), sizeof(p));
    vertices->Position3(v) = Wm4::Vector3<float>(p[0], p[1], p[2]);
  }
  data += vertexBytes;
  size -= vertexBytes;
  const std::size_t width = narrow ? 2 : 4;
  const int indexCount = int(std::min<std::size_t>(size / width, 3 * 2048));
  const qz::qzPointer<qz::qzIndexBuffer> indices =
      new qz::qzIndexBuffer(indexCount, narrow ? qz::qzIndexBuffer::IBT_16 : qz::qzIndexBuffer::IBT_32);
  for (int i = 0; i < indexCount; ++i) {
    if (narrow) {
      std::memcpy(indices->GetShortData() + i, data + std::size_t(i) * width, width);
    } else {
      std::int32_t value;
      std::memcpy(&value, data + std::size_t(i) * width, width);
      (*indices)[i] = value;
    }
  }

  const qzBVHTriangleContainer source(vertices, indices);
  std::vector<qzBBox> boxes;
  for (unsigned t = 0; t < source.getQuantity(); ++t) boxes.push_back(source.getBBox(t));
  const auto anyLeaf = [](const qzGenericBVH&, const qzGNode&, int) { return true; };
  qzGenericBVH bvh;
  qzLinearGenericBVHBuilder linear;
  linear.setPrimitives(source);
  std::string fault = linear.build(bvh, nullptr, 10) ? bvhtest::checkHierarchy(bvh, boxes, anyLeaf) : "refused";
  if (fault.empty()) {
    qzGenericBVHBuilder sah(source);
    sah.setPrimitives(source);
    sah.build(bvh);
    fault = bvhtest::checkHierarchy(bvh, boxes, anyLeaf);
  }
  if (!fault.empty()) {
    std::fprintf(stderr, "triangle source: %s\n", fault.c_str());
    std::abort();
  }
  return 0;
}
