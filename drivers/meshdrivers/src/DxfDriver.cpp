/*
 * Writes the line geometries of a scene tree as DXF text, one LINE entity per segment; both load
 * forms just answer false. A save walks the tree twice from the same root: the first walk counts
 * segments to give the progress its total, the second maps them onto the page and writes them. The
 * page mapping comes from the vectorial metadata attached to that root, without which nothing is
 * written.
 */
#include <qzMeshDrivers/DxfDriver.h>

#include "LineDrawing.h"

#include <qzSystem/qzDataStream.h>
#include <qzSystem/qzProgressNotifierGroupCloser.h>

namespace qz {

namespace {

/// The writing pass: the LINE entities of each line in one write.
struct DxfLines {
  bool operator()(qzSpatial& spatial) {
    // True lets the walk go on past other spatials; false would end it for the whole tree.
    if (!spatial.IsDerived(qzLine::TYPE)) return true;
    const auto& line = static_cast<const qzLine&>(spatial);
    const meshexport::GeometryData data(line);
    if (!data.present()) return true;
    meshexport::CText entities;
    meshexport::forEachPageSegment(line, data, page,
                                   [&](std::uint32_t, std::uint32_t, float ui, float vi, float uj, float vj) {
                                     // Codes 10, 20, 30 carry the start point and 11, 21, 31 the
                                     // end, with z fixed at 0.0: a segment from (1.5, 2) to (3, 4)
                                     // puts 1.5 under 10, 2 under 20, 3 under 11 and 4 under 21.
                                     entities << "0\nLINE\n8\n0\n10\n" << ui << "\n20\n" << vi << "\n30\n0.0\n11\n"
                                              << uj << "\n21\n" << vj << "\n31\n0.0\n";
                                   });
    const std::string text = entities.str();
    if (!text.empty()) stream.writeRawData(text.data(), text.size());
    // Pairs that did not reach the page count too, as in the counting walk: 7 indices advance by
    // 3.
    if (notifier) notifier->incrementCurrentStepProgress(double(data.indexCount() / 2));
    return stream.isOk();
  }

  qzDataStream& stream;
  const meshexport::PageMapping& page;
  qzProgressNotifierInterface* notifier;
};

} // namespace

DxfDriver::DxfDriver() { mSaveExtensions.insert("dxf"); }

DxfDriver::~DxfDriver() = default;

bool DxfDriver::loadMeshes(tObjects&, qzIoDevice&, qzProgressNotifierInterface*, const qzVariant::qzVariantMapImpl&,
                           qzCatalog<qzImage>&) const {
  return false;
}

bool DxfDriver::loadMeshes(tObjects&, const std::string&, qzProgressNotifierInterface*,
                           const qzVariant::qzVariantMapImpl&, qzCatalog<qzImage>&) const {
  return false;
}

bool DxfDriver::saveMeshes(const tObjects& objects, qzIoDevice& device, qzProgressNotifierInterface* notifier,
                           const qzVariant::qzVariantMapImpl&, bool) const {
  qzSpatial* root = meshexport::exportRoot(objects);
  if (root == nullptr) return false;
  root->UpdateGS_Flags();
  const qzVectorialMetadata* metadata = meshexport::vectorialMetadata(*root);
  if (metadata == nullptr) return false;

  meshexport::SegmentCount count;
  if (!meshexport::cancelled(notifier)) meshexport::walkTree(*root, notifier, count);
  qzProgressNotifierGroupCloser closer;
  if (notifier) notifier->beginStepGroup(2, double(count.segments), &closer);

  qzDataStream stream(&device, qzDataStream::LittleEndian);
  static const char kHeader[] = "0\nSECTION\n2\nENTITIES\n";
  static const char kFooter[] = "0\nENDSEC\n0\nEOF\n";
  // The array's terminating null must stay out of the file, hence the size less one.
  stream.writeRawData(kHeader, sizeof kHeader - 1);
  const meshexport::PageMapping page(*metadata, 0.0f);
  DxfLines lines{stream, page, notifier};
  if (notifier) notifier->changeCurrentStep(double(count.segments), 1);
  if (stream.isOk() && !meshexport::cancelled(notifier)) meshexport::walkTree(*root, notifier, lines);
  // Written after a cancelled walk as well, so the entities already out still sit in a closed
  // section.
  stream.writeRawData(kFooter, sizeof kFooter - 1);
  return stream.isOk() && device.good();
}

bool DxfDriver::saveMeshes(const tObjects& objects, const std::string& path, qzProgressNotifierInterface* notifier,
                           const qzVariant::qzVariantMapImpl& options, bool append) const {
  // The file is emptied before the device form checks the objects, so a refused save leaves it
  // empty.
  return meshexport::saveToPath(*this, objects, path, notifier, options, append);
}

} // namespace qz
