/*
 * Reports its world position and rotation through a signal each time the scene graph updates it,
 * and is itself culled from drawing.
 */
#include <qzGlView/qzSpyNode.h>

#include <Wm4/Quaternion.h>

namespace qz {

qzSpyNode::qzSpyNode(QObject* parent) : QObject(parent) { setCullingMode(CULL_ALWAYS); }

qzSpyNode::~qzSpyNode() = default;

void qzSpyNode::UpdateWorldData() {
  // The base class has to run first, because it computes the world transform read below.
  qzNode::UpdateWorldData();
  const qzGenericTransformation<float>& world = getWorldTransform();
  const Wm4::Vector3<float>& t = world.GetTranslate();
  const Wm4::Quaternion<float> q(world.GetRotate());
  emit transformChanged(QVector3D(t.X(), t.Y(), t.Z()), QQuaternion(q.W(), q.X(), q.Y(), q.Z()));
}

} // namespace qz
