#pragma once

#include <qzGlView/qzGlViewExport.h>

#include <qzSceneGraph/qzGenericControllerInterface.h>

#include <Wm4/Vector3.h>

#include <QObject>

#include <cstdint>
#include <memory>

class QPaintDevice;

namespace qz {

class qzSpatial;

/// Moves one scene object with the keyboard and the mouse along the world
/// axes: an event filter (installed by the owner on the view) records the
/// input and the engine's frame step applies it. Neither the paint device nor
/// the spatial is owned. GUI thread.
class QZGLVIEW_EXPORT qzSpatialController : public QObject, public qzGenericControllerInterface {
  Q_OBJECT
public:
  /// Speeds 0, no paint device.
  explicit qzSpatialController(QObject* parent = nullptr);
  /// Speeds in units (radians) per second; the view's size scales mouse steps.
  qzSpatialController(const QPaintDevice* device, float translationSpeed, float rotationSpeed,
                      QObject* parent = nullptr);
  ~qzSpatialController() override;

  void setControlledSpatial(qzSpatial* spatial);

  /// Records input; never consumes an event.
  bool eventFilter(QObject* watched, QEvent* event) override;
  void updateController(qzGenericRenderingContext* context) override;
  void clearController() override;

protected:
  void updateControlled(int dtMs, float factor, Wm4::Vector3<float>& motion);
  void forward(float amount, Wm4::Vector3<float>& motion);
  void strafe(float amount, Wm4::Vector3<float>& motion);
  /// Turns about the axis taken in the object's own frame.
  void rotate(float angle, const Wm4::Vector3<float>& axis);
  void mouseRotate(int pixels, int dtMs, float factor, const Wm4::Vector3<float>& axis);
  /// Pixels in eighths of the view's larger side; 0 without a sized view.
  float getMouseStep(int pixels) const;
  /// Steady milliseconds: the clock seam tests drive.
  virtual std::int64_t getTickMs() const;

private:
  struct Data;
  std::unique_ptr<Data> mData;
};

} // namespace qz
