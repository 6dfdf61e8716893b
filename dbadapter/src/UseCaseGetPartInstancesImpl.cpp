/*
 * Fetches part instances from the database for a list of ids, in one of two modes that prepare
 * picks and stores in mByIds. In one mode the reply is a single cell of id ranges, which ReadPairs
 * expands into a flat list. In the other it is a table of instance classes, which readResult
 * groups by part and completes with geometry ids and a box. The order is prepare, buildStatement,
 * readResult: the statement uses up the encoded ids, and the reader relies on mByIds to know which
 * reply shape to expect.
 */
#include <KevraneDBAdapter/UseCaseGetPartInstancesImpl.h>

#include <KevraneDBAdapter/InstanceIdToGeomIdConverter.h>
#include <KevraneDBAdapter/MixArray.h>
#include <KevraneDBAdapter/SessionSchemaName.h>
#include <KevraneDBAdapter/kvGenericResult.h>

#include "SolverResultReader.h"

#include <TaskCore/UseCaseGetPartInstances.h>
#include <TaskCore/VisibilityContext.h>

#include <LiveGenCore/ofGeometricDbCache.h>
#include <qzPgDatabase/qzPostgreBinaryQueryInterface.h>

namespace kv::kvimpl {

namespace {

using filtermgrprivate::SolverResultReader;

constexpr int kColumnCount = 5;

// The part instances of (first, last) pairs, both included. The pairs come
// from the server: the total is counted in 64 bits before anything is
// allocated, and a negative id or more ids than the build can have empties
// the list.
void ReadPairs(const std::vector<std::int32_t>& pairs, std::uint32_t maxCount, std::vector<std::uint32_t>& out) {
  out.clear();
  // Ids come in twos, so an odd count has no valid reading and gives an empty list.
  if (pairs.empty() || pairs.size() % 2) return;
  std::uint64_t total = 0;
  for (std::size_t i = 0; i < pairs.size(); i += 2) {
    if (pairs[i] < 0 || pairs[i + 1] < 0) return;
    // A reversed pair such as (9, 4) counts for nothing here and is also skipped by the filling
    // loop, so the reserved size stays exact. With (3, 5) and (9, 9) the total is 3 + 1 = 4.
    if (pairs[i + 1] >= pairs[i]) total += std::uint64_t(pairs[i + 1] - pairs[i]) + 1;
    // Testing after each pair stops the count early, so the filling loop below never starts on an
    // oversized reply.
    if (total > maxCount) return;
  }
  out.reserve(std::size_t(total));
  // The counter is 64 bits wide because a pair may end at 2147483647: a 32-bit one would overflow
  // on the last increment instead of ending the loop.
  for (std::size_t i = 0; i < pairs.size(); i += 2)
    for (std::int64_t id = pairs[i]; id <= pairs[i + 1]; ++id) out.push_back(std::uint32_t(id));
}

} // namespace

UseCaseGetPartInstancesImpl::UseCaseGetPartInstancesImpl()
    : UseCaseImplInterface(new kv::client::UseCaseGetPartInstances) {}

UseCaseGetPartInstancesImpl::~UseCaseGetPartInstancesImpl() = default;

bool UseCaseGetPartInstancesImpl::prepare(const kv::client::UseCaseInterface* input) {
  const auto* question = static_cast<const kv::client::UseCaseGetPartInstances*>(input);
  mIds.clear();
  const kv::client::IdList* ids = question->getGiids();
  // The getGiids list wins when both lists are set; getPidAndLids is read only when the first is
  // absent. mByIds is true for this second case, and both buildStatement and readResult branch on
  // it.
  mByIds = !ids;
  if (mByIds) ids = question->getPidAndLids();
  // Without either list there is nothing to ask, and mIds stays empty.
  if (!ids) return false;
  EncodeIdSet(ids->getList(kv::BuildSource), mIds);
  if (kv::client::VisibilityContext* visibility = question->getDependencies().visibilityContext)
    visibility->prepareForFiltering();
  return true;
}

bool UseCaseGetPartInstancesImpl::buildStatement(qz::pg::qzPostgreBinaryQueryInterface& query, bool& rowByRow,
                                                 const UseCaseServerIds& ids, const std::string& sessionId) {
  using namespace qz::pg;
  rowByRow = false;
  const std::string schema = QuoteSessionSchemaName(sessionId);
  bool bound = false;
  if (mByIds) {
    const std::string sql = "SELECT rinstanceclassid, rpartorlinkid, rinstanceidmixarray, rsubleafmin , rsubleafmax "
                            "FROM " +
                            schema + ".getInstancesFromMetadataDocIds(kv_int4setconv_int4('m',$1,'s'),$2,$3)";
    // The && chain binds parameters only once the statement is accepted, and the first failure
    // makes the whole method return false. Positions start at 1 to match $1, $2 and $3.
    bound = query.setStatement(sql, {PG_INT4_ARRAY, PG_INT8, PG_INT8}, false) &&
            query.setParameterValueAsInt32Array(1, mIds) &&
            query.setParameterValueAsInt64(2, std::int64_t(ids.visibilityContextId)) &&
            query.setParameterValueAsInt64(3, std::int64_t(ids.confContextId));
  } else {
    std::string sql = "WITH selectedinstances AS (SELECT kv_int4_agg(instanceid,'r') AS sel FROM "
                      "\"Metadata\".\"PartInstancesLeaves\" WHERE geometryinstanceid ^@> "
                      "kv_int4setconv_int4('m',$1,'r'))";
    // One context at most limits the selection, and the visibility context takes precedence. The
    // table name below tests the same id, so table and $2 agree: with visibility 0 and conf 12,
    // the query reads "ConfCtx" where ctxid is 12.
    const std::uint64_t context = ids.visibilityContextId ? ids.visibilityContextId : ids.confContextId;
    if (context) {
      sql += "SELECT kv_int4range_intersection(sel,(SELECT partinstancesleavesrangecache FROM " + schema +
             (ids.visibilityContextId ? ".\"VisibilityCtx\"" : ".\"ConfCtx\"") +
             " WHERE ctxid=$2)) FROM selectedinstances;";
      bound = query.setStatement(sql, {PG_INT4_ARRAY, PG_INT8}, false) &&
              query.setParameterValueAsInt32Array(1, mIds) &&
              query.setParameterValueAsInt64(2, std::int64_t(context));
    } else {
      sql += "SELECT sel FROM selectedinstances;";
      bound = query.setStatement(sql, {PG_INT4_ARRAY}, false) && query.setParameterValueAsInt32Array(1, mIds);
    }
  }
  // Swapping with a temporary gives the memory back, which clear() would not do. It also means a
  // statement can be built only once per prepare: a second call would bind an empty id list.
  std::vector<std::int32_t>().swap(mIds);
  return bound;
}

void UseCaseGetPartInstancesImpl::readResult(const kvGenericResult& result,
                                             kv::client::InstanceIdToGeomIdConverter& converter,
                                             const of::ofGeometricDbCache& geometricDbCache,
                                             const std::atomic<bool>& canceled, std::string& error) {
  auto& answer = static_cast<kv::client::UseCaseGetPartInstances&>(*mUseCase);
  if (!result.isValid()) {
    error = "Unexpected query result";
    return;
  }
  const int rows = result.getHeldRowCount();
  if (!mByIds) {
    // A reply without rows or columns leaves the answer as it was and is not reported as an error.
    if (rows < 1 || result.getColumnCount() < 1) return;
    std::vector<std::int32_t> pairs;
    // A cell that can't be read as an array is treated as no pairs, so the list ends up empty.
    if (!result.getValueAsInt32Array(0, 0, pairs)) pairs.clear();
    ReadPairs(pairs, SolverResultReader::MaxIdCount(converter), answer.getPiidResult().editList(kv::BuildSource));
    return;
  }
  // The columns are read by position below, so a reply of another width is refused before any row
  // is used.
  if (result.getColumnCount() != kColumnCount) {
    error = "Unexpected query result";
    return;
  }
  auto& entries = answer.getPartInstanceResult();
  const std::uint32_t maxCount = SolverResultReader::MaxIdCount(converter);
  std::vector<std::int32_t> mixArray;
  for (int row = 0; row < rows; ++row) {
    // Cancelling keeps the rows read so far. The flag is a plain stop request that guards no other
    // data, so relaxed ordering is enough.
    if (canceled.load(std::memory_order_relaxed)) break;
    kv::client::PartInstanceClassResult instanceClass;
    instanceClass.instanceClassId =
        kv::tPartInstanceClassId(std::uint32_t(result.getValueAsInt32(row, 0)), kv::BuildSource);
    // A cell that is neither NULL nor an array is a row the reply announced
    // but does not hold (or a broken one): the rows end there.
    if (!result.getValueAsInt32Array(row, 2, mixArray)) {
      if (!result.isValueNull(row, 2)) break;
      mixArray.clear();
    }
    SolverResultReader::DecodePartInstances(mixArray, instanceClass.partInstances.editList(kv::BuildSource), maxCount);
    // The smallest and largest leaf form one (first, last) pair, the layout that RangeArray
    // conversion takes.
    const std::vector<int> leaves = {result.getValueAsInt32(row, 3), result.getValueAsInt32(row, 4)};
    converter.getGeomIdFromInstanceIdArray(leaves, kv::client::InstanceIdToGeomIdConverter::RangeArray,
                                           instanceClass.geometryInstances);
    const std::vector<std::uint32_t>& geometry = instanceClass.geometryInstances.getList(kv::BuildSource);
    geometricDbCache.getGeometricInstanceAABB(geometry, instanceClass.box);
    // Indexing creates the entry on the first row of a part, and later rows with the same part id
    // add to it.
    kv::client::PartInstanceResults& entry =
        entries[kv::tPartId(std::uint32_t(result.getValueAsInt32(row, 1)), kv::BuildSource)];
    // This copy must come before the move below: geometry refers to the list inside instanceClass,
    // whose content is handed over by the move.
    std::vector<std::uint32_t>& all = entry.geometryInstances.editList(kv::BuildSource);
    all.insert(all.end(), geometry.begin(), geometry.end());
    entry.instanceClasses.push_back(std::move(instanceClass));
  }
  // Classes of one part can share geometry, so each list is sorted and reduced once after the last
  // row instead of on every row. Classes holding {4, 7} and {7, 9} first give 4, 7, 7, 9 and then
  // 4, 7, 9.
  for (auto& [part, entry] : entries) {
    if (canceled.load(std::memory_order_relaxed)) break;
    entry.geometryInstances.allSortAndRemoveDuplicated();
  }
}

} // namespace kv::kvimpl
