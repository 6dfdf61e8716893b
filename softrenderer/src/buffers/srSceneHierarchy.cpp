/*
 * Gives out-of-line definitions to the special members of the scene hierarchy, ghost selector and
 * BVH wrapper, plus the wrapper's run-time type record, which has qz::qzObject::TYPE as its base.
 */
#include <qzSoftwareRenderer/qzGenericBVHWrapper.h>
#include <qzSoftwareRenderer/srGhostGeometrySelector.h>
#include <qzSoftwareRenderer/srSceneHierarchy.h>

namespace sr {

srSceneHierarchy::srSceneHierarchy() = default;

srSceneHierarchy::~srSceneHierarchy() = default;

srGhostGeometrySelector::~srGhostGeometrySelector() = default;

} // namespace sr

const qz::qzRtti qzGenericBVHWrapper::TYPE(".qzGenericBVHWrapper", &qz::qzObject::TYPE);

qzGenericBVHWrapper::qzGenericBVHWrapper() = default;

qzGenericBVHWrapper::~qzGenericBVHWrapper() = default;

const qz::qzRtti& qzGenericBVHWrapper::GetType() const { return TYPE; }
