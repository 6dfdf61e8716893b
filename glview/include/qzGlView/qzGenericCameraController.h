#pragma once

#include <qzGlView/qzGlViewExport.h>

#include <qzSceneGraph/qzCoreCameraFrame.h>
#include <qzSceneGraph/qzGenericControllerInterface.h>

#include <Wm4/Vector3.h>

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace qz {

class qzCameraMovementListener;
class qzCameraNode;

/// The per-frame controller through which interactive navigation runs: it
/// joins named couples of an input device (turning input into move deltas)
/// and a camera mode (consuming them), one couple current at a time, and
/// plays animated moves between camera frames. It owns neither devices,
/// modes, listeners nor the camera node. GUI thread (the engine's frame).
class QZGLVIEW_EXPORT qzGenericCameraController : public qzGenericControllerInterface {
public:
  /// Twelve components whose meaning the device and mode of a couple agree on.
  class QZGLVIEW_EXPORT MoveDelta {
  public:
    MoveDelta() { mValues.fill(0.0f); }
    float& operator[](const int& index);
    const float& operator[](const int& index) const;
    /// Component-wise float equality: a NaN makes deltas unequal, -0 == 0.
    bool operator==(const MoveDelta& other) const;
    bool operator!=(const MoveDelta& other) const { return !(*this == other); }
    /// "[ " then each component and a blank, then "]".
    std::string toString() const;

  private:
    std::array<float, 12> mValues;
  };

  /// Six source indices and six integer factors, kept with each couple.
  class QZGLVIEW_EXPORT Translator {
  public:
    Translator();
    /// Components 0 to 5 are factor i times the source component of index i;
    /// 6 to 11 are 0. Source indices must lie in 0 to 11.
    MoveDelta translate(MoveDelta delta) const;

    std::array<std::int32_t, 6> mSources;
    std::array<std::int32_t, 6> mFactors;
  };

  /// Turns user input into move deltas.
  class QZGLVIEW_EXPORT CameraDevice {
  public:
    CameraDevice() = default;
    CameraDevice(const CameraDevice&) = default;
    virtual ~CameraDevice();
    virtual void clearDeltas() = 0;
    virtual void setEnabled(bool enabled) = 0;
    /// The deltas gathered since the last call, prepared for a frame of
    /// that length; valid until endGetDeltas.
    virtual const std::vector<MoveDelta>& beginGetDeltas(int frameTimeMs) = 0;
    virtual void endGetDeltas() = 0;
  };

  /// Moves the camera node from deltas or on its own.
  class QZGLVIEW_EXPORT CameraMode {
  public:
    CameraMode() = default;
    CameraMode(const CameraMode&) = default;
    virtual ~CameraMode();
    /// Inertia or a running glide; true when it moved the camera.
    virtual bool updateMovements(int frameTimeMs) = 0;
    virtual void moveToFrame(const Wm4::Vector3<float>& location, const Wm4::Vector3<float>& direction,
                             const Wm4::Vector3<float>& up, const Wm4::Vector3<float>& right, int durationMs) = 0;
    virtual void moveToFrame(const Wm4::Vector3<float>& location, const Wm4::Vector3<float>& centre,
                             int durationMs) = 0;
    virtual void setEnabled(bool enabled) = 0;
    virtual void setCameraNode(qzCameraNode* node) = 0;
    /// Applies one delta; true when the camera moved.
    virtual bool setDeltaInputs(const MoveDelta& delta) = 0;
  };

  /// Told once when an animated move reaches its target.
  class QZGLVIEW_EXPORT Listener {
  public:
    Listener() = default;
    Listener(const Listener&) = default;
    virtual ~Listener();
    virtual void onMoveFinished() = 0;
  };

  qzGenericCameraController();
  qzGenericCameraController(const qzGenericCameraController& other);
  qzGenericCameraController& operator=(const qzGenericCameraController& other);
  ~qzGenericCameraController() override;

  /// False when the name is taken (nothing changes); otherwise the device is
  /// disabled at once. The device must not be null; the mode may be.
  bool registerCouple(const std::string& name, CameraDevice* device, CameraMode* mode,
                      const Translator& translator = Translator());
  /// Disables the current couple, then enables the named one. An unknown
  /// name leaves none current, keeps the stored name and gives false.
  bool setCurrentCouple(const std::string& name);
  /// False for an unknown name; the couple's device and mode are not told.
  bool unregisterCouple(const std::string& name);
  std::string getCurrentCouple() const { return mCurrentName; }
  CameraDevice* getCurrentDevice() const;
  CameraMode* getCurrentMode() const;

  void setCameraNode(qzCameraNode* node);
  qzCameraNode* getCameraNode() const { return mCameraNode; }

  void installListener(Listener* listener);
  void removeListener(Listener* listener);
  void installMovementListener(qzCameraMovementListener* listener);
  void removeMovementListener(qzCameraMovementListener* listener);

  /// A positive duration plays a move from the camera's frame now; zero or
  /// less places the camera at the frame (position and axes) at once.
  void moveTo(const qzCoreCameraFrame& frame, int durationMs);
  void setLinearInterpolation(bool linear) { mLinear = linear; }
  bool getLinearInterpolation() const { return mLinear; }
  bool isMoving() const { return mMoving; }

  void updateController(qzGenericRenderingContext* context) override;
  void clearController() override;

  /// World form (local false): the position is mapped by the inverse of the
  /// parent's world transformation; a node without parent takes it as is.
  static void setCameraLocation(qzCameraNode* node, const Wm4::Vector3<float>& position, bool local,
                                bool setDirty);
  /// The world form maps the vectors as directions and always marks the
  /// node dirty down its subtree.
  static void setCameraAxes(qzCameraNode* node, const Wm4::Vector3<float>& direction, const Wm4::Vector3<float>& up,
                            const Wm4::Vector3<float>& right, bool local, bool setDirty);

  /// The two interpolations of animated moves. Eased positions use
  /// s = 1 - (1 - t)^2; both take the shorter arc for the orientation.
  static qzCoreCameraFrame interpolateLinear(const qzCoreCameraFrame& from, const qzCoreCameraFrame& to, float t);
  static qzCoreCameraFrame interpolateEased(const qzCoreCameraFrame& from, const qzCoreCameraFrame& to, float t);

protected:
  void sendMoveInfo();
  void sendStopInfo();
  /// Whole milliseconds of this frame; the engine context measures them.
  virtual int getFrameTime(const qzGenericRenderingContext* context) const;

private:
  struct Couple {
    CameraDevice* device = nullptr;
    CameraMode* mode = nullptr;
    Translator translator;
  };

  void placeCamera(const qzCoreCameraFrame& frame);
  void stepMove(int frameTimeMs);

  Couple* mCurrent = nullptr;
  qzCameraNode* mCameraNode = nullptr;
  std::map<std::string, Couple> mCouples;
  std::vector<Listener*> mListeners;
  std::vector<qzCameraMovementListener*> mMovementListeners;
  std::string mCurrentName;
  qzCoreCameraFrame mStartFrame;
  qzCoreCameraFrame mTargetFrame;
  std::int32_t mElapsed = 0;
  std::int32_t mDuration = 0;
  bool mLinear = true;
  bool mMoving = false;
};

} // namespace qz
