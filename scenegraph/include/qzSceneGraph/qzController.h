#pragma once

#include <qzSceneGraph/qzObject.h>

#include <cstdint>

namespace qz {

/// A scene object attached to another (a spatial, a light node, a material
/// or texture state) that changes it as a function of time. The base maps
/// the application time to a control time (frequency, phase, minimum and
/// maximum, repeat type) and refuses to apply the same time twice.
///
/// The controlled object is not counted (a controller lives inside its
/// object's controller list; counting back would make a cycle). A controller
/// carries no controllers and no name. Used by the thread that owns the
/// scene.
///
/// Record after qzObject's part: repeat type (int32), minimum, maximum,
/// phase and frequency (doubles), active (1 byte), the controlled object's
/// key: 45 bytes.
class QZSCENEGRAPH_EXPORT qzController : public qzObjectWithoutControllers<qzObject> {
public:
  enum RepeatType : std::int32_t { RT_CLAMP = 0, RT_WRAP = 1, RT_CYCLE = 2 };
  static const char* const ms_aacRepeatType[3];

  static const qzRtti TYPE;

  ~qzController() override;
  const qzRtti& GetType() const override;

  /// applicationTime x frequency + phase, then clamped to [min, max]
  /// (RT_CLAMP), wrapped into it (RT_WRAP) or run back and forth (RT_CYCLE).
  /// An empty or negative range gives the minimum for the last two.
  double GetControlTime(double applicationTime) const;
  /// Whether the controller applies at this time: false when inactive or
  /// when the time was the last one applied, except minus the largest
  /// double, which always applies. Derived classes call it first.
  virtual bool Update(double applicationTime);
  /// Binds the controller to the object it drives; null unbinds.
  virtual void SetObject(qzObject* object) { mObject = object; }
  qzObject* GetObject() const { return mObject; }

  void Load(qzBaseStream& stream, qzLink* link) override;
  void Link(qzBaseStream& stream, qzLink* link) override;
  bool PostLink() override { return true; }
  bool Register(qzBaseStream& stream) const override;
  void Save(qzBaseStream& stream) const override;
  int GetDiskUsed(const qzBaseStream& stream) const override;
  /// The target must be a controller (a null one fails: the base is
  /// abstract): the object part, repeat type, times, active flag and last
  /// applied time are copied, not the controlled object.
  bool Clone(qzRttiInterface*& target) const override;
  /// Same repeat type, minimum and maximum within 1e-6, equal phase,
  /// frequency and active flag.
  bool Equals(const qzRttiInterface* other) const override;

  /// Abstract: returns null.
  static qzRttiInterface* Factory(qzBaseStream& stream);
  static void RegisterFactory();
  static void UnRegisterFactory();

  RepeatType mRepeatType = RT_CLAMP;
  double mMinTime = 0.0;
  /// The controller's length in seconds; animations read it.
  double mMaxTime = 0.0;
  double mPhase = 0.0;
  double mFrequency = 1.0;
  bool mActive = true;

protected:
  qzController();

  double mLastApplicationTime;

private:
  qzObject* mObject = nullptr;
};

} // namespace qz
