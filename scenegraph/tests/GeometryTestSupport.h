#pragma once

// Small meshes built in code for the geometry tests.

#include <qzSceneGraph/qzGenericGeometry.h>
#include <qzSceneGraph/qzImage.h>
#include <qzSceneGraph/qzIndexBuffer.h>
#include <qzSceneGraph/qzPhysicalTextureId.h>
#include <qzSceneGraph/qzResourceIdentifier.h>
#include <qzSceneGraph/qzTexture.h>
#include <qzSceneGraph/qzVertexBuffer.h>

#include <Wm4/Vector2.h>
#include <Wm4/Vector3.h>

#include <gtest/gtest.h>

#include <vector>

namespace qztest {

using tVec = Wm4::Vector3<float>;
using tUV = Wm4::Vector2<float>;

/// Which groups a test buffer carries besides positions.
struct Layout {
  bool normals = false;
  bool frame = false; // tangents and bitangents
  int texture = -1;   // the one texture unit with two channels, or none
  bool color = false; // four-channel colour set 0
};

inline qz::qzAttributes attributes(const Layout& layout) {
  qz::qzAttributes attributes;
  attributes.SetPositionChannels(3);
  if (layout.normals) attributes.SetNormalChannels(3);
  if (layout.frame) {
    attributes.SetTangentChannels(3);
    attributes.SetBitangentChannels(3);
  }
  if (layout.texture >= 0) attributes.SetTCoordChannels(layout.texture, 2);
  if (layout.color) attributes.SetColorChannels(0, 4);
  return attributes;
}

inline qz::qzVertexBuffer* vertexBuffer(const std::vector<tVec>& positions, const Layout& layout = {},
                                        const std::vector<tUV>& uvs = {}) {
  auto* buffer = new qz::qzVertexBuffer(attributes(layout), int(positions.size()));
  for (int i = 0; i < int(positions.size()); ++i) {
    buffer->Position3(i) = positions[std::size_t(i)];
    if (i < int(uvs.size())) buffer->TCoord2(layout.texture, i) = uvs[std::size_t(i)];
  }
  return buffer;
}

/// 32-bit indices, or 16-bit ones with wide false.
inline qz::qzIndexBuffer* indexBuffer(const std::vector<int>& indices, bool wide = true) {
  auto* buffer =
      new qz::qzIndexBuffer(int(indices.size()), wide ? qz::qzIndexBuffer::IBT_32 : qz::qzIndexBuffer::IBT_16);
  for (int i = 0; i < int(indices.size()); ++i) {
    if (wide)
      (*buffer)[i] = indices[std::size_t(i)];
    else
      buffer->GetShortData()[i] = std::uint16_t(indices[std::size_t(i)]);
  }
  return buffer;
}

inline void expectNear(const tVec& actual, const tVec& expected, float tolerance = 1e-5f) {
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(actual[i], expected[i], tolerance) << "component " << i;
}

/// Puts a texture on the "GPU": a physical id of its own, bound to an
/// identifier that stands for the GPU texture no renderer made here.
inline void makeResident(qz::qzTexture& texture) {
  struct GPUTexture : qz::qzResourceIdentifier {};
  static GPUTexture gpu;
  auto* id = new qz::qzPhysicalTextureId();
  texture.setPhysicalId(id);
  id->onLoad([](qz::qzBindable* bound) { bound->onRelease(bound->getIdentifier()); }, &gpu);
}

/// A texture of that kind, compound type and channel, with an image of one
/// pixel when `withImage`.
inline qz::qzTexture* texture(std::int32_t kind, int channel = 1, bool withImage = false,
                              qz::qzTexture::CompoundTexture compound = qz::qzTexture::CT_STANDARD) {
  qz::qzImage* image =
      withImage ? new qz::qzImage(qz::qzImage::IT_RGBA8888, 1, 1, new unsigned char[4](), "pixel") : nullptr;
  auto* made = new qz::qzTexture(nullptr, image, compound, false);
  made->setBaseTexType(kind);
  made->SetChannel(channel);
  return made;
}

/// A unit cube of 8 shared corners and its 6 faces as quads, each wound
/// counter-clockwise seen from outside.
inline std::vector<tVec> cubeCorners() {
  return {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
}
inline std::vector<int> cubeQuads() {
  return {0, 3, 2, 1, 4, 5, 6, 7, 0, 1, 5, 4, 2, 3, 7, 6, 0, 4, 7, 3, 1, 2, 6, 5};
}

} // namespace qztest
