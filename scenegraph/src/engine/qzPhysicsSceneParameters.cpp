/*
 * Streams, compares and copies a small set of physics settings: world scale, collision tolerance
 * and gravity. Factory builds a default object and lets Load fill it, so Load, Save and
 * GetDiskUsed must agree on order and size.
 */
#include <qzSceneGraph/qzPhysicsSceneParameters.h>

#include <qzSceneGraph/qzBaseStream.h>
#include <qzSceneGraph/qzLink.h>

namespace qz {

const qzRtti qzPhysicsSceneParameters::TYPE("qzCore.qzPhysicsSceneParameters", &qzObject::TYPE);

qzPhysicsSceneParameters::qzPhysicsSceneParameters() = default;
qzPhysicsSceneParameters::~qzPhysicsSceneParameters() = default;
const qzRtti& qzPhysicsSceneParameters::GetType() const { return TYPE; }

void qzPhysicsSceneParameters::Save(qzBaseStream& stream) const {
  qzObject::Save(stream);
  stream.Write(mWorldScale);
  stream.Write(mCollisionTolerance);
  stream.Write(mGravity);
}

int qzPhysicsSceneParameters::GetDiskUsed(const qzBaseStream& stream) const {
  // One float each for scale and tolerance plus three for gravity: 5 * 4 = 20 bytes.
  return qzObject::GetDiskUsed(stream) + 20;
}

void qzPhysicsSceneParameters::Load(qzBaseStream& stream, qzLink* link) {
  // The base part is read before the length check, so a short record can still have changed the
  // base while the three settings keep their earlier values.
  qzObject::Load(stream, link);
  // A short record fails the load before any value is taken from it.
  if (!stream.checkRemaining(5, sizeof(float), "physics scene parameters")) return;
  stream.Read(mWorldScale);
  stream.Read(mCollisionTolerance);
  stream.Read(mGravity);
}

bool qzPhysicsSceneParameters::Equals(const qzRttiInterface* other) const {
  if (!other || !other->IsDerived(TYPE)) return false;
  const auto* o = static_cast<const qzPhysicsSceneParameters*>(other);
  // The comparison is exact, so a NaN scale makes an object unequal even to itself.
  return mWorldScale == o->mWorldScale && mCollisionTolerance == o->mCollisionTolerance && mGravity == o->mGravity &&
         qzObject::Equals(other);
}

bool qzPhysicsSceneParameters::Clone(qzRttiInterface*& target) const {
  // Must come first: the type check below dereferences target.
  if (target == nullptr) target = new qzPhysicsSceneParameters();
  if (!target->IsDerived(TYPE) || !qzObject::Clone(target)) return false;
  auto* o = static_cast<qzPhysicsSceneParameters*>(target);
  o->mWorldScale = mWorldScale;
  o->mCollisionTolerance = mCollisionTolerance;
  o->mGravity = mGravity;
  return true;
}

qzRttiInterface* qzPhysicsSceneParameters::Factory(qzBaseStream& stream) {
  auto* parameters = new qzPhysicsSceneParameters();
  parameters->Load(stream, new qzLink(parameters));
  return parameters;
}

void qzPhysicsSceneParameters::RegisterFactory() { RegisterFactoryFunction(TYPE.GetName(), &Factory); }
void qzPhysicsSceneParameters::UnRegisterFactory() { UnregisterFactoryFunction(TYPE.GetName()); }

} // namespace qz
