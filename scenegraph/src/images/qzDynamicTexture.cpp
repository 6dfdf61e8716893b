/*
 * A texture around a single-level image, built on qzTexture for its state, comparison and
 * persistence. What it adds is a restriction on filters: those that choose between mip levels are
 * replaced before the base class sees them.
 */
#include <qzSceneGraph/qzDynamicTexture.h>

#include "../core/qzStreamFactory.h"

namespace qz {

const qzRtti qzDynamicTexture::TYPE("qzCore.qzDynamicTexture", &qzTexture::TYPE);

qzDynamicTexture::qzDynamicTexture() : qzTexture(nullptr, nullptr, CT_STANDARD, false) {}

qzDynamicTexture::qzDynamicTexture(const char* name, qzImage* image) : qzTexture(name, image, CT_STANDARD, true) {}

qzDynamicTexture::~qzDynamicTexture() = default;

const qzRtti& qzDynamicTexture::GetType() const { return TYPE; }

// Accepts derived types too, and leaves the comparison to the texture part, as the class compares
// nothing of its own.
bool qzDynamicTexture::Equals(const qzRttiInterface* other) const {
  return other && other->IsDerived(TYPE) && equalsTexturePart(*static_cast<const qzTexture*>(other));
}

bool qzDynamicTexture::Clone(qzRttiInterface*& target) const { return cloneAs<qzDynamicTexture>(target); }

// NEAREST_LINEAR becomes NEAREST and LINEAR_NEAREST becomes LINEAR; other values pass unchanged.
void qzDynamicTexture::SetFilterType(FilterType filter) {
  // The image has a single level: mip-map filters fall back to the
  // filter of their level.
  if (filter == NEAREST_NEAREST || filter == NEAREST_LINEAR)
    filter = NEAREST;
  else if (filter == LINEAR_NEAREST || filter == LINEAR_LINEAR)
    filter = LINEAR;
  qzTexture::SetFilterType(filter);
}

qzRttiInterface* qzDynamicTexture::Factory(qzBaseStream& stream) { return loadFromStream<qzDynamicTexture>(stream); }
void qzDynamicTexture::RegisterFactory() { RegisterFactoryFunction(TYPE.GetName(), &Factory); }
void qzDynamicTexture::UnRegisterFactory() { UnregisterFactoryFunction(TYPE.GetName()); }

} // namespace qz
