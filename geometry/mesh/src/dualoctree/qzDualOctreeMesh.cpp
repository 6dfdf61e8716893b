/*
 * Turns a built octree into a triangle geometry. A first walk counts the tree's elements, and its
 * edge count goes into the meshing context. A second walk covers a 3 x 3 x 3 block of level-0
 * cells with the tree in the middle, through a functor that works on that context. The remaining
 * edge vertices are resolved after it, and only then are the context's lists copied into vertex
 * and index buffers. Without a tree the result is an empty geometry.
 */
#include <qzMeshLib/qzDualOctree.h>

#include "dualoctree/tComputeNoOctreeVertices.h"
#include "dualoctree/tDualOctreeTraversal.h"
#include "dualoctree/tMeshingContext.h"
#include "dualoctree/tOctreeMesherProcessingFunctor.h"
#include "dualoctree/tResolveEdgeVertices.h"

#include <qzSceneGraph/qzAttributes.h>
#include <qzSceneGraph/qzGeometry.h>
#include <qzSceneGraph/qzIndexBuffer.h>
#include <qzSceneGraph/qzVertexBuffer.h>

#include <iostream>
#include <memory>

qz::qzTriMesh* qzDualOctree::mesh(const qzPotentialFieldInterface& field, bool normals) const {
  qz::qzAttributes attributes;
  attributes.SetPositionChannels(3);
  if (normals) attributes.SetNormalChannels(3);
  const auto geometry = [&](const tMeshingContext* context) {
    const std::size_t vertices = context ? context->vertexList.size() : 0;
    const std::size_t indices = context ? context->triangleList.size() : 0;
    auto* vertexBuffer = new qz::qzVertexBuffer(attributes, int(vertices));
    auto* indexBuffer = new qz::qzIndexBuffer(int(indices), qz::qzIndexBuffer::IBT_32);
    for (std::size_t i = 0; i < indices; ++i)
      (*indexBuffer)[int(i)] = int(context->triangleList[i]);
    // Context vertices are in the normalised frame, where the root cube runs from -1 to 1. With a
    // half extent of 2 and an offset of 10, the coordinate 0.5 becomes 11.
    for (std::size_t i = 0; i < vertices; ++i)
      vertexBuffer->Position3(int(i)) = mOffset + context->vertexList[i] * mHalfExtent;
    auto* result = new qz::qzGeometry(vertexBuffer, indexBuffer);
    result->UpdateMS(normals, -2);
    return result;
  };
  // Without a tree there is nothing to walk.
  if (!mRootNode || !mVertexTable) return geometry(nullptr);

  // This walk has to come first because the context takes the edge count at construction.
  tComputeNoOctreeVertices counter;
  {
    tDualOctreeTraversal<qzDualOctreeNode, tComputeNoOctreeVertices> walk(counter);
    walk.resetProgressValue();
    walk.traverseVoxel(*mRootNode, 0.0f, 1.0f);
  }
  std::cout << "no vertices: " << counter.mNoVertices << std::endl;
  std::cout << "no edges: " << counter.mNoEdges << std::endl;
  std::cout << "no faces: " << counter.mNoFaces << std::endl;
  std::cout << "no voxels: " << counter.mNoVoxels << std::endl;

  tMeshingContext context(*this, *tDualOctreeAccess::meshedVertexTable(*this), counter.mNoEdges,
                          field);
  double times[3] = {0.0, 0.0, 0.0};
  // The block's samples end segments that the finalisation may still
  // search, so they live until the run is over.
  std::unique_ptr<qzDualOctreeNode[]> blockNodes(new qzDualOctreeNode[27]);
  {
    auto functor = std::make_unique<tOctreeMesherProcessingFunctor>(context, field);
    // A root that is a single leaf has no inner cell: every edge of the
    // block would consist of level-0 cells, whose keys name no point of the
    // root cube, so there is nothing to mesh.
    if (!mRootNode->isLeaf()) {
      tMetaNodeWithNgbs block[27];
      for (unsigned b = 0; b < 27; ++b) {
        // b is split into base-3 digits: 14 gives (2, 1, 1) and the centre (2, 0, 0), a cell that
        // shares the root cube's face at x = 1.
        const unsigned a = b % 3, beta = (b / 3) % 3, gamma = b / 9;
        const Wm4::Vector3<float> p(2.0f * float(a) - 2.0f, 2.0f * float(beta) - 2.0f,
                                    2.0f * float(gamma) - 2.0f);
        Wm4::Vector3<float> gradient;
        // The field is sampled in world coordinates, so the value is divided by the half extent to
        // match the normalised tree.
        const float value = field.samplePotentialAndGradient(mOffset + p * mHalfExtent, gradient);
        blockNodes[b].setLeafCentroid(p, value / mHalfExtent);
        tMetaNodeWithNgbs& cell = block[b];
        cell.key.x = std::uint16_t(a);
        cell.key.y = std::uint16_t(beta);
        cell.key.z = std::uint16_t(gamma);
        cell.key.level = 0;
        cell.boxMin = p - Wm4::Vector3<float>(1.0f, 1.0f, 1.0f);
        cell.boxMax = p + Wm4::Vector3<float>(1.0f, 1.0f, 1.0f);
        cell.half = Wm4::Vector3<float>(1.0f, 1.0f, 1.0f);
        cell.node = &blockNodes[b];
      }
      // Index 13 = 1 + 3 + 9 is the centre cell, so the real tree takes that place among the 26
      // single-leaf neighbours.
      block[13] = tMetaNodeWithNgbs::root(*mRootNode);
      tDualOctreeTraversal<tMetaNodeWithNgbs, tOctreeMesherProcessingFunctor> walk(*functor);
      walk.setProgressNotifier(mProgressNotifier);
      walk.traverseRootBlock(block);
      // This has to happen while the functor still exists; it is destroyed at the end of the
      // enclosing scope.
      functor->flushCrossings();
    }
    // The timings are copied out because they are printed after the functor is gone.
    times[0] = functor->edgeTime;
    times[1] = functor->faceTime;
    times[2] = functor->voxelTime;
  }
  std::cout << std::endl;
  std::cout << "edge processing: " << times[0] << " ms" << std::endl;
  std::cout << "face processing: " << times[1] << " ms" << std::endl;
  std::cout << "voxel processing: " << times[2] << " ms" << std::endl;

  resolveEdgeVertices(context, field, mProgressNotifier);
  // The buffers are filled by copying, so changes made to the context's lists after this point
  // would not reach the geometry.
  return geometry(&context);
}
