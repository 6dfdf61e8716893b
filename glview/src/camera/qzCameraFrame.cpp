/*
 * Makes a camera frame, a position plus an orientation quaternion, usable as a Qt value that can
 * be compared, printed, streamed and animated inside a QVariant. Register() has to run before
 * QVariantAnimation can blend frames or a QVariant holding one can be streamed. Blending is handed
 * to the camera controller, and the two stream operators must keep the same order of values.
 */
#include <qzGlView/qzCameraFrame.h>
#include <qzGlView/qzGenericCameraController.h>

#include <QDataStream>
#include <QString>
#include <QVariant>
#include <QVariantAnimation>

#include <cstring>

namespace {

/// Asked of Qt once, while still 0.
int gMetaTypeId = 0;

} // namespace

qzCameraFrame::~qzCameraFrame() = default;

// Positions compare by value, so 0 equals -0 and NaN equals nothing. Rotations compare bit by bit,
// so 0 and -0 differ, as do q and -q, although both turn the camera alike.
bool qzCameraFrame::operator==(const qzCameraFrame& other) const {
  for (int i = 0; i < 3; ++i)
    if (!(mLocation[i] == other.mLocation[i])) return false;
  for (int i = 0; i < 4; ++i) {
    const float a = mRotation[i], b = other.mRotation[i];
    if (std::memcmp(&a, &b, sizeof a) != 0) return false;
  }
  return true;
}

QString qzCameraFrame::toString() const {
  QString text = QStringLiteral("Position [%1, %2, %3] - Orientation [%4, %5, %6, %7]");
  const float values[] = {mLocation.X(), mLocation.Y(), mLocation.Z(),
                          mRotation.X(), mRotation.Y(), mRotation.Z(), mRotation.W()};
  for (float value : values) text = text.arg(static_cast<double>(value), 0, 'g', -1, QLatin1Char(' '));
  return text;
}

int qzCameraFrame::metaTypeId() {
  if (gMetaTypeId == 0) gMetaTypeId = qRegisterMetaType<qzCameraFrame>("qzCameraFrame");
  return gMetaTypeId;
}

void qzCameraFrame::Register() {
  metaTypeId();
  qRegisterAnimationInterpolator<qzCameraFrame>(&qzCameraFrame::FrameInterpolator);
  qRegisterMetaTypeStreamOperators<qzCameraFrame>("qzCameraFrame");
}

QVariant qzCameraFrame::FrameInterpolator(const qzCameraFrame& start, const qzCameraFrame& end, qreal progress) {
  const qz::qzCoreCameraFrame core =
      qz::qzGenericCameraController::interpolateLinear(start, end, static_cast<float>(progress));
  qzCameraFrame frame;
  static_cast<qz::qzCoreCameraFrame&>(frame) = core;
  // The QVariant copies the frame, so passing the address of a local is fine.
  return QVariant(metaTypeId(), &frame);
}

QDataStream& operator<<(QDataStream& stream, const qzCameraFrame& frame) {
  stream << frame.mLocation.X() << frame.mLocation.Y() << frame.mLocation.Z() << frame.mRotation.X()
         << frame.mRotation.Y() << frame.mRotation.Z() << frame.mRotation.W();
  return stream;
}

QDataStream& operator>>(QDataStream& stream, qzCameraFrame& frame) {
  float lx = 0, ly = 0, lz = 0, qx = 0, qy = 0, qz = 0, qw = 0;
  stream >> lx >> ly >> lz >> qx >> qy >> qz >> qw;
  // Qt zeroes what a short read did not reach: keep the frame unless all
  // seven values arrived.
  if (stream.status() != QDataStream::Ok) return stream;
  frame.mLocation = Wm4::Vector3<float>(lx, ly, lz);
  // The constructor takes w first, while the stream carries it last.
  frame.mRotation = Wm4::Quaternion<float>(qw, qx, qy, qz);
  return stream;
}
