/*
 * Exports the instances whose leaves overlap a given selection, one record per row with parent,
 * part, link, transformation and status. prepare() picks the source of the selection: a leaf list
 * first, then solvers, then the visibility context. The choice reaches buildStatement() through
 * mFromSolvers and through whether mLeafArray is empty. Each source has its own WITH clause, and
 * all of them feed the same body, so readResult() need not know which was used.
 */
#include <KevraneDBAdapter/UseCaseGetHierarchyImpl.h>

#include <KevraneDBAdapter/MixArray.h>
#include <KevraneDBAdapter/PackedTransformation.h>
#include <KevraneDBAdapter/SessionSchemaName.h>
#include <KevraneDBAdapter/kvGenericResult.h>

#include <TaskCore/UseCaseGetHierarchy.h>
#include <TaskCore/VisibilityContext.h>

#include <qzPgDatabase/qzPostgreBinaryQueryInterface.h>

#include <algorithm>
#include <array>

namespace kv::kvimpl {

namespace {

// Expects a preceding WITH that defines `s` with a range array column `pirange`. An instance
// matches when its subleaf range overlaps that array: one spanning 10 to 20 is returned for leaf
// 15, which brings in the nodes above a leaf. The test on parentid drops instances without a
// parent, and also the all-null row that the LEFT JOIN gives when nothing overlaps. Rows are
// sorted by depth, then by link.
constexpr char kBody[] =
    "SELECT pi.parentid,pi.instanceid,pi.partid,pi.geometryinstanceid,pix.xform,pi.statusbitfield, "
    "(pi.subleafmin=pi.subleafmax) AND (pi.subleafmin=pi.instanceid), pi.linkid, pi.instancemdid FROM "
    "\t\t\ts LEFT JOIN \t\t\t\"Metadata\".\"PartInstances\" AS pi  ON "
    "kv_int4range_overlap_rangearray(ARRAY[pi.subleafmin,pi.subleafmax],pirange)\t\t\tLEFT JOIN "
    "\"Metadata\".\"PartInstancesNodes\" AS ppi ON ppi.instanceid=pi.parentid\t\t\tLEFT JOIN "
    "\"Metadata\".\"PartsChildsXform\" AS pix ON (ppi.partid,pi.linkid)=(pix.partid,pix.linkid)\t\t\tWHERE NOT "
    "pi.parentid IS NULL \t\t\tORDER BY (pi.depth, pi.linkid);";

// Same order as the select list of kBody and as the column indices in readResult(); the three have
// to change together.
constexpr std::array<qz::pg::PgType, 9> kColumnTypes = {
    qz::pg::PG_INT4, qz::pg::PG_INT4, qz::pg::PG_INT4, qz::pg::PG_INT4, qz::pg::PG_BYTEA,
    qz::pg::PG_INT2, qz::pg::PG_BOOL, qz::pg::PG_INT4, qz::pg::PG_INT4};

bool hasExpectedShape(const kvGenericResult& result) {
  if (!result.isValid() || result.getColumnCount() != int(kColumnTypes.size())) return false;
  for (std::size_t column = 0; column < kColumnTypes.size(); ++column)
    if (result.getColumnType(int(column)) != kColumnTypes[column]) return false;
  return true;
}

template <class Id> Id buildId(const kvGenericResult& result, int row, int column) {
  return Id(std::uint32_t(result.getValueAsInt32(row, column)), kv::BuildSource);
}

} // namespace

UseCaseGetHierarchyImpl::UseCaseGetHierarchyImpl() : UseCaseImplInterface(new kv::client::UseCaseGetHierarchy) {}

UseCaseGetHierarchyImpl::~UseCaseGetHierarchyImpl() = default;

bool UseCaseGetHierarchyImpl::prepare(const kv::client::UseCaseInterface* input) {
  const auto* question = static_cast<const kv::client::UseCaseGetHierarchy*>(input);
  mLeafArray.clear();
  // Reset for each question, because buildStatement() looks at this flag before the leaf array and
  // a leftover true would hide the leaves.
  mFromSolvers = false;
  const kv::tPIIDVector* leaves = question->getSrcLeaves();
  if (leaves && !leaves->empty(kv::BuildSource)) {
    // The answer is a set, so the leaves may come in any order; an id with
    // bit 31 set names no instance and is not asked for.
    EncodeIdSet(leaves->getList(kv::BuildSource), mLeafArray);
    // If no id survives the encoding, the question counts as having no leaves and the next source
    // is tried. An empty array is also how buildStatement() recognises the visibility context.
    if (!mLeafArray.empty()) return true;
  }
  // Only the presence of solvers matters here; their server ids arrive in buildStatement() through
  // `ids`.
  if (question->getSrcSolvers()) {
    mFromSolvers = true;
    return true;
  }
  kv::client::VisibilityContext* visibility = question->getDependencies().visibilityContext;
  // With no leaves, solvers or visibility context there is nothing to select by, so the question
  // is refused.
  if (!visibility) return false;
  visibility->prepareForFiltering();
  return true;
}

bool UseCaseGetHierarchyImpl::buildStatement(qz::pg::qzPostgreBinaryQueryInterface& query, bool& rowByRow,
                                             const UseCaseServerIds& ids, const std::string& sessionId) {
  using namespace qz::pg;
  rowByRow = false;
  bool bound = false;
  if (mFromSolvers) {
    const std::string sql = "WITH s AS (SELECT public.kv_int4range_op(1::int2,partinstancesleavesrangecache) AS "
                            "pirange FROM " +
                            QuoteSessionSchemaName(sessionId) + ".\"Solvers\" WHERE solverid=ANY($1))" + kBody;
    // Copied because the parameter is an int8 array and needs signed 64-bit elements.
    const std::vector<std::int64_t> solverIds(ids.solverIds.begin(), ids.solverIds.end());
    bound = query.setStatement(sql, {PG_INT8_ARRAY}, false) && query.setParameterValueAsInt64Array(1, solverIds);
  } else if (mLeafArray.empty()) {
    // Reads the leaf ranges stored with the visibility context and does not compute them here.
    const std::string sql = "WITH s AS (SELECT partinstancesleavesrangecache AS pirange FROM " +
                            QuoteSessionSchemaName(sessionId) + ".\"VisibilityCtx\" WHERE ctxid=$1)" + kBody;
    bound = query.setStatement(sql, {PG_INT8}, false) &&
            query.setParameterValueAsInt64(1, std::int64_t(ids.visibilityContextId));
  } else {
    // Leaf ids are first turned into the subleaf ranges of their instances, since kBody compares
    // subleaf ranges and not instance ids.
    const std::string sql = std::string("WITH instanceranges AS ( SELECT kv_int4setconv_int4('m',$1,'r') as "
                                        "r),\t\t\t\ts AS ( SELECT kv_int4_agg(subleafmin,subleafmax,'r') AS pirange "
                                        "FROM \"Metadata\".\"PartInstances\" WHERE instanceid ^@> (SELECT r FROM "
                                        "instanceranges))") +
                            kBody;
    bound = query.setStatement(sql, {PG_INT4_ARRAY}, false) && query.setParameterValueAsInt32Array(1, mLeafArray);
  }
  std::vector<std::int32_t>().swap(mLeafArray);
  return bound;
}

void UseCaseGetHierarchyImpl::readResult(const kvGenericResult& result, kv::client::InstanceIdToGeomIdConverter&,
                                         const of::ofGeometricDbCache&, const std::atomic<bool>& canceled,
                                         std::string& error) {
  if (!hasExpectedShape(result)) {
    error = "Unexpected query result";
    return;
  }
  auto& records = static_cast<kv::client::UseCaseGetHierarchy&>(*mUseCase).getResult();
  const int rows = result.getHeldRowCount();
  // Records are appended, so the present size is added. Without std::max a row count of -1 would
  // become a huge size_t and reserve() would throw.
  records.reserve(records.size() + std::size_t(std::max(rows, 0)));
  for (int row = 0; row < rows; ++row) {
    if (canceled.load(std::memory_order_relaxed)) return;
    kv::HierarchyExportResult record;
    record.parentId = buildId<kv::tPartInstanceId>(result, row, 0);
    record.instanceId = buildId<kv::tPartInstanceId>(result, row, 1);
    record.partId = buildId<kv::tPartId>(result, row, 2);
    record.geometryInstanceId = buildId<kv::tGeometryInstanceId>(result, row, 3);
    int length = 0;
    // The transformation comes from a LEFT JOIN and is null when no child link matches. Decode()
    // then gets a null pointer with length 0, and a negative length is raised to 0 as well.
    const char* packed = result.isValueNull(row, 4) ? nullptr : result.getValueAsByteaConstRef(row, 4, length);
    record.transformation = PackedTransformation::Decode(packed, packed ? std::size_t(std::max(length, 0)) : 0);
    record.statusBits = result.getValueAsInt16(row, 5);
    record.isLeaf = result.getValueAsBool(row, 6);
    record.linkId = buildId<kv::tLinkId>(result, row, 7);
    record.instanceMdId = buildId<kv::tInstanceMetadataId>(result, row, 8);
    records.push_back(record);
  }
}

} // namespace kv::kvimpl
