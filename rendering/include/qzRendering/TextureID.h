#pragma once

#include <qzRendering/qzGLResourceIdentifier.h>
#include <qzRendering/qzRenderingExport.h>

namespace qz {

/// The GL name of a texture object.
/// A kind of qzGLResourceIdentifier, for readers that want to say which name
/// they hold.
class QZRENDERING_EXPORT TextureID : public qzGLResourceIdentifier {
public:
  using qzGLResourceIdentifier::qzGLResourceIdentifier;
};

} // namespace qz
