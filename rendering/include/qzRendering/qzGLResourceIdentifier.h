#pragma once

#include <qzRendering/qzRenderingExport.h>

#include <qzSceneGraph/qzResourceIdentifier.h>

#include <cstdint>

namespace qz {

/// The GL object name of a GPU resource, as the identifier a qzBindable
/// keeps (qzBindable::onLoad). Every identifier the GL renderer hands out or
/// reads is one of these (or of its kinds VBufferID, IBufferID, TextureID,
/// PProgramID, VProgramID), so the renderer reads the name through this
/// type. Creates and deletes no GL object: its owner does.
class QZRENDERING_EXPORT qzGLResourceIdentifier : public qzResourceIdentifier {
public:
  qzGLResourceIdentifier() = default;
  explicit qzGLResourceIdentifier(std::uint32_t id) : mID(id) {}
  qzGLResourceIdentifier(const qzGLResourceIdentifier&) = default;
  qzGLResourceIdentifier& operator=(const qzGLResourceIdentifier&) = default;

  /// 0 when there is none.
  std::uint32_t mID = 0;
};

/// The GL name an identifier holds; 0 for null.
inline std::uint32_t glNameOf(const qzResourceIdentifier* identifier) {
  return identifier ? static_cast<const qzGLResourceIdentifier*>(identifier)->mID : 0u;
}

} // namespace qz
