#pragma once

#include <qzImgDrivers/qzImgDriversExport.h>

#include <qzSceneGraph/qzImageInterface.h>

class QImage;

namespace qz {

class qzImage;

/// The image handle that engines give the views: a wrapper of a constant Qt
/// image that it does not own (the image must outlive the wrapper). The
/// views read the wrapped image through this layout (the interface, then
/// one pointer), so it must stay as it is. Any thread, one at a time.
class QZIMGDRIVERS_EXPORT qzQTImage : public qzImageInterface {
public:
  explicit qzQTImage(const QImage* image);
  ~qzQTImage() override;

  const QImage* getImage() const { return mImage; }

  /// A Qt copy of an RGB888 (as Qt's 24-bit RGB) or RGBA8888 (as Qt's
  /// 32-bit ARGB) image, rows in the same order. Other formats print "not
  /// supported", an image without all its pixels says so, both on the
  /// standard error stream, and give a null Qt image and false.
  static bool ConvertQzImageToQImage(const qzImage& image, QImage& out);

private:
  const QImage* mImage;
};

} // namespace qz
