#pragma once

// One source model placed in a geometry manager as the loader's finalized
// requests place it: a square facing +z, material 0, and its instances.

#include "GraphicsTestSupport.h"

#include <LiveGenGraphics/ofGeometryManager.h>
#include <LiveGenGraphics/ofRequest.h>
#include <LiveGenGraphics/ofRequestContentGeometryLoading.h>
#include <LiveGenGraphics/ofRequestContentMatrixUpdatingBatch.h>

#include <qzSceneGraph/qzIndexBuffer.h>
#include <qzSceneGraph/qzVertexBuffer.h>

#include <cstring>
#include <vector>

namespace displaytest {

/// Source model 1: the square [lo, hi] x [lo, hi] in the plane z; instance
/// ids[k] at x = xs[k].
inline void loadSquare(of::ofGeometryManager& manager, float lo, float hi, float z,
                       const std::vector<std::uint32_t>& ids, const std::vector<float>& xs) {
  using ofLoader::Request;
  qz::qzAttributes layout;
  layout.SetPositionChannels(3);
  layout.SetNormalChannels(3);
  layout.SetTCoordChannels(0, 1);
  qz::qzPointer<qz::qzVertexBuffer> vertices = new qz::qzVertexBuffer(layout, 4);
  const float corners[4][2] = {{lo, lo}, {hi, lo}, {hi, hi}, {lo, hi}};
  for (int k = 0; k < 4; ++k) {
    vertices->Position3(k) = {corners[k][0], corners[k][1], z};
    vertices->Normal3(k) = {0.f, 0.f, 1.f};
    const float material = 0.f;
    std::memcpy(vertices->getDataByte() + k * vertices->GetVertexSizeByte() + layout.GetTCoordOffsetByte(0),
                &material, 4);
  }
  qz::qzPointer<qz::qzIndexBuffer> indices = new qz::qzIndexBuffer(6, qz::qzIndexBuffer::IBT_32);
  const int order[6] = {0, 1, 2, 0, 2, 3};
  std::memcpy(indices->getData(), order, sizeof order);
  std::vector<std::uint32_t> none;
  auto* content = new ofLoader::RequestContentGeometryLoading(0, none, of::ofBuildProperties::NF_xyz32, 0);
  content->mVertices = vertices;
  content->mIndices = indices;
  Request(nullptr, &manager, 1, Request::LOAD, content, nullptr).finalizeRequest(nullptr);
  auto placed = graphicstest::instances(ids);
  for (std::size_t k = 0; k < ids.size() && k < xs.size(); ++k) placed.mMatrices[16 * k + 12] = xs[k];
  auto* batch = new ofLoader::RequestContentMatrixUpdatingBatch();
  batch->mEntries.push_back({1, placed, {}});
  Request(nullptr, &manager, 0, Request::MATRIX_UPDATING_BATCH, batch, nullptr).finalizeRequest(nullptr);
}

} // namespace displaytest
