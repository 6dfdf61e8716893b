// Triangles of an index buffer that came from a file: any index value, in
// 16-bit or 32-bit buffers, over vertices of any coordinates. The source
// must never read outside the buffers, and both builders must build sound
// trees over what it gives.
#include "BVHChecks.h"
#include "FuzzMesh.h"

#include <qzCommonAddOns/qzBVHTriangleContainer.h>
#include <qzCommonAddOns/qzGNode.h>
#include <qzCommonAddOns/qzGenericBVH.h>
#include <qzCommonAddOns/qzGenericBVHBuilder.h>
#include <qzCommonAddOns/qzLinearGenericBVHBuilder.h>

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  bvhfuzz::FuzzMesh mesh;
  if (!bvhfuzz::readMesh(data, size, mesh)) return 0;
  const qzBVHTriangleContainer source(mesh.vertices, mesh.indices);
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
