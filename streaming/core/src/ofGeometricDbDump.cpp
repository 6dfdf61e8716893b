/*
 * Dumps the geometry, source model and material tables of the database into four binary files
 * addressed by id. The three largest ids are read first; they go into the headers and bound the
 * ids accepted later. The rows of these tables arrive sorted, and gaps get filler records, so the
 * record of id i sits at header size plus (i - 1) times record size. Values known only after the
 * rows are written by seeking back. One query object serves all statements, and a failure or a
 * raised cancel flag ends the dump with false, leaving begun files as they are.
 */
#include <LiveGenCore/ofGeometricDbCache.h>

#include <LiveGenCore/ofMirror.h>

#include "ofObbDiagonalSquared.h"

#include <qzPgDatabase/qzPostgreSynchronousBinaryQuery.h>
#include <qzSystem/qzCancelFlag.h>
#include <qzSystem/qzLog.h>
#include <qzSystem/qzLogObject.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <fstream>
#include <limits>

namespace of {

namespace {

constexpr float kFloatMax = std::numeric_limits<float>::max();

void critical(const std::string& text) { qz::qzLogObject(qz::CRITICAL, "", qz::qzLog::editPtr()) << text; }

bool maximum(qz::pg::qzPostgreSynchronousBinaryQuery& query, const char* sql, const char* failure,
             std::uint32_t& value) {
  if (!query.execSynchronous(sql) || query.getResult().getRowCount() != 1) {
    critical(failure);
    return false;
  }
  // An empty table gives NULL: no rows, maximum 0.
  value = query.getResult().isValueNull(0, 0) ? 0 : std::uint32_t(query.getResult().getValueAsInt32(0, 0));
  return true;
}

// Writes the raw bytes of the value in host byte order. The width of T is thus part of the file
// layout: passing a 64-bit integer where a 32-bit one is stored now would shift all that follows.
template <class T> void put(std::ofstream& out, const T& value) {
  out.write(reinterpret_cast<const char*>(&value), sizeof value);
}

void zeros(std::ofstream& out, std::uint64_t count) {
  static const char sZero[64] = {};
  for (; count > 0; count -= std::min<std::uint64_t>(count, sizeof sZero))
    out.write(sZero, std::streamsize(std::min<std::uint64_t>(count, sizeof sZero)));
}

/// Ids must grow row by row: one that does not (a source model listed twice
/// doubles rows through the join) would shift every later row of the table.
/// One above the table's maximum (a negative int4 read unsigned) would pad
/// the file with gigabytes of empty rows past the size its header gives.
bool ascending(std::uint32_t id, std::uint64_t next, std::uint32_t max, const char* table) {
  if (id >= next && id <= max) return true;
  critical(std::string("Out of order or repeated id in ") + table + ": " + std::to_string(id));
  return false;
}

// A stream that failed once stays failed, so this one test after close covers all the writes
// before it and the final flush.
bool closed(std::ofstream& out) {
  out.close();
  return !out.fail();
}

} // namespace

bool ofGeometricDbCache::DumpDBTablesUtf8(qz::pg::qzPostgreConnection& connection, const std::string& folderUtf8,
                                          const bool& cancel) {
  qz::pg::qzPostgreSynchronousBinaryQuery query(connection);
  std::uint32_t n = 0, m = 0, k = 0;
  if (!maximum(query, "SELECT max(geom_id) FROM \"ZeRirAro\".\"Geometries\"",
               "Can't get Geometries Table Max geom_id element", n) ||
      !maximum(query, "SELECT max(source_model_build_id) FROM \"ZeRirAro\".\"SourceModels\"",
               "Can't get SourceModels Table Max source_model_id element", m) ||
      !maximum(query, "SELECT max(material_build_id) FROM \"ZeRirAro\".\"Materials\"",
               "Can't get Materials Table Max material_build_id element", k))
    return false;

  // One slot per build id, with 0 included, so max_element below has an element to return even
  // when the table is empty.
  std::vector<std::uint32_t> instances(std::size_t(m) + 1, 0);
  // The boxes come as they are stored and their diagonals are computed
  // here: the server's function costs seconds over a million rows.
  if (!query.execSynchronous("SELECT geom_id, xform, aabb, source_model_build_id, obb FROM "
                             "\"ZeRirAro\".\"Geometries\" NATURAL INNER JOIN \"ZeRirAro\".\"SourceModels\" ORDER BY "
                             "geom_id")) {
    critical("Can't get Full Geometries table " + query.getLastErrorMsg());
    return false;
  }
  const std::string aabbPath = folderUtf8 + "/" + sFileNameAABBAndIdsTable;
  const std::string xformPath = folderUtf8 + "/" + sFileNameXFormsTable;
  std::ofstream aabb(aabbPath, std::ios::binary | std::ios::trunc);
  std::ofstream xforms(xformPath, std::ios::binary | std::ios::trunc);
  if (!aabb.is_open() || !xforms.is_open()) {
    critical("Can't get open file stream " + (aabb.is_open() ? xformPath : aabbPath));
    return false;
  }
  put(aabb, sGeometricCacheVersion);
  put(xforms, sGeometricCacheVersion);
  put(aabb, n);
  // Room for the values filled in after the loop: 4 bytes for the highest instance count, 12 each
  // for lo and hi, 4 each for the smallest and largest diagonal. Records then start at byte 44.
  zeros(aabb, 36);
  float lo[3] = {kFloatMax, kFloatMax, kFloatMax}, hi[3] = {-kFloatMax, -kFloatMax, -kFloatMax};
  float smallest = kFloatMax, largest = 0;
  float box[6] = {0, 0, 0, 0, 0, 0};
  std::uint64_t next = 1;
  std::vector<char> bytes;
  // Bound once and read again after each later statement, which relies on the query keeping one
  // result object.
  const qz::pg::qzPostgreResult& rows = query.getResult();
  for (int row = 0; row < rows.getRowCount(); ++row) {
    if (qz::qzCancelFlag::IsRaised(&cancel)) return false;
    const std::uint32_t id = std::uint32_t(rows.getValueAsInt32(row, 0));
    const std::uint32_t model = std::uint32_t(rows.getValueAsInt32(row, 3));
    if (!ascending(id, next, n, "Geometries")) return false;
    if (model > m) {
      critical("Source model build id above the maximum in Geometries: " + std::to_string(id));
      return false;
    }
    // A record is 24 bytes of box, 4 of model id and 4 of diagonal. With next 3 and id 5, 64 zero
    // bytes stand for ids 3 and 4, and 96 go to the transforms.
    zeros(aabb, 32 * (id - next));
    zeros(xforms, 48 * (id - next));
    rows.getValueAsBytea(row, 1, bytes);
    bytes.resize(48, 0); // a record of another size would shift every later one
    xforms.write(bytes.data(), 48);
    if (rows.getValueAsBytea(row, 2, bytes) && bytes.size() == 24) std::memcpy(box, bytes.data(), 24);
    aabb.write(reinterpret_cast<const char*>(box), 24);
    for (int a = 0; a < 3; ++a) {
      lo[a] = std::min(lo[a], box[a]);
      hi[a] = std::max(hi[a], box[a + 3]);
    }
    // A box left NULL has no diagonal, which the table holds as 0.
    float diagonal = 0;
    int obbLength = 0;
    const char* obb = rows.getValueAsByteaConstRef(row, 4, obbLength);
    std::string why;
    if (obbLength >= 0 && !ObbDiagonalSquared(obb, obbLength, diagonal, why)) {
      // Worded as when the server's function refused the statement.
      critical("Can't get Full Geometries table " + why + " (geometry " + std::to_string(id) + ")");
      return false;
    }
    put(aabb, model);
    put(aabb, diagonal);
    smallest = std::min(smallest, diagonal);
    largest = std::max(largest, diagonal);
    ++instances[model];
    // Widened first, so that the largest 32-bit id does not wrap to 0 and let smaller ids pass.
    next = std::uint64_t(id) + 1;
  }
  // Byte 8 is just past the version and n. With no rows, lo and smallest are written as the
  // largest float and hi as its negative.
  aabb.seekp(8);
  put(aabb, *std::max_element(instances.begin(), instances.end()));
  aabb.write(reinterpret_cast<const char*>(lo), 12);
  aabb.write(reinterpret_cast<const char*>(hi), 12);
  put(aabb, smallest);
  put(aabb, largest);
  if (!closed(aabb) || !closed(xforms)) {
    critical("Can't write " + aabbPath);
    return false;
  }

  if (!query.execSynchronous("SELECT source_model_build_id, source_model_id, icount, vcount, highdef_version FROM "
                             "\"ZeRirAro\".\"SourceModels\" ORDER BY source_model_build_id")) {
    critical("Fail to retrieve source model table cache");
    return false;
  }
  std::ofstream models(folderUtf8 + "/" + sFileNameSourceModelsTable, std::ios::binary | std::ios::trunc);
  if (!models.is_open()) {
    critical("Can't get open SourceModels file stream");
    return false;
  }
  put(models, sGeometricCacheVersion);
  put(models, m);
  next = 1;
  for (int row = 0; row < rows.getRowCount(); ++row) {
    if (qz::qzCancelFlag::IsRaised(&cancel)) return false;
    const std::uint32_t id = std::uint32_t(rows.getValueAsInt32(row, 0));
    if (!ascending(id, next, m, "SourceModels")) return false;
    // Records of 16 bytes, four 32-bit columns each, follow an 8-byte header.
    zeros(models, 16 * (id - next));
    for (int column = 1; column <= 4; ++column) put(models, std::uint32_t(rows.getValueAsInt32(row, column)));
    next = std::uint64_t(id) + 1;
  }
  if (!closed(models)) return false;

  const std::string materialsPath = folderUtf8 + "/" + sFileNameMaterialsTable;
  std::ofstream materials(materialsPath, std::ios::binary | std::ios::trunc);
  if (!materials.is_open()) {
    critical("Can't get open Materials file stream " + materialsPath);
    return false;
  }
  put(materials, sGeometricCacheVersion);
  put(materials, k);
  put(materials, m);
  if (!query.execSynchronous(
          "SELECT material_build_id, material_data FROM \"ZeRirAro\".\"Materials\" ORDER BY material_build_id")) {
    critical("Fail to retrieve materials table " + query.getLastErrorMsg());
    return false;
  }
  const std::vector<std::uint8_t> fallback = ofMirror::DbDefaultMaterial();
  std::uint64_t written = 0;
  for (int row = 0; row < rows.getRowCount(); ++row) {
    if (qz::qzCancelFlag::IsRaised(&cancel)) return false;
    const std::uint32_t id = std::uint32_t(rows.getValueAsInt32(row, 0));
    if (id == 0 || !ascending(id, written + 1, k, "Materials")) return false;
    // With 2 written and id 5, the fallback goes out for 3 and 4; then the row itself follows.
    for (; written + 1 < id; ++written) materials.write(reinterpret_cast<const char*>(fallback.data()), 15);
    if (rows.getValueAsBytea(row, 1, bytes) && bytes.size() == 15) materials.write(bytes.data(), 15);
    else materials.write(reinterpret_cast<const char*>(fallback.data()), 15);
    ++written;
  }
  // The 12 bytes are the version, k and m; for k = 4 the pairs start at 72. tellp gives -1 on a
  // failed stream, which cannot equal this, so the test catches failed writes as well as a short
  // table.
  const std::uint64_t pairsAt = 12 + 15 * std::uint64_t(k);
  if (std::uint64_t(materials.tellp()) != pairsAt) return false;

  if (!query.execSynchronous("SELECT source_model_build_id, materials FROM \"ZeRirAro\".\"SourceModelsMaterials\""))
    return false;
  // One pair per build id: the number of material ids and the index of the first, counted in
  // 4-byte ids from the end of the pair table. If model 2 comes first with three ids and model 1
  // next with two, they get {3, 0} and {2, 3}. Row order is therefore free, and a model without a
  // row keeps {0, 0}.
  std::vector<std::array<std::uint32_t, 2>> pairs(m, {0, 0});
  // Reserves the pair table so that the ids can be streamed behind it while the pairs are still
  // being collected.
  zeros(materials, 8 * std::uint64_t(m));
  std::uint32_t total = 0;
  std::vector<std::int32_t> ids;
  for (int row = 0; row < rows.getRowCount(); ++row) {
    if (qz::qzCancelFlag::IsRaised(&cancel)) return false;
    const std::uint32_t id = std::uint32_t(rows.getValueAsInt32(row, 0));
    if (id == 0 || id > m) {
      critical("Source model build id outside the table in SourceModelsMaterials: " + std::to_string(id));
      return false;
    }
    rows.getValueAsInt32Array(row, 1, ids);
    pairs[id - 1][0] = std::uint32_t(ids.size());
    if (!ids.empty()) {
      pairs[id - 1][1] = total;
      materials.write(reinterpret_cast<const char*>(ids.data()), std::streamsize(4 * ids.size()));
      total += std::uint32_t(ids.size());
    }
  }
  materials.seekp(std::streamoff(pairsAt));
  materials.write(reinterpret_cast<const char*>(pairs.data()), std::streamsize(8 * pairs.size()));
  if (std::uint64_t(materials.tellp()) != pairsAt + 8 * std::uint64_t(m)) return false;
  return closed(materials);
}

} // namespace of
