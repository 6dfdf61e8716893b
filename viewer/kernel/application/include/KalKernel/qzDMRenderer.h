#pragma once

#include <KalKernel/KalKernelExport.h>

#include <qzSceneGraph/qzGenericControllerInterface.h>
#include <qzSceneGraph/qzPointer.h>

#include <Wm4/ColorRGB.h>
#include <Wm4/Matrix3.h>
#include <Wm4/Vector3.h>

#include <QObject>
#include <QString>

#include <functional>
#include <map>

class QSettings;

namespace qz {
class qzBaseGeometry;
class qzBoundingVolume;
class qzCameraNode;
class qzEngineInterface;
class qzGeometry;
class qzMaterialState;
class qzMetadataInterface;
class qzNode;
class qzResourceController;
class qzScene;
class qzSpatial;
class qzTextureState;
} // namespace qz

namespace kal {

class kalSceneGraphAnalyzer;
class qzDMIApplication;

/// The owner of what is drawn: the engine (the deferred OpenGL engine or the
/// software engine, chosen by the "engine" setting), the scene "Root" with
/// the node "Assemblies" under which the build hangs, three default lights
/// that turn with the camera, a highlight material and a few view-wide
/// switches. Also an engine controller (priority 100) installed in its own
/// engine. One instance per process, reached by `Get` (null before it exists
/// and after it is destroyed). GUI thread only; operations that need the
/// engine return quietly without one.
class KALKERNEL_EXPORT qzDMRenderer : public QObject, public qz::qzGenericControllerInterface {
  Q_OBJECT
public:
  enum Engine : int { DeferredEngine = 0, SoftwareEngine = 1 };

  /// The material and texture a geometry had before the display replaced
  /// them; either may be null.
  struct KALKERNEL_EXPORT MaterialDisplay {
    qz::qzPointer<qz::qzMaterialState> material;
    qz::qzPointer<qz::qzTextureState> texture;

    bool operator==(const MaterialDisplay& other) const {
      return material.get() == other.material.get() && texture.get() == other.texture.get();
    }
    bool operator!=(const MaterialDisplay& other) const { return !(*this == other); }
  };
  /// Orders by pointer value.
  struct tGeometryLess {
    bool operator()(const qz::qzPointer<qz::qzBaseGeometry>& a, const qz::qzPointer<qz::qzBaseGeometry>& b) const {
      return std::less<const qz::qzBaseGeometry*>()(a.get(), b.get());
    }
  };
  using tMaterialMap = std::map<qz::qzPointer<qz::qzBaseGeometry>, MaterialDisplay, tGeometryLess>;

  /// The rendering-quality names by level.
  static const QString scQualityEnum[4];

  explicit qzDMRenderer(qzDMIApplication* application);
  ~qzDMRenderer() override;
  qzDMRenderer(const qzDMRenderer&) = delete;
  qzDMRenderer& operator=(const qzDMRenderer&) = delete;

  static qzDMRenderer* Get() { return msInstance; }

  /// Creates the engine that the setting "engine" names ("deferred" or
  /// "software", exactly), gives it the scene and installs this controller.
  /// False, changing nothing, for another value and when an engine exists.
  bool initializeRenderer(bool flag, QSettings& settings, qzDMIApplication* application);
  /// Takes the default lights away; the engine stays.
  void finalizeRenderer();

  qz::qzNode* getRoot() const;
  qz::qzNode* getModelRoot() const { return mModelRoot; }
  void addAssembly(qz::qzSpatial* spatial);
  /// Sets the metadata on every geometry of the subtree.
  static void addMetaData(qz::qzSpatial* spatial, qz::qzMetadataInterface* metadata);
  /// Releases the assemblies.
  void clearModels();
  void clearVisibleSets();

  void getCameraFrame(Wm4::Vector3<float>& position, Wm4::Matrix3<float>& rotation) const;
  Wm4::Vector3<float> getVisibleCenter() const;
  static float getBoundingRadius(const qz::qzBoundingVolume& bound);
  kalSceneGraphAnalyzer* getSceneGraphAnalyzer() const;
  qz::qzResourceController* getResourceController() const;
  void setXRayEnabled(bool enabled);
  bool isXRayEnabled() const;
  void setGhostEnabled(bool enabled) { mGhostMode = enabled; }
  bool isGhostEnabled() const { return mGhostMode; }
  qz::qzEngineInterface* getEngine() const { return mEngine; }
  Engine getEngineType() const { return mEngineType; }
  int getFrameDuration() const { return mFrameDuration; }
  bool getInitializationFlag() const { return mInitializationFlag; }
  bool isMaterialVisibilityUpdateRequested() const { return mMaterialVisibilityUpdate; }
  void setMaterialVisibilityUpdateRequested(bool requested) { mMaterialVisibilityUpdate = requested; }
  void restoreDefaultConfiguration();

  const Wm4::ColorRGB& getHighlightColor() const;
  const qz::qzMaterialState* getHighlightMaterial() const { return mHighlightMaterial.get(); }
  void getMaterialOfSpatial(qz::qzGeometry* geometry, qz::qzMaterialState*& material,
                            qz::qzTextureState*& texture) const;
  void setMaterialForSpatial(qz::qzGeometry* geometry, qz::qzMaterialState* material,
                             qz::qzTextureState* texture);
  const tMaterialMap& getOriginalMaterialMap() const { return mSavedMaterials; }
  tMaterialMap& editOriginalMaterialMap() { return mSavedMaterials; }

  /// Creates the three lights once, under the camera node; every call scales
  /// them with the scene (200 times its radius, unless that is 0).
  void updateDefaultLights();
  qz::qzNode* getLightsNode() const { return mLightsNode.get(); }
  void switchLightsCameraNode(qz::qzCameraNode* cameraNode);

  void updateController(qz::qzGenericRenderingContext* context) override;
  void clearController() override;

  bool createEnvMap() { return true; }
  bool loadEnvMapData(const QString&) { return true; }
  void createBackground() {}
  void clearLightVisibilityPass() {}
  void setBlankMaterialMode(bool) {}
  bool hasCaptureRequest() const { return false; }

public Q_SLOTS:
  void forceMaterialVisibilityUpdate() { mMaterialVisibilityUpdate = true; }
  void onReferenceAxisUpdated() {}

private:
  void createMaterials();
  void createLights();
  /// Under the camera node, once; nothing for null or without lights.
  void attachLightsTo(qz::qzCameraNode* cameraNode);

  qz::qzEngineInterface* mEngine = nullptr;
  Engine mEngineType = DeferredEngine;
  tMaterialMap mSavedMaterials;
  qz::qzPointer<qz::qzScene> mScene;
  qz::qzPointer<qz::qzMaterialState> mHighlightMaterial;
  qz::qzPointer<qz::qzNode> mLightsNode;
  qzDMIApplication* mApplication;
  qz::qzNode* mModelRoot = nullptr;
  int mFrameDuration = 0;
  bool mInitializationFlag = true;
  bool mGhostMode = false;
  bool mMaterialVisibilityUpdate = true;

  static qzDMRenderer* msInstance;
};

} // namespace kal
