/*
 * Saves and loads a list of groups as a compressed stream holding a version word, a 32-bit count
 * and then that many fixed-size records. The path overload of loading opens the file and hands it
 * to the stream overload. Writer and reader must keep the same order of fields, since nothing in
 * the stream labels them.
 */
#include <LiveGenCore/DynamicLowDefFileStreaming.h>

#include "DynamicLowDefRecord.h"
#include "ofCompressedFile.h"

#include <algorithm>
#include <fstream>
#include <limits>

namespace of::DynamicLowDef {

bool FileStreaming::LoadDynamicLowDefUtf8(const std::string& pathUtf8, ofBuildProperties::CompressionMethod method,
                                          std::vector<ClientConnexityData>& groups) {
  // Cleared here as well as in the stream overload, so that a file that cannot be opened also
  // leaves an empty list.
  groups.clear();
  std::ifstream file(pathUtf8, std::ios::binary | std::ios::in);
  if (!file.is_open()) return false;
  return LoadDynamicLowDef(file, method, groups);
}

bool FileStreaming::LoadDynamicLowDef(std::istream& input, ofBuildProperties::CompressionMethod method,
                                      std::vector<ClientConnexityData>& groups) {
  groups.clear();
  detail::CompressedReader reader(input, method);
  if (!reader.started()) return false;
  std::uint32_t version = 0;
  if (!reader.readU32(version) || version != sDynamicLowDefFileVersion) return false;
  std::uint32_t count = 0;
  reader.readU32(count);
  // The count is the file's word only: reserve a bounded share and let the
  // vector grow with what the stream really delivers.
  groups.reserve(std::min<std::size_t>(count, 1u << 16));
  char record[sRecordSize];
  // Stops at the count or at the first record that cannot be read in full; the return value then
  // rests on finish.
  for (std::uint32_t i = 0; i < count && reader.read(record, sRecordSize); ++i) {
    ClientConnexityData group;
    unpackRecord(record, group.mBox, group.mSourceModelIdAndOccluder, group.mMaterialId);
    groups.push_back(group);
  }
  return reader.finish("Fail to finalize dynamic lowdef decompressor");
}

bool FileStreaming::SaveDynamicLowDefUtf8(const std::string& pathUtf8, ofBuildProperties::CompressionMethod method,
                                          const std::vector<ClientConnexityData>& groups) {
  detail::CompressedWriter writer(pathUtf8, method, "Failed to open ");
  if (!writer.started()) return false;
  writer.writeU32(sDynamicLowDefFileVersion);
  // The count field has 32 bits, so a longer list is refused before the cast below could cut its
  // size.
  if (groups.size() > std::numeric_limits<std::uint32_t>::max()) {
    detail::critical("Too many connexity groups represented in dynamic low def (more than max qzUInt32).");
    return false;
  }
  writer.writeU32(std::uint32_t(groups.size()));
  char record[sRecordSize];
  for (const ClientConnexityData& group : groups) {
    packRecord(group.mBox, group.mSourceModelIdAndOccluder, group.mMaterialId, record);
    writer.write(record, sRecordSize);
  }
  return writer.finish();
}

} // namespace of::DynamicLowDef
