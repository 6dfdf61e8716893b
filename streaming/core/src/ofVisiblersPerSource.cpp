/*
 * Collects the boxes of each source model from the database and copies single entries to and from
 * a binary stream. A database row carries voxel groups, which are expanded here into one box per
 * centre. The stream form of an entry is its build id, a box count and then 60 bytes per box, with
 * no marker or version ahead of it.
 */
#include <LiveGenCore/ofVisiblersPerSource.h>

#include <LiveGenCore/ofVoxelGroup.h>

#include "ofCompressedFile.h"
#include "ofVisiblerBoxBytes.h"

#include <qzPgDatabase/qzPostgreSynchronousBinaryQuery.h>

#include <istream>
#include <ostream>

namespace ofVisibler {

using bytes::kBoxBytes;
using bytes::packBox;
using bytes::unpackBox;

// The stream state is not reported, so the caller has to look at it after the call.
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

// Replaces the whole entry. An empty stream gives id 0 and no boxes.
void ofVisiblersPerSource::VisiblerPerSource::read(std::istream& input) {
  std::uint32_t count = 0;
  mSourceModelBuildId = 0;
  mBoxes.clear();
  input.read(reinterpret_cast<char*>(&mSourceModelBuildId), 4);
  input.read(reinterpret_cast<char*>(&count), 4);
  char record[kBoxBytes];
  // A count larger than the stream delivers ends the loop at the first incomplete record; the
  // boxes before it are kept and the stream is left in its failed state.
  for (std::uint32_t i = 0; i < count && input.read(record, kBoxBytes); ++i) {
    Wm4::Box3<float> box;
    unpackBox(record, box);
    mBoxes.push_back(box);
  }
}

// Starts from an empty map. When a later row fails, the entries of the rows before it stay in the
// map although the result is false.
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
    for (const auto& bytes : arrays) {
      if (!group.fromByteArray(bytes)) {
        of::detail::critical("Fail to interpret bytea as VoxelGroup (src model build id " + std::to_string(id) + ")");
        return false;
      }
      // The entry is created by the first group of an id, and further groups append to it: groups
      // with 3 and 2 centres give 5 boxes. A group without centres still creates the entry.
      VisiblerPerSource& entry = mSourceVisiblers[id];
      entry.mSourceModelBuildId = id;
      for (const auto& centre : group.mCenters)
        entry.mBoxes.emplace_back(centre, group.mAxes[0], group.mAxes[1], group.mAxes[2], group.mExtents[0],
                                  group.mExtents[1], group.mExtents[2]);
    }
  }
  return true;
}

} // namespace ofVisibler
