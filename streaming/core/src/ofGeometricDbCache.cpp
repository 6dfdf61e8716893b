/*
 * Loads the binary tables of one cache folder into memory and answers lookups by geometry, source
 * model and material id. loadGeometricDbCache reads each table through a TableReader, checks
 * announced sizes before allocating and cross-references afterwards, and sets mIsValid as its last
 * step. Ids start at 1, so the per-id arrays have one extra filler row at index 0 and can be
 * indexed by id directly. Most getters test mIsValid and return a neutral value for an unknown id.
 * SrcModelWithInstancesIterator inverts the geometry table into one list of geometries per source
 * model.
 */
#include <LiveGenCore/ofGeometricDbCache.h>

#include <LiveGenCore/ofMirror.h>

#include <qzPgDatabase/qzPostgreSynchronousBinaryQuery.h>
#include <qzSystem/qzLog.h>
#include <qzSystem/qzLogObject.h>

#include "ofLogText.h"

#include <chrono>
#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>

namespace of {

// TableReader::version compares the first word of each table with this number for equality, so
// tables written with a lower or a higher number are both refused.
const std::uint32_t ofGeometricDbCache::sGeometricCacheVersion = 5;
const std::string ofGeometricDbCache::sFileNameAABBAndIdsTable = "AABBAndIdsTable.bin";
const std::string ofGeometricDbCache::sFileNameXFormsTable = "XFormsTable.bin";
const std::string ofGeometricDbCache::sFileNameSourceModelsTable = "SourceModelsTable.bin";
const std::string ofGeometricDbCache::sFileNameMaterialsTable = "MaterialsTable.bin";
const std::string ofGeometricDbCache::sFileNameDynamicLowDef = "DynamicLowDef.bin";

namespace {

using Vec = Wm4::Vector3<float>;
constexpr float kInf = std::numeric_limits<float>::infinity();
// Six floats of box (24 bytes), a 4-byte source model id and a 4-byte squared diagonal; the read
// loop must consume exactly this much per geometry.
constexpr std::uint64_t kAabbRow = 32;
constexpr std::uint64_t kXFormRow = 48;
constexpr std::uint64_t kMaterialRow = 15;

void critical(const std::string& text) { qz::qzLogObject(qz::CRITICAL, "", qz::qzLog::editPtr()) << text; }

// Centred on the origin with half extents of 1, so it spans -1 to 1 on each axis, like the filler
// row of the box table.
Wm4::Box3<float> neutralBox() { return {Vec::ZERO, Vec::UNIT_X, Vec::UNIT_Y, Vec::UNIT_Z, 1, 1, 1}; }

// Expects min and max corners. An inverted infinite pair gives a NaN centre and an infinite
// extent, which getGeometricInstanceAABB relies on to detect an empty union.
Wm4::Box3<float> boxOf(const Vec& min, const Vec& max) {
  const Vec half = (max - min) * 0.5f;
  return {min + half, Vec::UNIT_X, Vec::UNIT_Y, Vec::UNIT_Z, half[0], half[1], half[2]};
}

/// One table file being read: every read is checked, and the sizes its
/// header announces are checked against the bytes the file really holds
/// before anything is allocated for them.
class TableReader {
public:
  explicit TableReader(std::string path) : mPath(std::move(path)), mFile(mPath, std::ios::binary | std::ios::in) {
    if (mFile.is_open()) {
      mFile.seekg(0, std::ios::end);
      // tellg returns -1 on failure; that becomes size 0, so later non-empty reads are refused.
      mSize = std::uint64_t(std::max<std::streamoff>(0, mFile.tellg()));
      mFile.seekg(0);
    }
  }
  bool open() {
    if (mFile.is_open()) return true;
    critical("Fail to open " + mPath);
    return false;
  }
  // Consumes the first four bytes, so it has to be the first read on a table.
  bool version() {
    std::uint32_t word = 0;
    if (!read(&word, 4)) return false;
    if (word == ofGeometricDbCache::sGeometricCacheVersion) return true;
    critical("Bad file version " + mPath);
    return false;
  }
  // The size is compared with what is left before the stream is touched, so a short file fails
  // without partly filling the destination. Numbers are copied as raw bytes and thus taken in the
  // machine's own byte order.
  bool read(void* destination, std::uint64_t size) {
    if (size > remaining() || !mFile.read(static_cast<char*>(destination), std::streamsize(size))) return error();
    mAt += size;
    return true;
  }
  bool u32(std::uint32_t& value) { return read(&value, 4); }
  /// The file still holds at least `size` bytes.
  bool holds(std::uint64_t size) { return size <= remaining() || error(); }
  // Returns false every time so that callers can log and fail in a single return statement.
  bool error() {
    critical("stream error " + mPath);
    return false;
  }
  const std::string& path() const { return mPath; }

private:
  // Counted, not asked of the stream: a table is read a few bytes at a
  // time, and each tellg costs a system call.
  std::uint64_t remaining() const { return mAt > mSize ? 0 : mSize - mAt; }
  std::string mPath;
  std::ifstream mFile;
  std::uint64_t mSize = 0;
  /// Bytes read so far; reads only go forward from the start.
  std::uint64_t mAt = 0;
};

} // namespace

ofGeometricDbCache::GeometryInfoCache::GeometryInfoCache() : mDMUAABB(neutralBox()) {}

ofGeometricDbCache::ofGeometricDbCache() = default;

ofGeometricDbCache::~ofGeometricDbCache() { unload(); }

// Shared by the destructor and by each new load. References obtained from getGeometryInfoCache to
// loaded data do not outlive it.
void ofGeometricDbCache::unload() {
  mGeometryInfo.reset();
  mMaterialInfo.reset();
  mSourceModelInfo.reset();
  mFolderUtf8.clear();
  mIsValid = false;
}

// Any earlier content is dropped first, even if the new load then fails. After a failure the
// tables may be partly filled, but mIsValid stays false.
bool ofGeometricDbCache::loadGeometricDbCache(const std::string& folderUtf8) {
  unload();
  const auto start = std::chrono::steady_clock::now();
  mGeometryInfo = std::make_unique<GeometryInfoCache>();
  mMaterialInfo = std::make_unique<MaterialInfoCache>();
  mSourceModelInfo = std::make_unique<SourceModelInfoCache>();
  mFolderUtf8 = folderUtf8;
  // An empty folder name counts as success with empty tables; mIsValid stays false, so the getters
  // that test it give their neutral values.
  if (folderUtf8.empty()) return true;

  GeometryInfoCache& g = *mGeometryInfo;
  TableReader aabb(folderUtf8 + "/" + sFileNameAABBAndIdsTable);
  if (!aabb.open() || !aabb.version()) return false;
  TableReader xforms(folderUtf8 + "/" + sFileNameXFormsTable);
  if (!xforms.open() || !xforms.version()) return false;
  // Minimum corner, maximum corner, then the smallest and the largest squared diagonal.
  float header[8];
  if (!aabb.u32(g.mMaxGeomId) || !aabb.u32(g.mMaxInstancePerSourceModel) || !aabb.read(header, sizeof header))
    return false;
  g.mDMUAABB = boxOf({header[0], header[1], header[2]}, {header[3], header[4], header[5]});
  g.mMinOBBDiagonalSquared = header[6];
  g.mMaxOBBDiagonalSquared = header[7];
  // Widened to 64 bits because the products below can exceed 32: 48 bytes times the largest 32-bit
  // count is about 206 billion.
  const std::uint64_t n = g.mMaxGeomId;
  // The transform table carries no count of its own, so it is checked against the geometry count
  // from the other file.
  if (!aabb.holds(kAabbRow * n) || !xforms.holds(kXFormRow * n)) return false;
  g.mAABBs.assign(n + 1, {-1, -1, -1, 1, 1, 1});
  g.mSourceModelBuildIds.assign(n + 1, 0);
  g.mOBBDiagonalsSquared.assign(n + 1, 0);
  g.mXForms.assign((n + 1) * kXFormRow, 0);
  // Both files are walked in step, one row each per id. The transform of id 1 lands at byte 48,
  // behind the zeroed row 0.
  for (std::uint64_t id = 1; id <= n; ++id) {
    if (!aabb.read(g.mAABBs[id].data(), 24) || !aabb.u32(g.mSourceModelBuildIds[id]) ||
        !aabb.read(&g.mOBBDiagonalsSquared[id], 4) || !xforms.read(g.mXForms.data() + id * kXFormRow, kXFormRow))
      return false;
  }

  SourceModelInfoCache& s = *mSourceModelInfo;
  TableReader models(folderUtf8 + "/" + sFileNameSourceModelsTable);
  if (!models.open() || !models.version() || !models.u32(s.mMaxSourceModelBuildId)) return false;
  const std::uint64_t m = s.mMaxSourceModelBuildId;
  if (!models.holds(16 * m)) return false;
  // Each row has four 32-bit values, which the getters below use as source model id, index count,
  // vertex count and high-definition version.
  s.mSourceModels.assign(m + 1, {0, 0, 0, 0});
  if (!models.read(s.mSourceModels.data() + 1, 16 * m)) return false;

  MaterialInfoCache& mat = *mMaterialInfo;
  TableReader materials(folderUtf8 + "/" + sFileNameMaterialsTable);
  if (!materials.open() || !materials.version() || !materials.u32(mat.mMaxMaterialBuildId)) return false;
  // Unlike geometries and source models, for which a count of 0 is accepted, a table without
  // materials is rejected.
  if (mat.mMaxMaterialBuildId == 0) {
    critical("Bad max material id " + materials.path());
    return false;
  }
  if (!materials.u32(mat.mMaxSourceModelBuildId)) return false;
  const std::uint64_t k = mat.mMaxMaterialBuildId;
  const std::uint64_t pairs = mat.mMaxSourceModelBuildId;
  // Covers the two fixed parts that follow: 2 materials and 3 source models need 2 * 15 + 3 * 8 =
  // 54 bytes. The id list behind them can only be checked once the pairs are known.
  if (!materials.holds(kMaterialRow * k + 8 * pairs)) return false;
  mat.mMaterialData.assign((k + 1) * kMaterialRow, 0);
  // Each pair is a count and a start position in mMaterialBuildIds.
  mat.mSourceModelMaterials.assign(pairs + 1, {0, 0});
  if (!materials.read(mat.mMaterialData.data() + kMaterialRow, kMaterialRow * k) ||
      !materials.read(mat.mSourceModelMaterials.data() + 1, 8 * pairs))
    return false;
  // The counts add up to the length of the id list; the sum is 64-bit because many 32-bit counts
  // can exceed 32 bits.
  std::uint64_t total = 0;
  for (std::uint64_t i = 1; i <= pairs; ++i) total += mat.mSourceModelMaterials[i][0];
  if (!materials.holds(4 * total)) return false;
  mat.mMaterialBuildIds.assign(total, 0);
  if (!materials.read(mat.mMaterialBuildIds.data(), 4 * total)) return false;

  // The getters and the iterator index by these numbers: a list outside the
  // id area or a geometry of an unknown source model is a damaged table.
  for (std::uint64_t i = 1; i <= pairs; ++i)
    if (std::uint64_t(mat.mSourceModelMaterials[i][1]) + mat.mSourceModelMaterials[i][0] > total)
      return materials.error();
  // SrcModelWithInstancesIterator indexes its m + 1 lists by this value without a further test. 0
  // passes and means no source model.
  for (std::uint64_t id = 1; id <= n; ++id)
    if (g.mSourceModelBuildIds[id] > m) return aabb.error();

  const std::uint64_t bytes = g.mAABBs.size() * 24 + g.mSourceModelBuildIds.size() * 4 +
                              g.mOBBDiagonalsSquared.size() * 4 + g.mXForms.size() + s.mSourceModels.size() * 16 +
                              mat.mMaterialData.size() + mat.mSourceModelMaterials.size() * 8 +
                              mat.mMaterialBuildIds.size() * 4;
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  qz::qzLogObject(qz::DEBUG, "memory", qz::qzLog::editPtr())
      << "GeometricDbCache init in " << impl::formatDuration(std::int64_t(ms.count()), 1, false) << ", use "
      << impl::formatWithUnitPrefix(bytes, 3, 1, true, true, false) << "B of memory";
  // Set only after every table has been read and checked, so a getter that tests the flag never
  // sees a partial load.
  mIsValid = true;
  return true;
}

// mIsValid also guarantees that the table pointers are set, so callers may dereference them after
// this test.
bool ofGeometricDbCache::geometryKnown(std::uint32_t geomId) const {
  return mIsValid && geomId != 0 && geomId <= mGeometryInfo->mMaxGeomId;
}

bool ofGeometricDbCache::sourceModelKnown(std::uint32_t id) const {
  return mIsValid && id != 0 && id <= mSourceModelInfo->mMaxSourceModelBuildId;
}

// An unknown geometry gets an inverted infinite box, which changes nothing when merged into a
// union by minimum and maximum.
void ofGeometricDbCache::getBBox(std::uint32_t geomId, Vec& min, Vec& max) const {
  if (!geometryKnown(geomId)) {
    min = {kInf, kInf, kInf};
    max = {-kInf, -kInf, -kInf};
    return;
  }
  const auto& row = mGeometryInfo->mAABBs[geomId];
  min = {row[0], row[1], row[2]};
  max = {row[3], row[4], row[5]};
}

// For an unknown geometry the output vector keeps whatever it held before.
void ofGeometricDbCache::getXForm(std::uint32_t geomId, std::vector<std::uint8_t>& xform) const {
  if (!geometryKnown(geomId)) return;
  const auto* at = mGeometryInfo->mXForms.data() + std::size_t(geomId) * kXFormRow;
  xform.assign(at, at + kXFormRow);
}

std::uint32_t ofGeometricDbCache::getSourceModelBuildId(std::uint32_t geomId) const {
  return geometryKnown(geomId) ? mGeometryInfo->mSourceModelBuildIds[geomId] : 0;
}

// Gives one value per requested id, in the same order and with duplicates repeated, so the two
// vectors can be read in parallel. Unknown ids yield 0. The bound is the array's own size, not
// mIsValid.
bool ofGeometricDbCache::getOBBDiagonalSquared(const std::vector<std::uint32_t>& geomIds, std::vector<float>& out) const {
  out.clear();
  out.reserve(geomIds.size());
  for (const std::uint32_t id : geomIds) {
    const bool inside = mGeometryInfo && id < mGeometryInfo->mOBBDiagonalsSquared.size();
    out.push_back(inside ? mGeometryInfo->mOBBDiagonalsSquared[id] : 0.0f);
  }
  return true;
}

void ofGeometricDbCache::getOBBDiagonalSquaredLimits(float& min, float& max) const {
  min = mIsValid ? mGeometryInfo->mMinOBBDiagonalSquared : 0;
  max = mIsValid ? mGeometryInfo->mMaxOBBDiagonalSquared : 0;
}

// Merges the boxes of the listed geometries, skipping unknown ids. Intervals 0 to 2 and 1 to 5 on
// one axis give centre 2.5 and half extent 2.5. When the result is false the box is the neutral
// one.
bool ofGeometricDbCache::getGeometricInstanceAABB(const std::vector<std::uint32_t>& geomIds,
                                                  Wm4::Box3<float>& box) const {
  box = neutralBox();
  if (!mGeometryInfo || mGeometryInfo->mMaxGeomId == 0) return false;
  Vec min(kInf, kInf, kInf), max(-kInf, -kInf, -kInf);
  for (const std::uint32_t id : geomIds) {
    if (id == 0 || id >= mGeometryInfo->mAABBs.size()) continue;
    const auto& row = mGeometryInfo->mAABBs[id];
    for (int a = 0; a < 3; ++a) {
      min[a] = std::min(min[a], row[std::size_t(a)]);
      max[a] = std::max(max[a], row[std::size_t(a) + 3]);
    }
  }
  const Wm4::Box3<float> merged = boxOf(min, max);
  // If no id was known, min and max still hold their infinite start values and the merged box is
  // not finite.
  for (int a = 0; a < 3; ++a)
    if (!std::isfinite(merged.Center[a]) || !std::isfinite(merged.Extent[a])) return false;
  box = merged;
  return true;
}

Wm4::Box3<float> ofGeometricDbCache::getDMUAABB() const { return mIsValid ? mGeometryInfo->mDMUAABB : neutralBox(); }
std::uint32_t ofGeometricDbCache::getMaxGeomId() const { return mIsValid ? mGeometryInfo->mMaxGeomId : 0; }
std::uint32_t ofGeometricDbCache::getMaxInstancePerSourceModel() const {
  return mIsValid ? mGeometryInfo->mMaxInstancePerSourceModel : 0;
}
std::uint32_t ofGeometricDbCache::getMaxSourceModelBuildId() const {
  return mIsValid ? mSourceModelInfo->mMaxSourceModelBuildId : 0;
}
std::uint32_t ofGeometricDbCache::getMaxMaterialBuildId() const {
  return mIsValid ? mMaterialInfo->mMaxMaterialBuildId : 0;
}

// Returns a shared empty object when nothing is loaded, so the reference is valid in either case.
const ofGeometricDbCache::GeometryInfoCache& ofGeometricDbCache::getGeometryInfoCache() const {
  static const GeometryInfoCache sEmpty;
  return mGeometryInfo ? *mGeometryInfo : sEmpty;
}

std::uint32_t ofGeometricDbCache::getSourceModelICount(std::uint32_t id) const {
  return sourceModelKnown(id) ? mSourceModelInfo->mSourceModels[id][1] : 0;
}

std::uint32_t ofGeometricDbCache::getSourceModelVCount(std::uint32_t id) const {
  return sourceModelKnown(id) ? mSourceModelInfo->mSourceModels[id][2] : 0;
}

// For an unknown id both counts are left untouched.
bool ofGeometricDbCache::getSourceModel_Vertex_Index_Count(std::uint32_t id, std::uint32_t& vertexCount,
                                                           std::uint32_t& indexCount) const {
  if (!sourceModelKnown(id)) return false;
  vertexCount = mSourceModelInfo->mSourceModels[id][2];
  indexCount = mSourceModelInfo->mSourceModels[id][1];
  return true;
}

// Entry k describes source model build id k, so entry 0 is the filler. Without a valid cache the
// result is still true and the vector is not changed.
bool ofGeometricDbCache::getSourceModelTableData(std::vector<SourceModelBuildIdInfo>& out) const {
  if (!mIsValid) return true;
  const auto& rows = mSourceModelInfo->mSourceModels;
  out.resize(rows.size());
  for (std::size_t k = 0; k < rows.size(); ++k) {
    out[k].mSourceModelId = rows[k][0];
    out[k].mHighDefVersion = rows[k][3];
  }
  return true;
}

std::uint32_t ofGeometricDbCache::getMaterialBuildIdOfSourceModel(std::uint32_t id, std::uint32_t index) const {
  if (!mIsValid || id == 0 || id >= mMaterialInfo->mSourceModelMaterials.size()) return 0;
  // With count 3 and start 5, index 2 reads entry 7 of the shared id list and index 3 returns 0.
  // The loader has already checked that start plus count stays inside that list.
  const auto& pair = mMaterialInfo->mSourceModelMaterials[id];
  // Beyond the source model's count: neutral, rather than another list's id.
  return index < pair[0] ? mMaterialInfo->mMaterialBuildIds[std::size_t(pair[1]) + index] : 0;
}

void ofGeometricDbCache::getMaterialBuildIdOfSourceModel(std::uint32_t id, std::vector<std::uint32_t>& out) const {
  out.clear();
  if (!mIsValid || id == 0 || id >= mMaterialInfo->mSourceModelMaterials.size()) return;
  const auto& pair = mMaterialInfo->mSourceModelMaterials[id];
  const auto begin = mMaterialInfo->mMaterialBuildIds.begin() + std::ptrdiff_t(pair[1]);
  out.assign(begin, begin + std::ptrdiff_t(pair[0]));
}

// Id 0 is accepted and returns the zeroed filler row; only an id above the maximum or an invalid
// cache gives the default material.
void ofGeometricDbCache::getMaterialData(std::uint32_t materialBuildId, std::vector<std::uint8_t>& out) const {
  if (!mIsValid || materialBuildId > mMaterialInfo->mMaxMaterialBuildId) {
    out = ofMirror::DbDefaultMaterial();
    return;
  }
  const auto* at = mMaterialInfo->mMaterialData.data() + std::size_t(materialBuildId) * kMaterialRow;
  out.assign(at, at + kMaterialRow);
}

// Groups the geometry ids by source model in one pass: if geometries 1, 2 and 3 use models 2, 1
// and 2, list 2 becomes 1, 3. Ids in each list ascend, and the lists are the iterator's own, so
// they do not change when the cache is reloaded.
ofGeometricDbCache::SrcModelWithInstancesIterator::SrcModelWithInstancesIterator(const ofGeometricDbCache& cache) {
  const std::uint32_t m = cache.getMaxSourceModelBuildId();
  mInstances.resize(std::size_t(m) + 1);
  if (cache.isValid()) {
    const auto& ids = cache.mGeometryInfo->mSourceModelBuildIds;
    for (std::size_t geom = 1; geom < ids.size(); ++geom)
      if (ids[geom] != 0) mInstances[ids[geom]].push_back(std::uint32_t(geom));
  }
  // Without source models only the unused slot 0 exists, and the position starts just past it.
  mSourceModelBuildId = m >= 1 ? 1 : std::uint32_t(mInstances.size());
}

ofGeometricDbCache::SrcModelWithInstancesIterator& ofGeometricDbCache::SrcModelWithInstancesIterator::operator++() {
  if (isNext()) ++mSourceModelBuildId;
  return *this;
}

const std::vector<std::uint32_t>& ofGeometricDbCache::SrcModelWithInstancesIterator::getInstances() const {
  return getInstances(mSourceModelBuildId);
}

const std::vector<std::uint32_t>&
ofGeometricDbCache::SrcModelWithInstancesIterator::getInstances(std::uint32_t id) const {
  static const std::vector<std::uint32_t> sEmpty;
  // An id outside the lists, including the position past the end, gives a shared empty list
  // instead of an out-of-range access.
  return id < mInstances.size() ? mInstances[id] : sEmpty;
}

} // namespace of
