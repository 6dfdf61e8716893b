#pragma once

// Meshes built in code and the stream registry of the library's tests.

#include <LiveGenCore/CaoMeshLoaderMetadata.h>
#include <LiveGenCore/SourceModelPsMetadata.h>

#include "SceneTestSupport.h"

#include <qzSceneGraph/qzGeometry.h>
#include <qzSceneGraph/qzIndexBuffer.h>
#include <qzSceneGraph/qzVertexBuffer.h>

#include <cstdint>
#include <vector>

namespace livegentest {

/// The scene classes and the library's metadata kinds.
struct Registry : qztest::SceneRegistry {
  Registry() {
    of::SourceModelPsMetadata::RegisterFactory();
    of::CaoMeshLoaderMetadata::RegisterFactory();
  }
};

/// Positions and a material id per vertex (user unsigned-int channel 0).
inline qz::qzVertexBuffer* vertices(const std::vector<Wm4::Vector3<float>>& positions,
                                    const std::vector<std::uint32_t>& materials = {}) {
  qz::qzAttributes attributes;
  attributes.SetPositionChannels(3);
  attributes.SetUserUIntChannels(0, 1);
  auto* buffer = new qz::qzVertexBuffer(attributes, int(positions.size()));
  for (int i = 0; i < int(positions.size()); ++i) {
    buffer->Position3(i) = positions[std::size_t(i)];
    const std::uint32_t material = i < int(materials.size()) ? materials[std::size_t(i)] : 0;
    std::memcpy(buffer->getDataByte() + std::size_t(i) * std::size_t(buffer->GetVertexSizeByte()) +
                    std::size_t(attributes.GetUserUIntOffsetByte(0)),
                &material, 4);
  }
  return buffer;
}

inline qz::qzIndexBuffer* indices(const std::vector<std::uint32_t>& values, bool wide = true) {
  auto* buffer = new qz::qzIndexBuffer(int(values.size()), wide ? qz::qzIndexBuffer::IBT_32 : qz::qzIndexBuffer::IBT_16);
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (wide) buffer->getData()[i] = std::int32_t(values[i]);
    else buffer->GetShortData()[i] = std::uint16_t(values[i]);
  }
  return buffer;
}

/// n vertices along x (vertex i at (i, 0, 0)).
inline std::vector<Wm4::Vector3<float>> line(int n) {
  std::vector<Wm4::Vector3<float>> positions;
  for (int i = 0; i < n; ++i) positions.push_back({float(i), 0, 0});
  return positions;
}

} // namespace livegentest
