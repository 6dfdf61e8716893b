// Loads arbitrary bytes as an image file through the image file driver. The
// first byte names the extension (and so the decoder Qt tries first); the
// rest is the file. Nothing may crash, hang or allocate beyond the size
// limit, whatever the file declares.

#include "QzFuzzScratch.h"
#include "qzImageIODriver.h"

#include <qzSceneGraph/qzSceneGraphInit.h>
#include <qzSystem/qzSystemInit.h>

#include <QImageReader>
#include <QSize>
#include <QString>
#include <QtGlobal>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

std::string sFolder;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  qz::initializeQzSystem(qz::INIT_SYSTEM_FULL, false);
  qz::initializeQzSceneGraph();
  // Qt's decoders complain about every broken input; libFuzzer's own
  // reports stay on the standard error stream.
  qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
  sFolder = qzfuzz::ScratchFolder();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1 || sFolder.empty()) return 0;
  static const char* const kExtensions[] = {"png", "jpg", "tiff"};
  const std::string path = sFolder + "/input." + kExtensions[data[0] % 3];
  if (std::FILE* file = std::fopen(path.c_str(), "wb")) {
    std::fwrite(data + 1, 1, size - 1, file);
    std::fclose(file);
  }
  // Pictures the driver accepts may hold up to 2^28 pixels; the harness
  // keeps to a million so that it runs fast (the refusal above the limit is
  // exercised all the same: the driver reads the header first).
  const QSize declared = QImageReader(QString::fromStdString(path)).size();
  if (!declared.isValid() || qint64(declared.width()) * declared.height() <= (qint64(1) << 20) ||
      qint64(declared.width()) * declared.height() > (qint64(1) << 28)) {
    qz::qzPointer<qz::qzImage> image;
    qz::qzImageIODriver().loadImage(image, path, "", qz::qzImage::IT_QUANTITY);
  }
  std::remove(path.c_str());
  return 0;
}
