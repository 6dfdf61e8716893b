// Camera frames from outside bytes (stored views, animation documents): two
// frames read at the precision the first byte picks, then every way a frame
// travels. A short read leaves the value untouched; a frame written and read
// back at double precision is the same frame; the QVariant form (the
// registered stream operators) carries it the same way; the text form and
// the animation's interpolation between the two frames, at a time the input
// picks (through an easing curve that overshoots, too), end without fault.
#include <qzGlView/qzCameraFrame.h>

#include <QByteArray>
#include <QDataStream>
#include <QEasingCurve>
#include <QString>
#include <QVariant>
#include <QVariantAnimation>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

bool HasNaN(const qzCameraFrame& frame) {
  const Wm4::Vector3<float>& l = frame.mLocation;
  const Wm4::Quaternion<float>& q = frame.mRotation;
  for (float v : {l.X(), l.Y(), l.Z(), q.W(), q.X(), q.Y(), q.Z()})
    if (std::isnan(v)) return true;
  return false;
}

qzCameraFrame ReadBack(const qzCameraFrame& frame, QDataStream::FloatingPointPrecision precision) {
  QByteArray bytes;
  {
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setFloatingPointPrecision(precision);
    out << frame;
  }
  QDataStream in(bytes);
  in.setFloatingPointPrecision(precision);
  qzCameraFrame again;
  in >> again;
  if (in.status() != QDataStream::Ok) std::abort();
  return again;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool registered = (qzCameraFrame::Register(), true);
  (void)registered;
  if (size < 2) return 0;
  const auto precision = (data[0] & 1) ? QDataStream::SinglePrecision : QDataStream::DoublePrecision;
  const QByteArray bytes =
      QByteArray::fromRawData(reinterpret_cast<const char*>(data) + 2, static_cast<int>(size - 2));
  QDataStream in(bytes);
  in.setFloatingPointPrecision(precision);
  const qzCameraFrame original;
  qzCameraFrame first = original, second = original;
  in >> first;
  if (in.status() != QDataStream::Ok && first != original) std::abort();
  in >> second;
  if (in.status() != QDataStream::Ok && second != original) std::abort();

  // Floats read at either precision are floats: double precision keeps them.
  if (!HasNaN(first) && ReadBack(first, QDataStream::DoublePrecision) != first) std::abort();
  (void)ReadBack(first, QDataStream::SinglePrecision);

  QByteArray stored;
  {
    QDataStream out(&stored, QIODevice::WriteOnly);
    out << QVariant::fromValue(first);
  }
  QDataStream variantIn(stored);
  QVariant variant;
  variantIn >> variant;
  if (variantIn.status() != QDataStream::Ok || variant.userType() != qzCameraFrame::metaTypeId()) std::abort();
  if (!HasNaN(first) && variant.value<qzCameraFrame>() != first) std::abort();

  (void)first.toString();
  (void)second.toString();

  QVariantAnimation animation;
  animation.setDuration(1000);
  animation.setStartValue(QVariant::fromValue(first));
  animation.setEndValue(QVariant::fromValue(second));
  animation.setKeyValueAt(0.5, QVariant::fromValue(qzCameraFrame()));
  animation.setEasingCurve((data[1] & 0x80) ? QEasingCurve::InOutBack : QEasingCurve::Linear);
  animation.setCurrentTime((data[1] & 0x7F) * 1000 / 0x7F);
  const QVariant between = animation.currentValue();
  if (between.isValid() && between.userType() != qzCameraFrame::metaTypeId()) std::abort();
  return 0;
}
