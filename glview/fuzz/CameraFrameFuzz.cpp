#include <qzGlView/qzCameraFrame.h>

#include <QByteArray>
#include <QDataStream>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<int>(size));
  for (auto precision : {QDataStream::DoublePrecision, QDataStream::SinglePrecision}) {
    const qzCameraFrame original;
    qzCameraFrame frame = original;
    QDataStream in(bytes);
    in.setFloatingPointPrecision(precision);
    in >> frame;
    // Anything short of a whole frame must leave the value untouched.
    if (in.status() != QDataStream::Ok && frame != original) std::abort();
  }
  return 0;
}
