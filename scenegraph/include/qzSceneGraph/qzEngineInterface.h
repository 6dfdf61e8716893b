#pragma once

#include <qzSceneGraph/qzCamera.h>
#include <qzSceneGraph/qzSceneGraphExport.h>
#include <qzSceneGraph/qzStatisticsCollector.h>
#include <qzSceneGraph/qzVisibleSetProducer.h>

#include <qzSystem/qzStamp.h>

#include <Wm4/ColorRGBA.h>
#include <Wm4/Vector2.h>
#include <Wm4/Vector3.h>

#include <memory>
#include <string>
#include <vector>

namespace qz {

class qz3DViewCoreInterface;
class qzAnimationInterface;
class qzAnimationManager;
class qzCameraNode;
class qzCoreCameraFrame;
class qzCoreGPUPickingListener;
class qzGenericControllerInterface;
class qzGenericPassPipeline;
class qzGenericRenderingContext;
class qzHardwareRendererInterface;
class qzImage;
class qzScene;
class qzSpatial;

/// A named rendering mode, one per pipeline configuration. Modes compare by
/// name only.
class QZSCENEGRAPH_EXPORT RenderingMode {
public:
  RenderingMode() = default;
  /// An empty description becomes "No description".
  RenderingMode(const std::string& name, const std::string& description);

  const std::string& getName() const { return mName; }
  const std::string& getDescription() const { return mDescription; }
  bool operator==(const RenderingMode& other) const { return mName == other.mName; }
  bool operator==(const std::string& name) const { return mName == name; }

private:
  std::string mName;
  std::string mDescription = "No description";
};

/// The renderer-independent engine: it holds the scene and the camera node
/// (one reference each), the viewport, the pass pipeline and the statistics
/// collector (both owned), the rendering modes and the controllers (not
/// owned, run in ascending priority), and decides frame by frame whether
/// anything must be drawn. Concrete engines supply the drawing.
///
/// A concrete engine's constructor creates the rendering context (owned
/// here) and may install a hardware renderer with `installHardwareRenderer`;
/// the engine deletes the renderer it installed, and uninstalls it only
/// while it is still the one installed. GUI thread only; no lock.
class QZSCENEGRAPH_EXPORT qzEngineInterface {
public:
  qzEngineInterface();
  virtual ~qzEngineInterface();
  qzEngineInterface(const qzEngineInterface&) = delete;
  qzEngineInterface& operator=(const qzEngineInterface&) = delete;

  // ------------------------------------------------------------------ virtual slots
  /// Tells every installed controller, in list order.
  virtual void newPipeline();
  virtual void setCoreNumber(unsigned count);
  virtual void setResolutions(int a, int b, int c, int d);
  virtual bool needOpenGL() const = 0;
  virtual void setScene(qzScene* scene);
  virtual void tagAnimatedObject(const std::string& name);
  virtual void computeScene();
  /// Takes a reference to the node and refreshes its aspect ratio.
  virtual void setCameraNode(qzCameraNode* node);
  virtual bool isReady() const = 0;
  /// Stores the size, marks the previous frame consumed and asks a redraw.
  virtual void resizeContext(const Wm4::Vector2<int>& size);
  virtual void getContextSize(int& width, int& height) const;
  virtual const Wm4::Vector2<int>& getContextSize() const;
  /// Stores the viewport and refreshes the camera's aspect ratio.
  virtual void setViewport(const Wm4::Vector2<int>& origin, const Wm4::Vector2<int>& size);
  virtual void getViewport(int& width, int& height) const;
  virtual void getViewport(Wm4::Vector2<int>& origin, Wm4::Vector2<int>& size) const;
  /// Backs the camera 1.3 radii off the spatial's world bound along the
  /// normalised direction; perspective cameras may fit their frustum,
  /// orthographic ones always fit their sides to the size (-1: the viewport).
  virtual void centerCamera(qzSpatial* spatial, bool markChanged, const Wm4::Vector3<float>& direction,
                            const Wm4::Vector3<float>& up, int width, int height, const Wm4::Vector3<float>& unused,
                            bool adaptFrustum);
  /// Places the camera one scene radius before the scene and reports it on
  /// standard output.
  virtual void centerCamera(bool markChanged, Wm4::Vector3<float> direction, Wm4::Vector3<float> up);
  /// Fits the far plane to the scene and the lights' far attenuation.
  virtual void adaptCameraToScene(bool markChanged);
  virtual bool loadCoreSettings(const std::string& path) = 0;
  /// Not available here: a line on standard output, false.
  virtual bool getPickedItem(int x, int y, qzCoreGPUPickingListener* listener, bool a, bool b,
                             void* user) const;
  /// Marks the scene (0x40) and, for a listed name, activates that mode.
  virtual bool setRenderingMode(std::string name);
  /// Lists one mode per pipeline configuration; the first becomes current.
  virtual void updateRenderingModes();
  virtual void requestRedraw();
  virtual void initializeEngine() = 0;
  /// The image is the caller's; false here.
  virtual bool screenShot(qzImage*& image);

protected:
  virtual void storeGLAttribs();
  virtual void restoreGLAttribs();
  virtual void privateUpdateScene();

public:
  /// Shows the last drawn frame again.
  virtual void privateRestorePreviousFrame() = 0;

protected:
  virtual bool preDraw();
  /// Draws one frame.
  virtual void privateDraw() = 0;
  virtual void postDraw();
  /// Activates and compiles the mode's configuration, then tells the
  /// controllers.
  virtual void onRenderingModeChange(RenderingMode mode);

public:
  // ------------------------------------------------------------------ scene and settings
  qzScene* getScene() const { return mScene; }
  qzCameraNode* getCameraNode() const { return mCameraNode; }
  /// Null without a camera node.
  const qzCamera* getCamera() const;
  const Wm4::ColorRGBA& getBackgroundColor() const { return mBackgroundColor; }
  void setBackgroundColor(const Wm4::ColorRGBA& color) { mBackgroundColor = color; }
  qzGenericRenderingContext* editRenderingContext() { return mRenderingContext; }
  const qzGenericRenderingContext* getRenderingContext() const { return mRenderingContext; }

  bool isUseViewGlContext() const;
  void setUseViewGlContext(bool use);
  qz3DViewCoreInterface* getView() const;
  /// Not owned.
  void setView(qz3DViewCoreInterface* view);
  bool hasView() const;
  qzCamera::ConstantFovPolicy getConstantFovOrientation() const;
  /// Takes effect at the next aspect-ratio refresh.
  void setConstantFovOrientation(qzCamera::ConstantFovPolicy policy);
  qzGenericPassPipeline* getPipeline() const;
  /// The engine owns the new pipeline; the previous one goes back to the
  /// caller, who owns it now.
  qzGenericPassPipeline* setPipeline(qzGenericPassPipeline* pipeline);
  /// Never null while the engine lives.
  qzStatisticsCollector* getStatCollector() const;
  std::int32_t getNbDrawAfterLastChange() const;
  /// Negative: no limit.
  void setNbDrawAfterLastChange(std::int32_t count);
  bool isEnabled() const;
  void setEnabled(bool enabled);
  bool isComputeFrameOnlyIfPreviousWasConsumed() const;
  void setComputeFrameOnlyIfPreviousWasConsumed(bool value);
  bool getWireframe() const;
  void setWireframe(bool wireframe);
  bool getBackFaceCulling() const;
  void setBackFaceCulling(bool culling);
  Stamp generateStamp();

  void getAllVisibleSetProducers(std::vector<qzVisibleSetProducer*>& producers);
  void clearAllVisibleSetProducers(bool releaseMemory);
  /// Saves the virtual screenShot's image through the I/O manager.
  bool screenShot(const std::string& path);

  // ------------------------------------------------------------------ controllers
  /// Once per pointer; the list stays in ascending priority.
  void installController(qzGenericControllerInterface* controller);
  void removeController(qzGenericControllerInterface* controller);
  /// Calls clearController on each; the list stays.
  void clearControllers();
  const std::vector<qzGenericControllerInterface*>& getControllers() const { return mControllers; }

  // ------------------------------------------------------------------ frame
  /// The per-frame entry: scene update, controllers, then a draw when the
  /// redraw policy allows it.
  void updateEngine();
  void drawOneFrame();
  /// Marks the previous frame consumed and presents it.
  void restorePreviousFrame();
  /// Idle for more than 250 ms.
  bool isRecyclingLastDraw() const;

  // ------------------------------------------------------------------ rendering modes
  RenderingMode getRenderingMode() const;
  const std::vector<RenderingMode>& getRenderingModeList() const;
  void setNextRenderingMode();

  // ------------------------------------------------------------------ camera
  void setCameraLocation(const Wm4::Vector3<float>& location, bool localSpace, bool markChanged);
  void setCameraAxis(const Wm4::Vector3<float>& d, const Wm4::Vector3<float>& u, const Wm4::Vector3<float>& r,
                     bool localSpace, bool markChanged);
  void setCameraFrame(const Wm4::Vector3<float>& location, const Wm4::Vector3<float>& d,
                      const Wm4::Vector3<float>& u, const Wm4::Vector3<float>& r, bool localSpace, bool markChanged);
  void setCameraFrame(const qzCoreCameraFrame& frame, bool localSpace, bool markChanged);
  /// Perspective cameras only.
  void setCameraFrustum(float fov, float aspect, float nearPlane, float farPlane, bool markChanged);
  void setCameraFrustum(float rMin, float rMax, float uMin, float uMax, float nearPlane, float farPlane,
                        bool markChanged);
  /// A perspective camera keeps its field of view.
  void setCameraNearFar(float nearPlane, float farPlane, bool markChanged);
  void setCameraPerspective(bool perspective, bool markChanged);
  /// Copies the world placement of the scene's camera node of that name.
  bool gotoCamera(const std::string& name, bool markChanged);
  /// Makes the scene's camera node of that name the engine's.
  bool selectCamera(const std::string& name);

  // ------------------------------------------------------------------ scene maintenance
  /// Appends the manager's animation of every top-most spatial of the scene
  /// that carries controllers (its own, or its material or texture
  /// state's); nothing without a scene or manager.
  void buildDefaultAnimations(std::vector<qzAnimationInterface*>& animations, qzAnimationManager* manager);
  /// Removes the trailing keys that repeat the last one from the key-frame
  /// controllers, spatial by spatial: every key-frame controller of a
  /// spatial loses the smallest such count found among its tracks, and its
  /// length shrinks by the same fraction, once.
  void optimizeControllers();
  /// Frees the CPU copies of the buffers of every geometry of the subtree
  /// that is hidden (it or an ancestor ignored).
  void releaseUselessResources(qzSpatial* spatial);

protected:
  void updateScene();
  void addRenderingMode(RenderingMode mode);
  void clearRenderingMode();
  /// Installs the renderer process-wide; the engine deletes it when
  /// destroyed (the previous one installed by this engine too).
  void installHardwareRenderer(qzHardwareRendererInterface* renderer);

  std::vector<qzGenericControllerInterface*> mControllers;
  qzScene* mScene = nullptr;
  qzCameraNode* mCameraNode = nullptr;
  Wm4::ColorRGBA mBackgroundColor{0.0f, 0.0f, 0.0f, 1.0f};
  /// Created by the concrete engine; deleted here.
  qzGenericRenderingContext* mRenderingContext = nullptr;

private:
  std::vector<RenderingMode> getRenderingModes() const;
  void updateCamera();
  qzCameraNode* findSceneCamera(const std::string& name) const;

  struct Private;
  std::unique_ptr<Private> d;
};

} // namespace qz
