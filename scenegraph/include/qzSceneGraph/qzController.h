#pragma once

#include <qzSceneGraph/qzObject.h>

namespace qz {

/// The animation controller attached to scene objects. Only what the object
/// model calls is here so far: Update and the controlled object.
///
/// The controlled object is not counted (a controller lives inside its
/// object's controller list; counting back would make a cycle). Used by the
/// thread that owns the scene.
class QZSCENEGRAPH_EXPORT qzController : public qzObject {
public:
  static const qzRtti TYPE;

  ~qzController() override;
  const qzRtti& GetType() const override;

  /// True when the controller changed its object at this time.
  virtual bool Update(double time);
  /// Binds the controller to the object it drives; null unbinds.
  virtual void SetObject(qzObject* object) { mObject = object; }
  qzObject* GetObject() const { return mObject; }

  /// Abstract: returns null.
  static qzRttiInterface* Factory(qzBaseStream& stream);
  static void RegisterFactory();
  static void UnRegisterFactory();

protected:
  qzController() = default;

private:
  qzObject* mObject = nullptr;
};

} // namespace qz
