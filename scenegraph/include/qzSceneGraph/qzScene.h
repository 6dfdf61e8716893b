#pragma once

#include <qzSceneGraph/qzNode.h>
#include <qzSceneGraph/qzPointer.h>

#include <Wm4/ColorRGB.h>
#include <Wm4/Vector3.h>

#include <string>
#include <vector>

namespace qz {

class qzCameraNode;
class qzPhysicsSceneParameters;

/// The root node of a scene: scene-wide settings (scene colour, ambient
/// light, maximal unit reference and frame rate, optional physics
/// parameters), the path of the file it was loaded from, and a cache of its
/// camera nodes. The viewer creates one per view and attaches its models to
/// it. Used by the thread that owns the scene.
///
/// Record after the node's part: the colour; from 4.11 the ambient colour;
/// from 5.1 the physics parameters' key; from 5.3 the unit reference (float)
/// and the frame rate (int32); for 5.4 <= version < 5.15 obsolete fields
/// written as zeros (a float and an int32; from 5.7 an int32; from 5.8 a
/// float, an int32 and three bools).
class QZSCENEGRAPH_EXPORT qzScene : public qzNode {
public:
  static const qzRtti TYPE;

  qzScene();
  ~qzScene() override;
  const qzRtti& GetType() const override;

  void Load(qzBaseStream& stream, qzLink* link) override;
  void Link(qzBaseStream& stream, qzLink* link) override;
  bool PostLink() override { return true; }
  bool Register(qzBaseStream& stream) const override;
  void Save(qzBaseStream& stream) const override;
  int GetDiskUsed(const qzBaseStream& stream) const override;
  /// The node parts and the four settings; a difference is also written to
  /// the standard output as a diagnostic.
  bool Equals(const qzRttiInterface* other) const override;
  /// The node part (empty slots) and the four settings; not the physics
  /// parameters, the path or the cache.
  bool Clone(qzRttiInterface*& target) const override;

  const Wm4::Vector3<float>& getColor() const { return mColor; }
  Wm4::Vector3<float>& getColor() { return mColor; }
  void setColor(const Wm4::Vector3<float>& color) { mColor = color; }
  const Wm4::ColorRGB& getAmbiant() const { return mAmbient; }
  Wm4::ColorRGB& getAmbiant() { return mAmbient; }
  void setAmbiant(const Wm4::ColorRGB& ambient) { mAmbient = ambient; }
  float getMAXUnitReference() const { return mMaxUnitReference; }
  void setMAXUnitReference(float value) { mMaxUnitReference = value; }
  std::int32_t getMAXFramerate() const { return mMaxFramerate; }
  void setMAXFramerate(std::int32_t value) { mMaxFramerate = value; }
  /// May be null.
  qzPointer<qzPhysicsSceneParameters> getPhysicsParameters() const;
  void setPhysicsParameters(const qzPointer<qzPhysicsSceneParameters>& parameters);
  /// The stream's file name when the scene was loaded.
  const std::string& getFilePath() const { return mFilePath; }

  /// With refresh, the cache is rebuilt first: the camera nodes of the tree
  /// in pre-order, ignored subtrees left out (an ignored scene has none).
  /// The pointers are not counted and hold only until the tree changes.
  const std::vector<qzCameraNode*>& getCameraNodes(bool refresh);

  /// Puts the scene into the stream's top-level list.
  void printSceneGraph(qzBaseStream& stream) const;

  /// Minutes, seconds and milliseconds of a duration in milliseconds.
  static void MillisecondToMSS(double ms, double& minutes, double& seconds, double& milliseconds);

  static qzRttiInterface* Factory(qzBaseStream& stream);
  static void RegisterFactory();
  static void UnRegisterFactory();

private:
  std::vector<qzCameraNode*> mCameraNodes;
  Wm4::Vector3<float> mColor{0.1f, 0.1f, 0.5f};
  qzPointer<qzPhysicsSceneParameters> mPhysics;
  std::string mFilePath;
  Wm4::ColorRGB mAmbient;
  float mMaxUnitReference = 1.0f;
  std::int32_t mMaxFramerate = 25;
};

} // namespace qz
