#include <qzSceneGraph/qzBaseLODPolicy.h>
#include <qzSceneGraph/qzCamera.h>
#include <qzSceneGraph/qzLODNode.h>

#include <cmath>

namespace qz {

qzSpatial* qzBaseLODPolicy::selectItem(const qzLODNode& node, const qzCamera* camera) const {
  const int count = node.getNbChildren();
  if (count == 0 || !camera) return nullptr;
  const float distance = (node.getWorldBound().getCenter() - camera->GetLocation()).Length();
  // The band is clamped before it becomes an integer: a far distance of 0
  // (or a NaN) must not reach the conversion.
  const float band = distance / camera->GetDMax() * float(count);
  const float last = float(count - 1);
  const int index = band >= 0.0f ? int(band < last ? band : last) : (band < 0.0f ? 0 : count - 1);
  return node.getChild(index);
}

} // namespace qz
