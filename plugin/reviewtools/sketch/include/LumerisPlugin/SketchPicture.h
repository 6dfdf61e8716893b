#pragma once

#include <LumerisPlugin/LumerisPluginExport.h>

#include <QByteArray>
#include <QSize>

class QIODevice;

namespace kv::drawing::controller {
class DrawingController;
class ExternalResourcesInterface;
}

namespace kv::client {

/// A picture the user puts into a sketch. Reading takes the picture's size
/// from its header first and refuses one above 9 binary megapixels before
/// anything is decoded; what passes is decoded and kept as PNG bytes under
/// its sketch resource id. Value type; GUI thread (the PNG is encoded from a
/// pixmap's image).
class LUMERISPLUGIN_EXPORT SketchPicture {
public:
  enum class Status { Unreadable, TooBig, Ready };

  /// Reads the picture from an open device.
  static SketchPicture Read(QIODevice* device);

  Status status() const { return mStatus; }
  /// The size from the header; invalid when unreadable.
  QSize size() const { return mSize; }
  const QByteArray& png() const { return mPng; }
  const QByteArray& resourceId() const { return mResourceId; }

  /// The picture's scale in a view of `view` pixels whose sketch is drawn at
  /// `rootScale`: 1 when it fits in the view less 64 pixels each way (in
  /// sketch units), else the factor that makes it fit.
  qreal scaleFor(const QSize& view, double rootScale) const;
  /// Stores the PNG in `resources` and creates the picture, centred, on the
  /// controller as one undo step; false (nothing created) when the picture
  /// is not ready, the store refuses it or the controller does not create.
  bool insertInto(kv::drawing::controller::DrawingController& controller,
                  kv::drawing::controller::ExternalResourcesInterface& resources, const QSize& view) const;

private:
  Status mStatus = Status::Unreadable;
  QSize mSize;
  QByteArray mPng;
  QByteArray mResourceId;
};

} // namespace kv::client
