// Feeds arbitrary bytes to the material-library reader as the contents of a
// file. It must never crash or hang, whatever the document holds.

#include "qzMaterialXmlReaderHandler.h"

#include <QBuffer>
#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <cstdio>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The reader reports parse errors on the standard output.
  std::freopen("/dev/null", "w", stdout);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), int(size));
  QBuffer device(&bytes);
  device.open(QIODevice::ReadOnly);
  qz::qzMaterialInfo info;
  qz::qzMaterialXmlReaderHandler::parse(info, device);
  return 0;
}
