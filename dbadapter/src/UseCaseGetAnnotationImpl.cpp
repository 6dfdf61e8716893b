/*
 * Fetches annotation views, raster images and part instance transformations with one statement.
 * prepare() copies the requested ids that fit the id column and picks up the mesh driver,
 * buildStatement() binds the ids to a three-branch UNION, and readResult() sorts the mixed rows
 * into three maps of the answer. The branches share three columns, so a row's kind is read from
 * its content: a negative id is an instance, a non-negative id with a null third column is a view,
 * and the rest are rasters. buildStatement() empties the view and instance lists, so prepare() has
 * to run before each statement.
 */
#include <KevraneDBAdapter/UseCaseGetAnnotationImpl.h>

#include <KevraneDBAdapter/SessionSchemaName.h>

#include <KevraneDBAdapter/FilterManager.h>
#include <KevraneDBAdapter/PackedTransformation.h>
#include <KevraneDBAdapter/kvGenericResult.h>

#include <TaskCore/UseCaseGetAnnotation.h>

#include <LiveGenCore/UniversalQebDriver.h>
#include <LiveGenCore/qzIoDeviceByteContainerReadOnly.h>

#include <qzPgDatabase/qzPostgreBinaryQueryInterface.h>
#include <qzSceneGraph/qzAnnotationView.h>
#include <qzSceneGraph/qzCatalog.h>
#include <qzSceneGraph/qzCoreMeshDriver.h>
#include <qzSceneGraph/qzImage.h>
#include <qzSceneGraph/qzMeshManager.h>
#include <qzSystem/qzLog.h>
#include <qzSystem/qzLogObject.h>
#include <qzSystem/qzMutex.h>
#include <qzSystem/qzVariantMapImpl.h>

#include <limits>
#include <mutex>
#include <vector>

namespace kv::kvimpl {

namespace {

// The session schema name goes between head and tail. $1 holds views, $2 instances and $3 rasters.
// Instance 7 comes back as -7, while view 7 and raster 7 differ by the third column. Single blobs
// are wrapped in ARRAY[] to match the array of the instance branch, and UNION without ALL merges
// the equal rows that a repeated instance id yields.
constexpr char kStatementHead[] =
    "(\t\t\tSELECT annotationviewid,ARRAY[viewdata],null FROM \"Metadata\".\"AnnotationViews\" WHERE "
    "annotationviewid = ANY($1) \t\t) \t\tUNION \t\t(\t\tSELECT rasterid,ARRAY[rasterdata],ext FROM "
    "\"Metadata\".\"Rasters\" WHERE rasterid = ANY($3)\t\t)\t\tUNION \t\t( \t\tWITH instanceids AS ( SELECT "
    "unnest($2) AS instanceid ) \t\tSELECT -instanceid,";
constexpr char kStatementTail[] = ".getXFormOfInstance(instanceid),null FROM instanceids \t\t)\t\t";

// The id column is a signed int4 whose sign tells instances from the rest,
// so an id above the int4 range could only come back as another kind of
// row: such ids are not asked for.
bool fitsTheIdColumn(std::uint32_t id) { return id <= std::uint32_t(std::numeric_limits<std::int32_t>::max()); }

// `length` is the number of elements in the row's array, where a view or raster must have exactly
// one.
void logInternalError(std::int32_t id, std::size_t length) {
  qz::qzLogObject(qz::CRITICAL, "", qz::qzLog::editPtr())
      << "UseCaseGetAnnotationImpl internal error " << id << " " << length;
}

// Tested before any cell is read, because the sign of column 0 selects the row kind and column 1
// is unpacked as an array of blobs. The type of column 2 is not tested.
bool hasExpectedShape(const kvGenericResult& result) {
  return result.isValid() && result.getColumnCount() == 3 && result.getColumnType(0) == qz::pg::PG_INT4 &&
         result.getColumnType(1) == qz::pg::PG_BYTEA_ARRAY;
}

// The view that `bytes` hold, or null when they are anything but exactly
// one annotation view. Takes the driver's mutex into `lock` if not held.
qz::qzPointer<qz::qzAnnotationView> decodeView(const std::vector<char>& bytes,
                                               const qz::qzVariant::qzVariantMapImpl& options,
                                               std::unique_lock<qz::qzMutex>& lock, qz::qzMutex* mutex,
                                               of::UniversalQebDriver* driver) {
  if (!driver || !mutex) return nullptr;
  // The lock belongs to the caller, so a run of view rows takes the mutex once and not once per
  // view.
  if (!lock.owns_lock()) lock = std::unique_lock<qz::qzMutex>(*mutex);
  qz::qzIoDeviceByteContainerReadOnly device(bytes.data(), bytes.size());
  qz::qzCatalog<qz::qzImage> images("images");
  qz::qzCoreMeshDriver::tObjects objects;
  driver->editMeshDriver()->loadMeshes(objects, device, nullptr, options, images);
  if (objects.size() != 1) return nullptr;
  return dynamic_cast<qz::qzAnnotationView*>(objects[0].get());
}

} // namespace

UseCaseGetAnnotationImpl::UseCaseGetAnnotationImpl() : UseCaseImplInterface(new kv::client::UseCaseGetAnnotation) {}

UseCaseGetAnnotationImpl::~UseCaseGetAnnotationImpl() = default;

bool UseCaseGetAnnotationImpl::prepare(const kv::client::UseCaseInterface* input) {
  const auto* question = static_cast<const kv::client::UseCaseGetAnnotation*>(input);
  mViewIds.clear();
  mPartInstanceIds.clear();
  mRasterIds.clear();
  for (std::uint32_t id : question->getViewIds())
    if (fitsTheIdColumn(id)) mViewIds.push_back(id);
  for (std::uint32_t id : question->getPartInstances().getList(kv::BuildSource))
    if (fitsTheIdColumn(id)) mPartInstanceIds.push_back(id);
  auto& rasters = static_cast<kv::client::UseCaseGetAnnotation&>(*mUseCase).editResult().rasters;
  for (std::uint32_t id : question->getRasters()) {
    // Each requested raster gets an entry before the id is filtered, so one the database does not
    // return, or an id such as 3000000000 that is not asked for, still shows up as an empty entry.
    // Views get no such placeholder.
    rasters.try_emplace(id);
    if (fitsTheIdColumn(id)) mRasterIds.push_back(std::int32_t(id));
  }
  // The driver and its mutex are kept in members until readResult() decodes views with them.
  if (kv::kvimpl::FilterManager* manager = kv::kvimpl::FilterManager::Edit())
    manager->getQubDriver(mMeshDriverMutex, mMeshDriver);
  return true;
}

bool UseCaseGetAnnotationImpl::buildStatement(qz::pg::qzPostgreBinaryQueryInterface& query, bool& rowByRow,
                                              const UseCaseServerIds&, const std::string& sessionId) {
  using namespace qz::pg;
  const std::string sql = kStatementHead + QuoteSessionSchemaName(sessionId) + kStatementTail;
  const std::vector<std::int32_t> views(mViewIds.begin(), mViewIds.end());
  const std::vector<std::int32_t> instances(mPartInstanceIds.begin(), mPartInstanceIds.end());
  // The parameter order has to match $1, $2 and $3 in the statement text. The chain stops at the
  // first call that fails, and that failure is what the method returns.
  const bool bound = query.setStatement(sql, {PG_INT4_ARRAY, PG_INT4_ARRAY, PG_INT4_ARRAY}, false) &&
                     query.setParameterValueAsInt32Array(1, views) &&
                     query.setParameterValueAsInt32Array(2, instances) &&
                     query.setParameterValueAsInt32Array(3, mRasterIds);
  // Swapping with an empty vector gives the memory back, which clear() would not. The ids were
  // copied into the int4 arrays above.
  std::vector<std::uint32_t>().swap(mViewIds);
  std::vector<std::uint32_t>().swap(mPartInstanceIds);
  rowByRow = true;
  return bound;
}

void UseCaseGetAnnotationImpl::readResult(const kvGenericResult& result, kv::client::InstanceIdToGeomIdConverter&,
                                          const of::ofGeometricDbCache&, const std::atomic<bool>& canceled,
                                          std::string& error) {
  if (!hasExpectedShape(result)) {
    error = "Unexpected query result";
    return;
  }
  auto& answer = static_cast<kv::client::UseCaseGetAnnotation&>(*mUseCase).editResult();
  // Held over consecutive view rows only, and released on every way out.
  std::unique_lock<qz::qzMutex> driverLock;
  qz::qzVariant::qzVariantMapImpl options;
  options[qz::qzMeshManager::sOptionLoadAnnotations] = qz::qzVariant(true);
  std::vector<std::vector<char>> array;
  const int rows = result.getHeldRowCount();
  for (int row = 0; row < rows; ++row) {
    // Cancelling keeps the rows read so far and sets no error. Relaxed order is enough, as the
    // flag is only polled here.
    if (canceled.load(std::memory_order_relaxed)) return;
    const std::int32_t id = result.getValueAsInt32(row, 0);
    // An array that cannot be read counts as empty, never as its first elements.
    array.clear();
    if (!result.isValueNull(row, 1) && !result.getValueAsByteaArray(row, 1, array)) array.clear();
    const bool isView = id >= 0 && result.isValueNull(row, 2);
    // Instance and raster rows do not use the driver, so its mutex is released for them and taken
    // again at the next view.
    if (!isView && driverLock.owns_lock()) driverLock.unlock();

    if (id < 0) {
      // -2^31 has no positive counterpart: no instance can have asked for it.
      if (id == std::numeric_limits<std::int32_t>::min()) continue;
      // Levels are multiplied in array order: for [A, B] the result is the product of A and then
      // B. An empty or unreadable array stores the untouched start value.
      qz::qzGenericTransformation<float> world;
      for (const std::vector<char>& packed : array)
        world.Product(world, PackedTransformation::Decode(packed.data(), packed.size()));
      answer.instanceTransformations[kv::tPartInstanceId(std::uint32_t(-id), kv::BuildSource)] = world;
    } else if (!isView) {
      auto& raster = answer.rasters[std::uint32_t(id)];
      if (array.size() != 1) {
        logInternalError(id, array.size());
        continue;
      }
      // QByteArray copies the bytes, which it must, as `array` is cleared for the next row.
      raster.first = QByteArray(array[0].data(), qsizetype(array[0].size()));
      raster.second = result.getValueAsText(row, 2);
    } else {
      qz::qzPointer<qz::qzAnnotationView> view;
      if (array.size() != 1) {
        logInternalError(id, array.size());
      } else {
        view = decodeView(array[0], options, driverLock, mMeshDriverMutex, mMeshDriver);
        if (!view) qz::qzLogObject(qz::WARNING, "", qz::qzLog::editPtr()) << "Fail to load annotation view " << id;
      }
      // Stored even when null: a null entry means that the view's row came but could not be
      // decoded, while a view without a row has no entry.
      answer.views[std::uint32_t(id)] = view;
    }
  }
}

} // namespace kv::kvimpl
