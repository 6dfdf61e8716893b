/*
 * Reads single facts from a PostgreSQL database: the build properties, the largest ids, the list
 * of source models and the transform of one geometry. The constructor opens one connection, and
 * the query methods run their own synchronous query objects on it. Results come back by return
 * value or reference argument, and most failures also leave a text in one shared error string.
 * isValid tests just that string, so a failed statement makes it false as much as a failed open
 * does.
 */
#include <LiveGenCore/ofGeometricDbClient.h>

#include <qzPgDatabase/qzPostgreConnection.h>
#include <qzPgDatabase/qzPostgreSynchronousBinaryQuery.h>

#include <cstring>

namespace of {

// A stored transform is 12 floats of 4 bytes: three for the translation, then nine for the matrix,
// as getTransform unpacks them.
const int ofGeometricDbClient::sDbTransformBufferSizeHomogeneous = 48;
const int ofGeometricDbClient::sDbOBBBufferSizeHomogeneous = 60;
const int ofGeometricDbClient::sDbAABBBufferSizeHomogeneous = 24;

struct ofGeometricDbClient::Private {
  explicit Private(const qz::pg::qzPostgreConnectionParameters& parameters) : mConnection(parameters) {}
  qz::pg::qzPostgreConnection mConnection;
  std::string mLastError;

  /// One value of a one-row statement; 0 for NULL (an empty table) or
  /// another row count, and 0 with the error text when the statement fails.
  std::uint32_t single(const std::string& sql, const char* failure) {
    qz::pg::qzPostgreSynchronousBinaryQuery query(mConnection);
    if (!query.execSynchronous(sql)) {
      mLastError = failure + query.getLastErrorMsg();
      return 0;
    }
    const auto& result = query.getResult();
    if (result.getRowCount() != 1 || result.isValueNull(0, 0)) return 0;
    return std::uint32_t(result.getValueAsInt32(0, 0));
  }
};

ofGeometricDbClient::ofGeometricDbClient(const qz::pg::qzPostgreConnectionParameters& parameters)
    : d(std::make_unique<Private>(parameters)) {
  if (!d->mConnection.open()) d->mLastError = "Fail to open DB connection";
}

// Defaulted here, where Private is a complete type, because unique_ptr needs that to delete it.
ofGeometricDbClient::~ofGeometricDbClient() = default;

qz::pg::qzPostgreConnection& ofGeometricDbClient::editConnection() { return d->mConnection; }
bool ofGeometricDbClient::isValid() const { return d->mLastError.empty(); }
const std::string& ofGeometricDbClient::getLastError() const { return d->mLastError; }

bool ofGeometricDbClient::getAllBuildProperties(ofBuildProperties& properties) {
  // Cleared before the query, so a failed statement does not leave the caller with values from an
  // earlier call.
  properties = ofBuildProperties();
  qz::pg::qzPostgreSynchronousBinaryQuery query(d->mConnection);
  if (!query.execSynchronous("SELECT jsondata FROM \"ZeRirAro\".\"BuildProperties\" WHERE id=1;")) {
    d->mLastError = "Fail to retrieve all build property, error was : " + query.getLastErrorMsg();
    return false;
  }
  if (query.getResult().getRowCount() != 1) {
    d->mLastError = "BuildProperties table is invalid";
    return false;
  }
  return properties.initFromJson(query.getResult().getValueAsJson(0, 0));
}

std::uint32_t ofGeometricDbClient::getMaxGeomId() {
  return d->single("SELECT max(geom_id) FROM \"ZeRirAro\".\"Geometries\"", "Fail to retrieve max geom id : ");
}

std::uint32_t ofGeometricDbClient::getMaxSourceModelBuildId() {
  return d->single("SELECT max(source_model_build_id) FROM \"ZeRirAro\".\"SourceModels\"",
                   "Fail to retrieve max source model id : ");
}

std::uint32_t ofGeometricDbClient::getMaxInstancePerSourceModel() {
  // COUNT gives a bigint and so does max over it; the cast to int4 brings the value to the 32 bits
  // that single() reads. A count beyond int4 makes the statement fail, which gives 0 and an error
  // text.
  const std::string sql = "WITH InstanceCount AS ( SELECT COUNT(*) AS c FROM \"ZeRirAro\".\"Geometries\" GROUP BY "
                          "source_model_id ) " +
                          std::string(14, '\t') + "SELECT max(c)::int4 FROM InstanceCount;";
  return d->single(sql, "Fail to retrieve max instance per source model : ");
}

// Fills the list so that the build id is the index: with build ids 1 and 3 it gets four entries,
// and 0 and 2 take no values from the table. Failures return false without touching the error
// text.
bool ofGeometricDbClient::getSourceModelIdList(std::vector<SourceModelBuildIdInfo>& list,
                                               std::uint32_t& maxSourceModelBuildId) {
  qz::pg::qzPostgreSynchronousBinaryQuery query(d->mConnection);
  if (!query.execSynchronous("SELECT max(source_model_build_id) FROM \"ZeRirAro\".\"SourceModels\"") ||
      query.getResult().getRowCount() != 1)
    return false;
  const auto& result = query.getResult();
  maxSourceModelBuildId = result.isValueNull(0, 0) ? 0 : std::uint32_t(result.getValueAsInt32(0, 0));
  // resize keeps entries the caller passed in, so ids absent from the table hold defaults only if
  // the list came in empty.
  list.resize(std::size_t(maxSourceModelBuildId) + 1);
  if (!query.execSynchronous(
          "SELECT source_model_id, source_model_build_id, highdef_version FROM \"ZeRirAro\".\"SourceModels\""))
    return false;
  for (int row = 0; row < result.getRowCount(); ++row) {
    const std::uint32_t id = std::uint32_t(result.getValueAsInt32(row, 1));
    if (id > maxSourceModelBuildId) return false; // a negative id too: it would index past the list
    list[id].mSourceModelId = std::uint32_t(result.getValueAsInt32(row, 0));
    list[id].mHighDefVersion = std::uint32_t(result.getValueAsInt32(row, 2));
  }
  return true;
}

bool ofGeometricDbClient::getTransform(std::uint32_t geomId, qz::qzGenericTransformation<float>& transform) {
  // On every failure below the caller is left with the identity.
  transform.MakeIdentity();
  qz::pg::qzPostgreSynchronousBinaryQuery query(d->mConnection);
  if (!query.execSynchronous("SELECT xform FROM \"ZeRirAro\".\"Geometries\" WHERE geom_id=" + std::to_string(geomId))) {
    d->mLastError = "Fail to retrieve xform : " + query.getLastErrorMsg();
    return false;
  }
  std::vector<char> bytes;
  if (query.getResult().getRowCount() != 1 || !query.getResult().getValueAsBytea(0, 0, bytes)) {
    d->mLastError = "Fail to retrieve xform";
    return false;
  }
  if (bytes.size() != std::size_t(sDbTransformBufferSizeHomogeneous)) {
    d->mLastError = "Fail to retrieve xform, invalid buffer";
    return false;
  }
  float values[12];
  std::memcpy(values, bytes.data(), sizeof values);
  transform.SetTranslate({values[0], values[1], values[2]});
  // The true argument tells Wm4 that the nine floats are in row-major order.
  transform.SetMatrix(Wm4::Matrix3<float>(values + 3, true));
  return true;
}

} // namespace of
