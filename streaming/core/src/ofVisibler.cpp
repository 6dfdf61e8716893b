/*
 * Stores and loads visiblers: oriented boxes, each tied to a list of geometry ids. The translator
 * keeps those lists in one packed array with an offset per visibler, and FileStreaming writes and
 * reads them with the boxes as a compressed file. VoxelGroup is a compact form for many boxes that
 * share axes and extents; loadFromPg reads such groups from the database and expands them into
 * boxes per source model. Files and byte arrays use the host's byte order, as values are copied
 * without conversion.
 */
#include <LiveGenCore/ofVisibler.h>

#include "ofCompressedFile.h"

#include <qzPgDatabase/qzPostgreSynchronousBinaryQuery.h>

#include <istream>
#include <ostream>

namespace ofVisibler {

namespace {

constexpr std::size_t kBoxBytes = 60;
// One version byte, a four-byte count, 36 bytes of axes and 12 of extents; the centres follow.
constexpr std::size_t kVoxelHeader = 53;

// Centre, the three axes, the three extents: fifteen floats.
void packBox(const Wm4::Box3<float>& box, char* out) {
  std::memcpy(out, static_cast<const float*>(box.Center), 12);
  for (int k = 0; k < 3; ++k) std::memcpy(out + 12 + 12 * k, static_cast<const float*>(box.Axis[k]), 12);
  std::memcpy(out + 48, box.Extent, 12);
}

// Mirrors packBox, with the centre at byte 0, the axes at 12, 24 and 36 and the extents at 48. The
// two must change together, or stored boxes become unreadable.
void unpackBox(const char* in, Wm4::Box3<float>& box) {
  for (int i = 0; i < 3; ++i) {
    std::memcpy(&box.Center[i], in + 4 * i, 4);
    for (int k = 0; k < 3; ++k) std::memcpy(&box.Axis[k][i], in + 12 + 12 * k + 4 * i, 4);
    std::memcpy(&box.Extent[i], in + 48 + 4 * i, 4);
  }
}

void readVector(const char* in, Wm4::Vector3<float>& v) {
  for (int i = 0; i < 3; ++i) std::memcpy(&v[i], in + 4 * i, 4);
}

} // namespace

// Swapping with empty vectors gives the memory back, whereas clear() would keep the capacity.
void ofVisiblerIdTranslator::clear() {
  std::vector<std::uint32_t>().swap(mVisiblerOffsets);
  std::vector<std::uint32_t>().swap(mPackedGeomIds);
}

// An offset points at a count, and the ids follow it. With packed ids {2, 7, 9, 1, 4} and offsets
// {0, 3}, visibler 0 yields 7 and 9, and visibler 1 yields 4. Neither index is checked here, so
// the visibler must exist and isValid must hold. The pointers last until the arrays change.
void ofVisiblerIdTranslator::getGeomIdOfVisibler(std::uint32_t visibler, const std::uint32_t*& begin,
                                                 const std::uint32_t*& end) const {
  const std::uint32_t offset = mVisiblerOffsets[visibler];
  begin = mPackedGeomIds.data() + offset + 1;
  end = begin + mPackedGeomIds[offset];
}

void ofVisiblerIdTranslator::getGeomIdOfVisibler(std::uint32_t visibler, std::vector<std::uint32_t>& out) const {
  const std::uint32_t* begin = nullptr;
  const std::uint32_t* end = nullptr;
  getGeomIdOfVisibler(visibler, begin, end);
  out.assign(begin, end);
}

std::uint64_t ofVisiblerIdTranslator::getMemoryConsumption() const {
  return 4 * (std::uint64_t(mVisiblerOffsets.size()) + mPackedGeomIds.size());
}

// The offset is tested before the count it points at is read, and the sum is taken in 64 bits so
// that a huge count cannot wrap round and pass.
bool ofVisiblerIdTranslator::isValid() const {
  const std::uint64_t length = mPackedGeomIds.size();
  for (const std::uint32_t offset : mVisiblerOffsets)
    if (offset >= length || std::uint64_t(offset) + 1 + mPackedGeomIds[offset] > length) return false;
  return true;
}

// Reads the version, the visibler count, the offsets, the packed length, the packed ids and then
// the boxes. Either output may be null; its part is then skipped, because the parts after it can
// be reached only by moving through the stream. When the answer is false, the outputs may hold
// part of the data.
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
  if (translator) reader.readArray(translator->mVisiblerOffsets, count);
  else reader.skip(4 * std::uint64_t(count));
  std::uint32_t packed = 0;
  reader.readU32(packed);
  if (translator) reader.readArray(translator->mPackedGeomIds, packed);
  else reader.skip(4 * std::uint64_t(packed));

  if (boxes) {
    char record[kBoxBytes];
    // Reserves for 65536 boxes at most; beyond that the vector grows as records really arrive.
    boxes->reserve(std::min<std::size_t>(count, 1u << 16));
    for (std::uint32_t i = 0; i < count && reader.read(record, kBoxBytes); ++i) {
      Wm4::Box3<float> box;
      unpackBox(record, box);
      boxes->push_back(box);
    }
  } else {
    reader.skip(kBoxBytes * std::uint64_t(count));
  }

  if (!reader.finish("Fail to finalize visiblers decompressor")) return false;
  // A record reaching past the packed ids would send getGeomIdOfVisibler
  // out of the array.
  return !translator || translator->isValid();
}

bool FileStreaming::LoadVisiblersUtf8(const std::string& pathUtf8, of::ofBuildProperties::CompressionMethod method,
                                      ofVisiblerIdTranslator* translator, std::vector<Wm4::Box3<float>>* boxes) {
  // Cleared here as well, so that a file that cannot be opened also leaves the outputs empty.
  if (translator) translator->clear();
  if (boxes) boxes->clear();
  std::ifstream file(pathUtf8, std::ios::binary | std::ios::in);
  if (!file.is_open()) return false;
  return LoadVisiblers(file, method, translator, boxes);
}

// Writes the parts in the order LoadVisiblers reads them. The visibler count stands once in the
// file and covers both the offsets and the boxes, so boxes beyond it are not saved.
bool FileStreaming::SaveVisiblersUtf8(const std::string& pathUtf8, of::ofBuildProperties::CompressionMethod method,
                                      const ofVisiblerIdTranslator& translator,
                                      const std::vector<Wm4::Box3<float>>& boxes) {
  const std::uint32_t count = translator.getVisiblerQuantity();
  // Checked before the writer is created, so a mismatch is refused without touching the target
  // path; the loop below would otherwise read past the boxes.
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

// Two centres give 53 + 2 * 12 = 77 bytes. The count sits at byte 1, the axes at 5 and the extents
// at 41.
void VoxelGroup::toByteArray(std::vector<char>& out) const {
  const std::uint32_t n = std::uint32_t(mCenters.size());
  // The axes and extents are written even without centres, so that the
  // array never carries what the vector held before.
  out.assign(kVoxelHeader + 12 * std::size_t(n), 0);
  out[0] = 1;
  std::memcpy(out.data() + 1, &n, 4);
  for (int k = 0; k < 3; ++k) std::memcpy(out.data() + 5 + 12 * k, static_cast<const float*>(mAxes[k]), 12);
  std::memcpy(out.data() + 41, mExtents, 12);
  for (std::uint32_t i = 0; i < n; ++i)
    std::memcpy(out.data() + kVoxelHeader + 12 * std::size_t(i), static_cast<const float*>(mCenters[i]), 12);
}

// Clears the group first, and both failures come before any field is filled, so a rejected array
// leaves an empty group.
bool VoxelGroup::fromByteArray(const std::vector<char>& bytes) {
  clearVoxelGroup();
  // At least five bytes are needed to hold the version and the count read next.
  if (bytes.size() <= 4 || bytes[0] != 1) return false;
  std::uint32_t n = 0;
  std::memcpy(&n, bytes.data() + 1, 4);
  // The size must match the count exactly, which also keeps the resize below in proportion to the
  // bytes at hand. The 64-bit product cannot wrap for any 32-bit count.
  if (bytes.size() != kVoxelHeader + 12 * std::uint64_t(n)) return false;
  for (int k = 0; k < 3; ++k) readVector(bytes.data() + 5 + 12 * k, mAxes[k]);
  std::memcpy(mExtents, bytes.data() + 41, 12);
  mCenters.resize(n);
  for (std::uint32_t i = 0; i < n; ++i) readVector(bytes.data() + kVoxelHeader + 12 * std::size_t(i), mCenters[i]);
  return true;
}

void VoxelGroup::clearVoxelGroup() {
  for (auto& axis : mAxes) axis = Wm4::Vector3<float>::ZERO;
  mExtents[0] = mExtents[1] = mExtents[2] = 0;
  mCenters.clear();
}

// Writes the id, the box count and then 60 bytes per box, so two boxes take 128 bytes.
void ofVisiblersPerSource::VisiblerPerSource::write(std::ostream& output) const {
  const std::uint32_t count = std::uint32_t(mBoxes.size());
  output.write(reinterpret_cast<const char*>(&mSourceModelBuildId), 4);
  output.write(reinterpret_cast<const char*>(&count), 4);
  char record[kBoxBytes];
  for (const auto& box : mBoxes) {
    packBox(box, record);
    output.write(record, kBoxBytes);
  }
}

// Reports no result itself, so the caller has to look at the stream's state. A stream that ends
// early keeps the boxes read in full and drops the partial one.
void ofVisiblersPerSource::VisiblerPerSource::read(std::istream& input) {
  std::uint32_t count = 0;
  mSourceModelBuildId = 0;
  mBoxes.clear();
  input.read(reinterpret_cast<char*>(&mSourceModelBuildId), 4);
  input.read(reinterpret_cast<char*>(&count), 4);
  char record[kBoxBytes];
  for (std::uint32_t i = 0; i < count && input.read(record, kBoxBytes); ++i) {
    Wm4::Box3<float> box;
    unpackBox(record, box);
    mBoxes.push_back(box);
  }
}

// Replaces the current contents with one entry per source model that has voxel groups. An error
// ends the load with false and leaves the entries gathered so far, so the contents count only
// after true.
bool ofVisiblersPerSource::loadFromPg(qz::pg::qzPostgreSynchronousBinaryQuery& query) {
  mSourceVisiblers.clear();
  static const std::string kSql =
      "SELECT source_model_build_id, voxelgroups FROM \"ZeRirAro\".\"SourceModels\" AS models LEFT JOIN "
      "\"ZeRirAroGeneration\".\"SourceModelsVisiblers\" AS visiblers ON(models.source_model_id = "
      "visiblers.source_model_id) ORDER BY source_model_build_id;";
  if (!query.execSynchronous(kSql)) {
    qz::qzLogObject(qz::INFO, "", qz::qzLog::editPtr()) << query.getLastErrorMsg();
    return false;
  }
  const qz::pg::qzPostgreResult& result = query.getResult();
  std::vector<std::vector<char>> arrays;
  VoxelGroup group;
  for (int row = 0; row < result.getRowCount(); ++row) {
    const std::uint32_t id = std::uint32_t(result.getValueAsInt32(row, 0));
    // The LEFT JOIN gives NULL to every source model without visiblers.
    if (result.isValueNull(row, 1)) continue;
    if (!result.getValueAsByteaArray(row, 1, arrays)) {
      of::detail::critical("Query Invalid return type (src model build id " + std::to_string(id) + ")");
      return false;
    }
    // One row can hold several groups, and their boxes all join the entry of the same id.
    for (const auto& bytes : arrays) {
      if (!group.fromByteArray(bytes)) {
        of::detail::critical("Fail to interpret bytea as VoxelGroup (src model build id " + std::to_string(id) + ")");
        return false;
      }
      // Looked up after the group has been decoded, so an unreadable group adds no entry; a group
      // without centres still creates one, with no boxes from it.
      VisiblerPerSource& entry = mSourceVisiblers[id];
      entry.mSourceModelBuildId = id;
      // Each centre becomes a full box with the group's axes and extents: a group with three
      // centres adds three boxes of the same size and orientation.
      for (const auto& centre : group.mCenters)
        entry.mBoxes.emplace_back(centre, group.mAxes[0], group.mAxes[1], group.mAxes[2], group.mExtents[0],
                                  group.mExtents[1], group.mExtents[2]);
    }
  }
  return true;
}

} // namespace ofVisibler
