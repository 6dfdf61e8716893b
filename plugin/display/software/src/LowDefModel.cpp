#include <LumerisPlugin/LowDefModel.h>

#include "SoftFeedValues.h"

#include <LumerisPlugin/GeometryBVHWrapper.h>
#include <LumerisPlugin/LowDefInstanceStates.h>
#include <LumerisPlugin/LowDefVertexWelder.h>

#include <qzCommonAddOns/qzBVHTriangleContainer.h>
#include <qzCommonAddOns/qzLinearGenericBVHBuilder.h>
#include <qzInverseKinematicsLib/qz2SATState.h>
#include <qzSceneGraph/qzGeometry.h>
#include <qzSceneGraph/qzIndexBuffer.h>
#include <qzSceneGraph/qzVertexBuffer.h>

#include <algorithm>

namespace kv::client {

namespace {

void drop(GeometryBVHWrapper*& wrapper) {
  if (wrapper != nullptr) wrapper->decrementReferences();
  wrapper = nullptr;
}

GeometryBVHWrapper* held(GeometryBVHWrapper* wrapper) {
  wrapper->incrementReferences();
  return wrapper;
}

} // namespace

LowDefModel::~LowDefModel() { reset(); }

void LowDefModel::reset() {
  drop(mBase);
  drop(mDrawn);
  drop(mGhost);
  if (mModel != nullptr) mModel->DecrementReferences();
  mModel = nullptr;
}

void LowDefModel::rebuild(qz::qzGeometry* model, const tHierarchyParameters& parameters,
                          std::vector<std::uint64_t>& pairs, std::vector<std::uint32_t>& slots,
                          LowDefInstanceStates& states, const of::ofVisualStateTable* visualStates, qz2SATState* a,
                          qz2SATState* b, qz2SATState* d, qz2SATState* c) {
  if (model != nullptr) model->IncrementReferences();
  reset();
  mModel = model;
  if (model == nullptr) return;
  // The weld writes buffers of its own: the model's are only read, as the
  // save of the model may read them meanwhile. A welded model takes the
  // given one's place. The welder's tables (some 20 bytes a vertex) go
  // before the hierarchy and the tables are made.
  if (model->getVertexBuffer() && model->getIndexBuffer()) {
    LowDefVertexWelder::tWelded welded;
    LowDefVertexWelder().weldVertices(*model->getVertexBuffer(), *model->getIndexBuffer(), welded);
    if (welded.vertices) {
      mModel = new qz::qzGeometry(welded.vertices.get(), welded.indices.get());
      mModel->SetName(model->GetName());
      mModel->IncrementReferences();
      model->DecrementReferences();
      model = mModel;
    }
  }
  qz::qzVertexBuffer* vertices = model->getVertexBuffer().get();
  qz::qzIndexBuffer* indices = model->getIndexBuffer().get();

  mBase = held(new GeometryBVHWrapper);
  {
    // The builder's tables (a box and a code a triangle) go once the
    // hierarchy is made.
    qzLinearGenericBVHBuilder builder;
    builder.setMaxPrimitivesPerLeaf(parameters.trianglesPerLeaf);
    GeometryBVHWrapper::fillBuilderFromTriangles(builder, qzBVHTriangleContainer(vertices, indices));
    builder.build(mBase->editBVH(), nullptr, parameters.bitsPerAxis);
    soft::freeInParts(builder.itemBBoxes);
    soft::freeInParts(builder.itemCenters);
    soft::freeInParts(builder.items);
  }
  mBase->setBuffers(vertices, indices);
  // Once the hierarchy is made, the leaf-local tables, the per-triangle
  // tables and the instance states only read it and the buffers, each
  // writing its own tables: they are made at the same time. The ghost copy
  // is taken before the per-triangle tables join the base, so that it has
  // none, and shares the base's corners until a ghost is shown (most builds
  // open with none); the copies touch the counted tables and buffers, on
  // this thread.
  GeometryBVHWrapper::tTriangleTables tables;
  soft::runTogether([&] { mBase->buildLeafLocalTables(pairs, slots); },
                    [&] { mBase->computeTriangleTables(true, tables); },
                    [&] { states.initLowDefStates(model, visualStates, *mBase, a, b, d, c); });
  mGhost = held(GeometryBVHWrapper::copySharingCorners(*mBase));
  mBase->setTriangleTables(tables);
  mDrawn = held(new GeometryBVHWrapper(*mBase));
}

void LowDefModel::testLowDefCoverage(const std::vector<qzBBox>& databaseBoxes, qz2SATState& covered) const {
  if (mModel == nullptr || mBase == nullptr) return;
  const qz::qzVertexBuffer* vertices = mModel->getVertexBuffer().get();
  const qz::qzIndexBuffer* indices = mModel->getIndexBuffer().get();
  if (vertices == nullptr || indices == nullptr || !soft::hasIndexData(*indices) ||
      !vertices->GetAttributes().HasTCoord(0) || !vertices->GetAttributes().HasFog())
    return;
  const std::size_t slots = std::min(databaseBoxes.size(), std::size_t(soft::variableCount(covered)));
  std::vector<qzBBox> boxes(slots);
  const qzGenericBVH& bvh = mBase->getBVH();
  const std::uint32_t triangleCount = std::uint32_t(std::max(indices->GetIndexQuantity(), 0)) / 3;
  const std::uint32_t positions =
      std::min({std::uint32_t(std::max(bvh.getNoPrimitives(), 0)), std::uint32_t(bvh.getPrimitives().size()),
                triangleCount});
  const std::uint32_t vertexCount = std::uint32_t(std::max(vertices->GetVertexQuantity(), 0));
  // The triangles the hierarchy holds, then read in index order: the boxes
  // do not depend on the order, and the buffers are read front to back.
  std::vector<bool> held(triangleCount, false);
  for (std::uint32_t i = 0; i < positions; ++i)
    if (const std::uint32_t triangle = bvh.getPrimitive(i); triangle < triangleCount) held[triangle] = true;
  for (std::uint32_t triangle = 0; triangle < triangleCount; ++triangle) {
    if (!held[triangle]) continue;
    std::uint32_t corner[3];
    for (std::uint32_t k = 0; k < 3; ++k) corner[k] = soft::indexAt(*indices, 3 * triangle + k);
    if (std::any_of(corner, corner + 3, [&](std::uint32_t v) { return v >= vertexCount; })) continue;
    const std::uint32_t instance = soft::truncateToId(vertices->Fog1(int(corner[0])) + 0.45f);
    if (instance >= slots) continue;
    for (int k = 0; k < 3; ++k) boxes[instance].selfExpand(vertices->Position3(int(corner[k])));
  }
  for (std::uint32_t instance = 0; instance < slots; ++instance) {
    const qzBBox& box = boxes[instance];
    if (box.isEmpty()) continue;
    const qzBBox& stored = databaseBoxes[instance];
    const qzBBox both = box.bboxUnion(stored);
    const float extent = std::max({both.extentX(), both.extentY(), both.extentZ()});
    const float limit = (0.1f * extent) * (0.1f * extent);
    if ((box.getMinPoint() - stored.getMinPoint()).SquaredLength() < limit &&
        (box.getMaxPoint() - stored.getMaxPoint()).SquaredLength() < limit)
      covered.setTrue(instance);
  }
}

} // namespace kv::client
