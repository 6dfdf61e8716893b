/*
 * Adds a raster name and a size in em to the shared annotation fields, and carries them through
 * streams and variants. The base part goes first in each format. Binary streams can hold rasters
 * from version 6.15 on.
 */
#include <qzSceneGraph/qzAnnotationRaster.h>

#include <qzSceneGraph/qzBaseStream.h>

#include "qzAnnotationKeywords.h"

#include <climits>

namespace qz {

using namespace annotation_detail;

namespace {
bool holdsRasters(const qzBaseStream& stream) { return stream.GetVersion() >= qzStreamVersion(6, 15); }
} // namespace

qzAnnotationRaster::qzAnnotationRaster() : qzAnnotationInterface(TYPE_RASTER) {}

qzAnnotationRaster::qzAnnotationRaster(const qzAnnotationRaster& other)
    : qzAnnotationInterface(other), mRasterName(other.mRasterName), mSizeEm(other.mSizeEm) {}

qzAnnotationRaster& qzAnnotationRaster::operator=(const qzAnnotationRaster& other) {
  if (this == &other) return *this;
  // The own fields first: the base part may release the source when it is
  // one of our children.
  mRasterName = other.mRasterName;
  mSizeEm = other.mSizeEm;
  qzAnnotationInterface::operator=(other);
  return *this;
}

qzAnnotationRaster::~qzAnnotationRaster() = default;

void qzAnnotationRaster::save(qzBaseStream& stream) const {
  // There is no older form to fall back on, so the stream is put into error instead of being left
  // without the raster unnoticed.
  if (!holdsRasters(stream)) {
    stream.setStreamError();
    return;
  }
  qzAnnotationInterface::save(stream);
  stream.Write(mRasterName);
  stream.Write(mSizeEm);
}

void qzAnnotationRaster::load(qzBaseStream& stream) {
  if (!holdsRasters(stream)) {
    stream.setStreamError();
    return;
  }
  qzAnnotationInterface::load(stream);
  stream.Read(mRasterName);
  stream.Read(mSizeEm);
}

// Adds a 4-byte length, the name and two 4-byte floats, so the name "0" adds 13 bytes. The sum is
// made in 64 bits so that a total past INT_MAX can be reported as -1, as a failure of the base is.
int qzAnnotationRaster::getDiskUsed(const qzBaseStream& stream) const {
  if (!holdsRasters(stream)) return 0;
  const int base = qzAnnotationInterface::getDiskUsed(stream);
  if (base < 0) return -1;
  const std::int64_t size = std::int64_t(base) + 4 + std::int64_t(mRasterName.size()) + 8;
  return size > INT_MAX ? -1 : int(size);
}

bool qzAnnotationRaster::saveToVariant(tMap& out) const {
  if (!qzAnnotationInterface::saveToVariant(out)) return false;
  out["sizeem"] = Vector2fToJson(mSizeEm);
  out["rastername"] = mRasterName;
  return true;
}

bool qzAnnotationRaster::loadFromVariant(const tMap& in, const qzStreamVersion& version, tErrors& errors) {
  if (!qzAnnotationInterface::loadFromVariant(in, version, errors)) return false;
  // The size is optional, and mSizeEm keeps its value without it. When present it must be a list
  // of two; otherwise the load fails with the base fields already replaced.
  if (const qzVariant* size = findValue(in, "sizeem")) {
    if (size->getType() != qzVariant::LIST) {
      errors.emplace_back("invalid 'sizeem' field");
      return false;
    }
    if (size->getList().size() != 2) {
      errors.emplace_back("invalid 'sizeem' length");
      return false;
    }
    mSizeEm = Wm4::Vector2<float>(float(size->getList()[0].toReal()), float(size->getList()[1].toReal()));
  }
  mRasterName = stringValue(in, "rastername");
  return true;
}

} // namespace qz
