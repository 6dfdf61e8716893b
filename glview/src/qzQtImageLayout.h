#pragma once

#include <qzSceneGraph/qz3DViewCoreInterface.h>

class QImage;

namespace qz::detail {

/// The image drivers' Qt image wrapper as the views read it, without
/// linking the drivers: an image handle whose first field points to the
/// wrapped, constant QImage. It must keep that layout.
class QtImageLayout : public qzImageInterface {
public:
  const QImage* mImage = nullptr;
};

/// The QImage that a wrapper handed over by an engine holds, or null.
inline const QImage* wrappedQImage(qzImageInterface* image) {
  return image ? static_cast<const QtImageLayout*>(image)->mImage : nullptr;
}

} // namespace qz::detail
