/*
 * Draws the line objects of a scene tree as an SVG page whose size, title and description come
 * from the root's vectorial metadata. saveMeshes first walks the tree to count segments for the
 * progress, then writes the document head, walks again with SvgGroups to write the lines, and
 * closes the document. Each line's markup is gathered in memory and sent in one piece, so a line
 * with nothing on the page leaves no trace. Loading just returns false.
 */
#include <qzMeshDrivers/SvgDriver.h>

#include "LineDrawing.h"

#include <qzSystem/qzDataStream.h>
#include <qzSystem/qzProgressNotifierGroupCloser.h>

#include <algorithm>

namespace qz {

namespace {

// Makes text fit for XML element content. Working character by character keeps the ampersands it
// inserts from being escaped again: "A<B & C" becomes "A&lt;B &amp; C".
std::string escaped(const std::string& text) {
  std::string out;
  for (const char c : text) {
    switch (c) {
    case '&': out += "&amp;"; break;
    case '<': out += "&lt;"; break;
    case '>': out += "&gt;"; break;
    case '"': out += "&quot;"; break;
    case '\'': out += "&apos;"; break;
    // Other control characters are not XML, not even as references: a
    // title holding one would make the whole drawing unreadable.
    case '\t': case '\n': case '\r': out += c; break;
    default:
      // The cast matters for UTF-8: where char is signed, bytes from 0x80 up would be negative,
      // fail the test and be dropped.
      if (static_cast<unsigned char>(c) >= 0x20) out += c;
    }
  }
  return out;
}

// Rounds down, so 0.5 gives 127. The clamp must come first, as converting a negative float to
// unsigned is undefined.
unsigned channel(float value) { return unsigned(std::clamp(value, 0.0f, 1.0f) * 255.0f); }

/// The writing pass: one group per line that has a segment on the page.
struct SvgGroups {
  bool operator()(qzSpatial& spatial) {
    if (!spatial.IsDerived(qzLine::TYPE)) return true;
    const auto& line = static_cast<const qzLine&>(spatial);
    const meshexport::GeometryData data(line);
    if (!data.present()) return true;
    meshexport::CText group;
    const Wm4::ColorRGBA& color = line.getColor();
    // The tag is left open after the stroke width; the first segment adds the closing quote and
    // bracket.
    group << "<g fill=\"none\" stroke-linecap=\"round\" stroke-linejoin=\"round\" stroke=\"rgb(" << channel(color[0])
          << "," << channel(color[1]) << "," << channel(color[2]) << ")\" stroke-width=\""
          << line.getWidth() / divisor;
    // Needed beside previous, whose starting value 0 is also a real vertex index.
    bool first = true;
    std::uint32_t previous = 0;
    meshexport::forEachPageSegment(line, data, page,
                                   [&](std::uint32_t i, std::uint32_t j, float ui, float vi, float uj, float vj) {
                                     // A segment that starts at the vertex where the last one
                                     // ended extends the path; any other starts a new one.
                                     // Segments 0-1, 1-2, 5-6 give one path through 0, 1 and 2 and
                                     // a second from 5 to 6. Vertices are compared by index, so
                                     // equal positions under different indices do not join.
                                     if (!first && i == previous) {
                                       group << "L" << uj << "," << vj << " ";
                                     } else {
                                       group << (first ? "\">" : "\"/>") << "\n  <path d=\"M" << ui << "," << vi
                                             << " L" << uj << "," << vj << " ";
                                     }
                                     first = false;
                                     previous = j;
                                   });
    if (first) return true;
    // Ends the last path and the group, both still open at this point.
    group << "\"/>\n</g>\n";
    const std::string text = group.str();
    stream.writeRawData(text.data(), text.size());
    // Counts all index pairs of the line, including segments that did not reach the page.
    if (notifier) notifier->incrementCurrentStepProgress(double(data.indexCount() / 2));
    return stream.isOk();
  }

  // saveMeshes fills these members by position, so their order must match its initialiser. The two
  // references must outlive the walk.
  qzDataStream& stream;
  const meshexport::PageMapping& page;
  float divisor;
  qzProgressNotifierInterface* notifier;
};

} // namespace

SvgDriver::SvgDriver() { mSaveExtensions.insert("svg"); }

SvgDriver::~SvgDriver() = default;

bool SvgDriver::loadMeshes(tObjects&, qzIoDevice&, qzProgressNotifierInterface*, const qzVariant::qzVariantMapImpl&,
                           qzCatalog<qzImage>&) const {
  return false;
}

bool SvgDriver::loadMeshes(tObjects&, const std::string&, qzProgressNotifierInterface*,
                           const qzVariant::qzVariantMapImpl&, qzCatalog<qzImage>&) const {
  return false;
}

bool SvgDriver::saveMeshes(const tObjects& objects, qzIoDevice& device, qzProgressNotifierInterface* notifier,
                           const qzVariant::qzVariantMapImpl&, bool) const {
  qzSpatial* root = meshexport::exportRoot(objects);
  const qzVectorialMetadata* metadata = root ? meshexport::vectorialMetadata(*root) : nullptr;
  // Without page metadata there is no page size, so the save is refused before anything is
  // written.
  if (metadata == nullptr) return false;
  root->UpdateGS_Flags();

  meshexport::SegmentCount count;
  // The result is not needed: a walk cut short only leaves a smaller total for the progress.
  if (!meshexport::cancelled(notifier)) meshexport::walkTree(*root, notifier, count);
  qzProgressNotifierGroupCloser closer;
  if (notifier) notifier->beginStepGroup(2, double(count.segments), &closer);

  const meshexport::PageMapping page(*metadata, float(metadata->mHeightMm));
  qzDataStream stream(&device, qzDataStream::LittleEndian);
  meshexport::CText head;
  // The viewBox repeats the size in millimetres, which makes one drawing unit one millimetre: a
  // 210 by 297 page gets "0 0 210 297".
  head << "<?xml version=\"1.0\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << metadata->mWidthMm
       << "mm\" height=\"" << metadata->mHeightMm << "mm\" viewBox=\"0 0 " << metadata->mWidthMm << " "
       << metadata->mHeightMm << "\" >\n";
  if (!metadata->mTitle.empty()) head << "<title>" << escaped(metadata->mTitle) << "</title>\n";
  if (!metadata->mDescription.empty()) head << "<desc>" << escaped(metadata->mDescription) << "</desc>\n";
  const std::string text = head.str();
  stream.writeRawData(text.data(), text.size());

  if (notifier && count.segments != 0) notifier->changeCurrentStep(double(count.segments), 1);
  SvgGroups groups{stream, page, metadata->mStrokeWidthDivisor, notifier};
  if (stream.isOk() && !meshexport::cancelled(notifier)) meshexport::walkTree(*root, notifier, groups);
  // Written whether or not the walk ran to its end, so a drawing cut short by cancelling still
  // closes its root element.
  stream.writeRawData("</svg>\n", 7);
  return stream.isOk() && device.good();
}

bool SvgDriver::saveMeshes(const tObjects& objects, const std::string& path, qzProgressNotifierInterface* notifier,
                           const qzVariant::qzVariantMapImpl& options, bool append) const {
  return meshexport::saveToPath(*this, objects, path, notifier, options, append);
}

} // namespace qz
