/*
 * Stores visibler id tables and their boxes in one compressed stream and reads them back. The
 * order is fixed: version, visibler count, offsets, packed id count, packed ids, then one 60-byte
 * box per visibler. The reader takes the sections in exactly the order the writer emits them, so a
 * change to one side needs the same change in the other and a new version number. Either output of
 * a load may be null, and its section is then skipped.
 */
#include <LiveGenCore/ofVisiblerFileStreaming.h>

#include <LiveGenCore/ofVisiblerIdTranslator.h>

#include "ofCompressedFile.h"
#include "ofVisiblerBoxBytes.h"

#include <istream>
#include <ostream>

namespace ofVisibler {

using bytes::kBoxBytes;
using bytes::packBox;
using bytes::unpackBox;

// On false the outputs may still hold data, because a failing finish or validity check does not
// clear them again.
bool FileStreaming::LoadVisiblers(std::istream& input, of::ofBuildProperties::CompressionMethod method,
                                  ofVisiblerIdTranslator* translator, std::vector<Wm4::Box3<float>>* boxes) {
  if (translator) translator->clear();
  if (boxes) boxes->clear();
  of::detail::CompressedReader reader(input, method);
  if (!reader.started()) return false;
  std::uint32_t version = 0;
  if (!reader.readU32(version) || version != sVisiblersFileVersion) return false;

  // The counts are the file's words: the arrays grow in bounded steps with
  // what the stream delivers, never to a size read from it in one go.
  std::uint32_t count = 0;
  reader.readU32(count);
  // Both branches have to consume the same 4 * count bytes, or the packed id count would be read
  // from the wrong place.
  if (translator) reader.readArray(translator->mVisiblerOffsets, count);
  else reader.skip(4 * std::uint64_t(count));
  std::uint32_t packed = 0;
  reader.readU32(packed);
  if (translator) reader.readArray(translator->mPackedGeomIds, packed);
  else reader.skip(4 * std::uint64_t(packed));

  if (boxes) {
    char record[kBoxBytes];
    // The reservation stops at 65536 boxes however large the count is; beyond that the vector
    // grows only as records really arrive.
    boxes->reserve(std::min<std::size_t>(count, 1u << 16));
    for (std::uint32_t i = 0; i < count && reader.read(record, kBoxBytes); ++i) {
      Wm4::Box3<float> box;
      unpackBox(record, box);
      boxes->push_back(box);
    }
  } else {
    // The count is widened before the product: 100 million boxes are 6,000,000,000 bytes, more
    // than 32 bits hold.
    reader.skip(kBoxBytes * std::uint64_t(count));
  }

  if (!reader.finish("Fail to finalize visiblers decompressor")) return false;
  // A record reaching past the packed ids would send getGeomIdOfVisibler
  // out of the array.
  return !translator || translator->isValid();
}

bool FileStreaming::LoadVisiblersUtf8(const std::string& pathUtf8, of::ofBuildProperties::CompressionMethod method,
                                      ofVisiblerIdTranslator* translator, std::vector<Wm4::Box3<float>>* boxes) {
  // Cleared here as well, so that a path that cannot be opened does not leave the previous content
  // in place.
  if (translator) translator->clear();
  if (boxes) boxes->clear();
  std::ifstream file(pathUtf8, std::ios::binary | std::ios::in);
  if (!file.is_open()) return false;
  return LoadVisiblers(file, method, translator, boxes);
}

bool FileStreaming::SaveVisiblersUtf8(const std::string& pathUtf8, of::ofBuildProperties::CompressionMethod method,
                                      const ofVisiblerIdTranslator& translator,
                                      const std::vector<Wm4::Box3<float>>& boxes) {
  const std::uint32_t count = translator.getVisiblerQuantity();
  // Checked before the writer exists. Surplus boxes are allowed and not written, since the loop
  // below stops at count.
  if (boxes.size() < count) {
    of::detail::critical("Fewer visibler boxes than visiblers");
    return false;
  }
  of::detail::CompressedWriter writer(pathUtf8, method, "Fail to open ");
  if (!writer.started()) return false;
  writer.writeU32(sVisiblersFileVersion);
  writer.writeU32(count);
  writer.write(translator.mVisiblerOffsets.data(), 4 * std::uint64_t(count));
  writer.writeU32(std::uint32_t(translator.mPackedGeomIds.size()));
  writer.write(translator.mPackedGeomIds.data(), 4 * std::uint64_t(translator.mPackedGeomIds.size()));
  char record[kBoxBytes];
  for (std::uint32_t i = 0; i < count; ++i) {
    packBox(boxes[i], record);
    writer.write(record, kBoxBytes);
  }
  return writer.finish();
}

} // namespace ofVisibler
