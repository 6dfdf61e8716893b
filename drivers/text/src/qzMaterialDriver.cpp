/*
 * Claims the xml extension for reading and hands an opened file to the SAX handler, whose result
 * it returns unchanged; nothing is kept between calls.
 */
#include "qzMaterialDriver.h"

#include "qzMaterialXmlReaderHandler.h"

#include <QFile>
#include <QFileInfo>
#include <QString>

#include <cassert>
#include <iostream>

namespace qz {

qzMaterialDriver::qzMaterialDriver() = default;
qzMaterialDriver::~qzMaterialDriver() = default;

qzMaterialDriver::HandleRequestResult
qzMaterialDriver::canLoad(const std::string& extension, const qzVariant::qzVariantMapImpl&) const {
  // The match is exact, so "XML" is refused unless the caller lower-cases it first.
  return extension == "xml" ? PREFERRED_HANDLER : CANNOT_HANDLE;
}

qzMaterialDriver::HandleRequestResult
qzMaterialDriver::canSave(const std::string&, const qzVariant::qzVariantMapImpl&) const {
  return CANNOT_HANDLE;
}

bool qzMaterialDriver::parseMaterialInfo(qzMaterialInfo* info, const std::string& path) const {
  assert(info && "a material library is parsed into an info");
  // assert vanishes under NDEBUG; this check still turns a null info into a plain failure.
  if (!info) return false;
  QFile file(QString::fromUtf8(path.data(), int(path.size())));
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
    // The absolute form shows which folder a relative path was resolved against.
    std::cout << "Could not find file : " << QFileInfo(file).absoluteFilePath().toUtf8().constData()
              << "\n"
              << "QuorzelMaterials XML parser Cannot read file " << path << "\n"
              << std::flush;
    return false;
  }
  return qzMaterialXmlReaderHandler::parse(*info, file);
}

} // namespace qz
