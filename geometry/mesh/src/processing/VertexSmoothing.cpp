// Laplacian smoothing of positions with locked vertices, and the change of
// a mesh's vertex layout.

#include <qzMeshLib/qzMeshProcessing.h>

#include "processing/qzTriangleList.h"

#include <qzSceneGraph/qzAttributes.h>
#include <qzSceneGraph/qzGeometry.h>
#include <qzSceneGraph/qzMeshUtils.h>
#include <qzSceneGraph/qzPointer.h>
#include <qzSceneGraph/qzVertexBuffer.h>

#include <algorithm>
#include <iostream>
#include <vector>

using tVector3f = Wm4::Vector3<float>;

// Moves each unlocked vertex that has a triangle toward the mean of its neighbours by weight: 0
// leaves it in place, 1 puts it on the mean. With a null locked every such vertex moves, and 0
// passes run as 1.
void qzMeshProcessing::SafeLaplacianSmoothing(qz::qzGeometry& mesh, unsigned int passes, float weight,
                                              const std::vector<bool>* locked) {
  qz::meshlib::tTriangleList list;
  if (!qz::meshlib::readTriangleList(mesh, "SafeLaplacianSmoothing", list)) return;
  // Checked before anything moves, as a flag is read for each vertex that has triangles; surplus
  // flags are ignored.
  if (locked && locked->size() < list.vertices) {
    std::cout << "SafeLaplacianSmoothing: " << locked->size() << " locked-vertex flags for " << list.vertices
              << " vertices" << std::endl;
    return;
  }
  qz::qzVertexBuffer& vertices = *mesh.getVertexBuffer();
  const std::uint32_t* corners = list.corners;
  // Each triangle adds its two other corners to each of its vertices.
  std::vector<std::uint32_t> counts(list.vertices, 0);
  // A neighbour shared by two triangles counts twice: triangles (v, a, b) and (v, b, c) give v the
  // sum a + 2b + c and the count 4.
  for (std::uint32_t k = 0; k < 3 * list.triangles; ++k) counts[corners[k]] += 2;

  std::vector<tVector3f> sums(list.vertices);
  for (unsigned int pass = 0; pass < std::max(passes, 1u); ++pass) {
    // All sums are taken before any vertex moves, so no vertex sees another's new position within
    // the same pass.
    std::fill(sums.begin(), sums.end(), tVector3f(0.0f, 0.0f, 0.0f));
    for (std::uint32_t t = 0; t < list.triangles; ++t)
      for (std::uint32_t j = 0; j < 3; ++j)
        sums[corners[3 * t + j]] += vertices.Position3(int(corners[3 * t + (j + 1) % 3])) +
                                    vertices.Position3(int(corners[3 * t + (j + 2) % 3]));
    for (std::uint32_t v = 0; v < list.vertices; ++v) {
      // A vertex without triangles has count 0, which would otherwise be the divisor. Locked
      // vertices stay put but still pull on their neighbours.
      if (counts[v] < 2 || (locked && (*locked)[v])) continue;
      tVector3f& p = vertices.Position3(int(v));
      p = weight * (sums[v] / float(counts[v])) + (1.0f - weight) * p;
    }
  }
}

void qzMeshProcessing::SetMeshVertexAttributes(qz::qzTriMesh& mesh, const qz::qzAttributes& attributes) {
  qz::meshlib::tTriangleList list;
  if (!qz::meshlib::readTriangleList(mesh, "SetMeshVertexAttributes", list)) return;
  const qz::qzPointer<qz::qzVertexBuffer> source = mesh.getVertexBuffer();
  if (source->GetAttributes().Matches(attributes, true, true, true, true, true, true, true, true, true, true, true,
                                      true, true, true, true, true))
    return;
  const qz::qzPointer<qz::qzVertexBuffer> target = new qz::qzVertexBuffer(attributes, int(list.vertices));
  // Each vertex keeps its number, so the index buffer needs no change.
  for (std::uint32_t v = 0; v < list.vertices; ++v)
    qz::qzMeshUtils::CopyVertexData(source.get(), target.get(), int(v), int(v));
  mesh.setVertexBuffer(target.get());
}
