#pragma once

#include <qzGlView/qzGlViewExport.h>

#include <qzSceneGraph/qzCoreCameraFrame.h>

#include <QMetaType>

class QDataStream;
class QString;
class QVariant;

namespace qz {
class qzCamera;
}

/// The camera pose that the user-interface libraries pass around and store,
/// made fit to travel in a QVariant: a registered meta-type, a QDataStream
/// form, an animation interpolator, equality and a text form. A plain value;
/// any thread, but Register() runs once on the GUI thread before use.
class QZGLVIEW_EXPORT qzCameraFrame : public qz::qzCoreCameraFrame {
public:
  /// The origin with the identity orientation.
  qzCameraFrame() = default;
  explicit qzCameraFrame(const qz::qzCamera& camera) : qz::qzCoreCameraFrame(camera) {}
  qzCameraFrame(const qzCameraFrame&) = default;
  qzCameraFrame& operator=(const qzCameraFrame&) = default;
  ~qzCameraFrame() override;

  /// Locations compare as floats (-0 == 0, NaN unequal); orientations must
  /// be identical bit for bit.
  bool operator==(const qzCameraFrame& other) const;
  bool operator!=(const qzCameraFrame& other) const { return !(*this == other); }

  /// "Position [x, y, z] - Orientation [x, y, z, w]".
  QString toString() const;

  /// Registers the meta-type "qzCameraFrame", its stream operators and its
  /// animation interpolator. Idempotent.
  static void Register();
  /// The meta-type id (registering first when needed).
  static int metaTypeId();

private:
  static QVariant FrameInterpolator(const qzCameraFrame& start, const qzCameraFrame& end, qreal progress);
};

Q_DECLARE_METATYPE(qzCameraFrame)

/// Seven floats at the stream's floating-point precision: location x, y, z,
/// then orientation x, y, z, w.
QZGLVIEW_EXPORT QDataStream& operator<<(QDataStream& stream, const qzCameraFrame& frame);
/// A short or failed read leaves the frame as it was (the stream's status
/// says why).
QZGLVIEW_EXPORT QDataStream& operator>>(QDataStream& stream, qzCameraFrame& frame);
