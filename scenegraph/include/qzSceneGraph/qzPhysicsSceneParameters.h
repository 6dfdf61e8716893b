#pragma once

#include <qzSceneGraph/qzObject.h>

#include <Wm4/Vector3.h>

namespace qz {

/// The physics settings a scene may carry (qzScene::setPhysicsParameters):
/// world scale, collision tolerance and gravity, all 0 by default. The scene
/// graph only keeps, saves, compares and copies them. Used by the thread
/// that owns the scene.
///
/// Record after the object's part: world scale, collision tolerance, then
/// gravity x, y, z (five floats).
class QZSCENEGRAPH_EXPORT qzPhysicsSceneParameters : public qzObjectWithoutControllers<qzObject> {
public:
  static const qzRtti TYPE;

  qzPhysicsSceneParameters();
  ~qzPhysicsSceneParameters() override;
  const qzRtti& GetType() const override;

  void Load(qzBaseStream& stream, qzLink* link) override;
  void Save(qzBaseStream& stream) const override;
  int GetDiskUsed(const qzBaseStream& stream) const override;
  /// The five values exactly, then the object parts.
  bool Equals(const qzRttiInterface* other) const override;
  bool Clone(qzRttiInterface*& target) const override;

  float getWorldScale() const { return mWorldScale; }
  void setWorldScale(float value) { mWorldScale = value; }
  float getCollisionTolerance() const { return mCollisionTolerance; }
  void setCollisionTolerance(float value) { mCollisionTolerance = value; }
  Wm4::Vector3<float> getGravity() const { return mGravity; }
  void setGravity(Wm4::Vector3<float> gravity) { mGravity = gravity; }
  void setGravity(float x, float y, float z) {
    mGravity[0] = x;
    mGravity[1] = y;
    mGravity[2] = z;
  }

  static qzRttiInterface* Factory(qzBaseStream& stream);
  static void RegisterFactory();
  static void UnRegisterFactory();

private:
  float mWorldScale = 0.0f;
  float mCollisionTolerance = 0.0f;
  Wm4::Vector3<float> mGravity;
};

} // namespace qz
