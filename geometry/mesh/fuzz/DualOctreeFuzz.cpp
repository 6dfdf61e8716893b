// Fields built from the input (planes, spheres, regions of +inf or -inf
// potential, combined by their minimum) and any settings (maximum level
// 0 to 16, 0 to 7 samples per edge, precision default, 0, NaN or any float,
// any batch level) through the octree's construction and the counting walk:
// the walk reaches every leaf once, and leaf vertices stay in the root
// cube. A precision that no error beats splits every cell to the maximum
// level, so there the level is kept to 3; elsewhere the field reports
// every box empty after 512 box tests, which bounds the tree. Octrees of
// level 5 or less are then meshed, with or without normals: every index
// names an output vertex and the triangles come in whole.
#include <qzMeshLib/qzDualOctree.h>

#include "dualoctree/tComputeNoOctreeVertices.h"
#include "dualoctree/tDualOctreeTraversal.h"
#include "dualoctree/tVertexTable.h"

#include <qzSceneGraph/qzGeometry.h>
#include <qzSceneGraph/qzIndexBuffer.h>
#include <qzSceneGraph/qzPointer.h>
#include <qzSceneGraph/qzVertexBuffer.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <limits>
#include <sstream>
#include <vector>

namespace {

using tField = qzDualOctree::qzPotentialFieldInterface;
using tBatch = tField::tSOAMultipleVector3f;
using tVector = Wm4::Vector3<float>;

void require(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "dual octree: %s\n", what);
  std::abort();
}

struct Primitive {
  std::uint8_t kind; // 0 plane, 1 sphere, 2 +inf beyond a plane, 3 -inf beyond it
  tVector v;
  float s;
};

class FuzzField final : public tField {
public:
  FuzzField(std::vector<Primitive> primitives, float target)
      : tField(target), mPrimitives(std::move(primitives)) {}

  float samplePotentialAndGradient(const tVector& p, tVector& gradient) const override {
    float best = std::numeric_limits<float>::infinity();
    gradient = tVector(0, 0, 1);
    for (const Primitive& primitive : mPrimitives) {
      tVector g = primitive.v;
      float value;
      if (primitive.kind == 1) {
        const tVector d = p - primitive.v;
        const float length = d.Length();
        g = length > 0.0f ? d / length : tVector(0, 0, 1);
        value = length - primitive.s;
      } else {
        value = primitive.v.Dot(p) + primitive.s;
        if (primitive.kind == 2)
          value = value > 0.0f ? std::numeric_limits<float>::infinity() : value;
        if (primitive.kind == 3)
          value = value > 0.0f ? -std::numeric_limits<float>::infinity() : value;
      }
      if (value < best || best != best) {
        best = value;
        gradient = g;
      }
    }
    return best;
  }
  void multisamplePotentialAndGradient(const tBatch& points, std::uint32_t count, const qzBBox&,
                                       float* potentials, tBatch& gradients) const override {
    require(count <= points.getNoSamples() && count <= gradients.getNoSamples(),
            "batch beyond its room");
    tVector g;
    for (std::uint32_t i = 0; i < count; ++i) {
      potentials[i] = samplePotentialAndGradient(points.get(i), g);
      gradients.set(i, g);
    }
  }
  bool isosurfaceInsideBBox(const qzBBox&) const override { return ++mBoxTests <= 512; }
  void multiSamplePotentialAndGradientAlongLine(const tVector&, const tVector&, std::uint32_t,
                                                float*, float*, tBatch&) const override {}

private:
  std::vector<Primitive> mPrimitives;
  mutable unsigned mBoxTests = 0;
};

unsigned leaves(const qzDualOctreeNode& node) {
  if (node.isLeaf()) {
    const tVector& v = node.getLeafCentroid();
    for (int a = 0; a < 3; ++a)
      require(!(std::fabs(v[a]) > 1.0f), "leaf vertex outside the root cube");
    return 1;
  }
  unsigned count = 0;
  for (unsigned i = 0; i < 8; ++i) count += leaves(node.getChildNode(i));
  return count;
}

float readFloat(const std::uint8_t* data) {
  float value;
  std::memcpy(&value, data, sizeof(value));
  return value;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  constexpr std::size_t kHeader = 8, kPrimitive = 1 + 4 * sizeof(float);
  if (size < kHeader) return 0;
  std::uint32_t maxLevel = data[0] % 17u;
  const std::uint32_t n = data[1] % 8u, batchLevel = data[2] % 18u;
  float precision = 0.0001f;
  switch (data[3] & 3u) {
  case 1:
    precision = 0.0f;
    break;
  case 2:
    precision = std::numeric_limits<float>::quiet_NaN();
    break;
  case 3:
    precision = readFloat(data + 4);
    break;
  default:
    break;
  }
  if (!(precision > 0.0f)) maxLevel = std::min<std::uint32_t>(maxLevel, 3);
  std::vector<Primitive> primitives;
  for (std::size_t at = kHeader; at + kPrimitive <= size && primitives.size() < 4; at += kPrimitive)
    primitives.push_back(
        {std::uint8_t(data[at] & 3u),
         tVector(readFloat(data + at + 1), readFloat(data + at + 5), readFloat(data + at + 9)),
         readFloat(data + at + 13)});
  const FuzzField field(primitives, (data[3] & 4u) ? 0.1f : 0.0f);

  qzDualOctree octree(maxLevel);
  octree.setPrecision(precision);
  octree.setNoSamplesPerVoxelEdge(n);
  const qzBBox box = qzBBox::Make(tVector(-1.0f, -0.5f, -2.0f), tVector(3.0f, 1.5f, 2.0f));
  octree.init(field, box, batchLevel);
  if (data[3] & 8u) octree.init(field, box, batchLevel);

  tComputeNoOctreeVertices counter;
  tDualOctreeTraversal<qzDualOctreeNode, tComputeNoOctreeVertices> walk(counter);
  walk.traverseVoxel(octree.getRootNode(), 0.0f, 1.0f);
  require(counter.mNoVoxels == leaves(octree.getRootNode()), "the walk missed or repeated a leaf");
  require(tDualOctreeAccess::vertexTable(octree)->getNoElements() >= 18,
          "a cell's feature vertices are missing");

  if (maxLevel <= 5) {
    // The mesher's console lines are not the harness's output.
    std::ostringstream console;
    std::streambuf* const standard = std::cout.rdbuf(console.rdbuf());
    qz::qzPointer<qz::qzGeometry> mesh(
        static_cast<qz::qzGeometry*>(octree.mesh(field, (data[3] & 16u) != 0)));
    std::cout.rdbuf(standard);
    const int vertices = mesh->getVertexBuffer()->GetVertexQuantity();
    const qz::qzIndexBuffer& indices = *mesh->getIndexBuffer();
    require(indices.GetIndexQuantity() % 3 == 0, "a triangle came out incomplete");
    for (int i = 0; i < indices.GetIndexQuantity(); ++i)
      require(indices[i] >= 0 && indices[i] < vertices, "an index beyond the vertices");
  }
  return 0;
}
