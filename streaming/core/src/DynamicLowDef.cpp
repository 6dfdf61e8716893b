/*
 * Represents a box by its centre, two axes scaled by their half extents and a third half extent,
 * and derives corners, normals, radius and volume from these. A group adds a source model word and
 * a material id to a box. ConnexityData turns one group into a byte array, while FileStreaming
 * sends a version, a count and the groups through a compressed stream. Both go through packRecord
 * and unpackRecord, so a change of layout affects both forms.
 */
#include <LiveGenCore/DynamicLowDef.h>

#include "ofCompressedFile.h"

#include <cmath>
#include <limits>

namespace of::DynamicLowDef {

namespace {

using Vec = Wm4::Vector3<float>;

Vec unit(Vec v) {
  v.Normalize();
  return v;
}

// The 46-byte record: centre, third extent, the two scaled axes, the word,
// the material id, little-endian without padding.
void packRecord(const Box& box, std::uint32_t word, std::uint16_t material, char* out) {
  std::memcpy(out, static_cast<const float*>(box.mCenter), 12);
  std::memcpy(out + 12, &box.mExtent2, 4);
  std::memcpy(out + 16, static_cast<const float*>(box.mScaledAxis0), 12);
  std::memcpy(out + 28, static_cast<const float*>(box.mScaledAxis1), 12);
  std::memcpy(out + 40, &word, 4);
  std::memcpy(out + 44, &material, 2);
}

// Mirrors packRecord offset for offset: for k = 1 it reads at bytes 4, 20 and 32, the second
// components of the centre and of the two axes. It uses memcpy because the values can lie
// unaligned; ConnexityData starts its record at byte 1 of the array.
void unpackRecord(const char* in, Box& box, std::uint32_t& word, std::uint16_t& material) {
  for (int k = 0; k < 3; ++k) {
    std::memcpy(&box.mCenter[k], in + 4 * k, 4);
    std::memcpy(&box.mScaledAxis0[k], in + 16 + 4 * k, 4);
    std::memcpy(&box.mScaledAxis1[k], in + 28 + 4 * k, 4);
  }
  std::memcpy(&box.mExtent2, in + 12, 4);
  std::memcpy(&word, in + 40, 4);
  std::memcpy(&material, in + 44, 2);
}

} // namespace

Box::Box() { clearData(); }

Box::Box(const Wm4::Box3<float>& box) { fromBox(box); }

// Axis[2] is not kept, since for perpendicular axes the cross product of the other two gives it
// back up to its sign. A unit x axis with extent 3 is stored as (3, 0, 0).
void Box::fromBox(const Wm4::Box3<float>& box) {
  mCenter = box.Center;
  mExtent2 = box.Extent[2];
  mScaledAxis0 = box.Axis[0] * box.Extent[0];
  mScaledAxis1 = box.Axis[1] * box.Extent[1];
}

void Box::clearData() {
  mCenter = Vec::ZERO;
  mExtent2 = 0;
  mScaledAxis0 = Vec::ZERO;
  mScaledAxis1 = Vec::ZERO;
}

// Corners 0 to 3 go round the face at -w and 4 to 7 repeat that round at +w, so corner i + 4 faces
// corner i.
void Box::computeVertices(Vec corners[8]) const {
  const Vec& a = mScaledAxis0;
  const Vec& b = mScaledAxis1;
  const Vec w = a.UnitCross(b) * mExtent2;
  const Vec& c = mCenter;
  corners[0] = c - a - b - w;
  corners[1] = c + a - b - w;
  corners[2] = c + a + b - w;
  corners[3] = c - a + b - w;
  corners[4] = c - a - b + w;
  corners[5] = c + a - b + w;
  corners[6] = c + a + b + w;
  corners[7] = c - a + b + w;
}

void Box::computeNormals(Vec normals[6]) const {
  const Vec n = mScaledAxis0.UnitCross(mScaledAxis1);
  const Vec a = unit(mScaledAxis0);
  const Vec b = unit(mScaledAxis1);
  normals[0] = -n;
  normals[1] = a;
  normals[2] = -a;
  normals[3] = n;
  normals[4] = b;
  normals[5] = -b;
}

// This is the squared half diagonal, given perpendicular axes: half extents 1, 2 and 2 yield 1 + 4
// + 4 = 9, hence a radius of 3.
float Box::computeSquaredRadius() const {
  const float a = mScaledAxis0.Length();
  const float b = mScaledAxis1.Length();
  return a * a + b * b + mExtent2 * mExtent2;
}

float Box::computeRadius() const { return std::sqrt(computeSquaredRadius()); }

float Box::computeVolume() const { return 8.0f * mScaledAxis0.Length() * mScaledAxis1.Length() * mExtent2; }

// Bit 31 of the word holds the occluder flag, so the id has to fit in the lower 31 bits: id 5 as
// an occluder becomes 0x80000005.
ClientConnexityData::ClientConnexityData(const Box& box, std::uint32_t sourceModelId, std::uint32_t materialId,
                                         bool occluder)
    : mBox(box), mSourceModelIdAndOccluder(sourceModelId | (occluder ? 0x80000000u : 0u)),
      mMaterialId(std::uint16_t(materialId)) {}

ConnexityData::ConnexityData(const std::vector<char>& bytes) { fromByteArray(bytes); }

void ConnexityData::toByteArray(std::vector<char>& out) const {
  out.resize(1 + FileStreaming::sRecordSize);
  out[0] = 1;
  packRecord(mBox, mSourceModelIdAndOccluder, mMaterialId, out.data() + 1);
}

bool ConnexityData::fromByteArray(const std::vector<char>& bytes) {
  clearData();
  if (bytes.size() != 1 + FileStreaming::sRecordSize || bytes[0] != 1) return false;
  unpackRecord(bytes.data() + 1, mBox, mSourceModelIdAndOccluder, mMaterialId);
  return true;
}

void ConnexityData::clearData() {
  mBox.clearData();
  mSourceModelIdAndOccluder = 0;
  mMaterialId = 0;
}

bool FileStreaming::LoadDynamicLowDefUtf8(const std::string& pathUtf8, ofBuildProperties::CompressionMethod method,
                                          std::vector<ClientConnexityData>& groups) {
  groups.clear();
  std::ifstream file(pathUtf8, std::ios::binary | std::ios::in);
  if (!file.is_open()) return false;
  return LoadDynamicLowDef(file, method, groups);
}

// A wrong version leaves groups empty, but a failure reported by finish can leave the records read
// so far in it, so callers must look at the result.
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
