#pragma once

#include <qzSceneGraph/qzResourceIdentifier.h>

#include <cstdint>

namespace qz {

/// The GPU shadow map a renderer makes for a light, seen by this library
/// only as a resource identifier; no class of the library implements it.
class QZSCENEGRAPH_EXPORT qzAbstractShadowMap : public qzResourceIdentifier {
public:
  qzAbstractShadowMap(const qzAbstractShadowMap&) = default;
  qzAbstractShadowMap& operator=(const qzAbstractShadowMap&) = default;

  /// The renderer's texture name of the depth map.
  virtual std::uint32_t getShadowTextureId() const = 0;

protected:
  qzAbstractShadowMap() = default;
  virtual ~qzAbstractShadowMap();
};

} // namespace qz
