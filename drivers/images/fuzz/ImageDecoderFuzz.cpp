// Decodes arbitrary bytes held by an image as IT_PNG or IT_JPG, as images
// read from scene files hold them. Byte 0 chooses the format, bytes 1 to 4
// the image's width and height (15 bits each: the image's own pixel count
// must fit its 32-bit quantity); the rest is the encoded data.

#include "qzImgCompressorDriver.h"

#include <qzSceneGraph/qzSceneGraphInit.h>
#include <qzSystem/qzSystemInit.h>

#include <QtGlobal>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  qz::initializeQzSystem(qz::INIT_SYSTEM_FULL, false);
  qz::initializeQzSceneGraph();
  // Qt's decoders complain about every broken input; libFuzzer's own
  // reports stay on the standard error stream.
  qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 6) return 0;
  const auto format = data[0] % 2 ? qz::qzImage::IT_PNG : qz::qzImage::IT_JPG;
  const int width = data[1] | (data[2] & 0x7f) << 8;
  const int height = data[3] | (data[4] & 0x7f) << 8;
  auto* bytes = new unsigned char[size - 5];
  std::memcpy(bytes, data + 5, size - 5);
  qz::qzPointer<qz::qzImage> image = new qz::qzImage(format, width, height, bytes, "fuzz");
  image->SetQuantity(int(size - 5));
  qz::qzImgCompressorDriver().decompressImage(*image);
  return 0;
}
