/*
 * Finds the geometry instances that belong to one part or to a set of part instances. prepare()
 * decides which by whether the question has an instance list, and mByPart carries the choice to
 * buildStatement(). That method picks one of three statements, each giving a single array of
 * subleaf ranges, which readResult() hands to the converter.
 */
#include <KevraneDBAdapter/UseCaseGetGeometryInstancesImpl.h>

#include <KevraneDBAdapter/InstanceIdToGeomIdConverter.h>
#include <KevraneDBAdapter/MixArray.h>
#include <KevraneDBAdapter/kvGenericResult.h>

#include <TaskCore/UseCaseGetGeometryInstances.h>

#include <qzPgDatabase/qzPostgreBinaryQueryInterface.h>

namespace kv::kvimpl {

namespace {
// Part ids are 30-bit values; anything above names no part.
constexpr std::uint32_t kFirstInvalidPartId = 0x40000000u;
} // namespace

UseCaseGetGeometryInstancesImpl::UseCaseGetGeometryInstancesImpl()
    : UseCaseImplInterface(new kv::client::UseCaseGetGeometryInstances) {}

UseCaseGetGeometryInstancesImpl::~UseCaseGetGeometryInstancesImpl() = default;

bool UseCaseGetGeometryInstancesImpl::prepare(const kv::client::UseCaseInterface* input) {
  const auto* question = static_cast<const kv::client::UseCaseGetGeometryInstances*>(input);
  mInstanceIds.clear();
  // The pointer decides, not the content: a list that is present but empty still asks by instance
  // and does not fall back to the part.
  if (const kv::tPIIDVector* instances = question->getPiids()) {
    mByPart = false;
    EncodeIdSet(instances->getList(kv::BuildSource), mInstanceIds);
  } else {
    mByPart = true;
    const std::uint32_t part = question->getPid().value();
    // 0x3FFFFFFF is kept, while 0x40000000 becomes 0. The bound also keeps the later cast to a
    // signed int4 from turning negative.
    mPartId = part < kFirstInvalidPartId ? part : 0;
  }
  return true;
}

bool UseCaseGetGeometryInstancesImpl::buildStatement(qz::pg::qzPostgreBinaryQueryInterface& query, bool& rowByRow,
                                                     const UseCaseServerIds&, const std::string&) {
  using namespace qz::pg;
  rowByRow = false;
  bool bound = false;
  if (mByPart) {
    bound = query.setStatement("SELECT kv_int4_agg(subleafmin,subleafmax,'r') AS instanceid FROM "
                               "\"Metadata\".\"PartInstances\" WHERE partid=$1;",
                               {PG_INT4}, false) &&
            query.setParameterValueAsInt32(1, std::int32_t(mPartId));
  } else if (mInstanceIds.size() == 2 && mInstanceIds[0] == 1) {
    // An encoded set of two elements that starts with 1 holds a single id in the second, so {1,
    // 42} becomes a plain comparison with instanceid 42.
    bound = query.setStatement("SELECT kv_int4_agg(subleafmin,subleafmax,'r') AS instanceid FROM "
                               "\"Metadata\".\"PartInstances\" WHERE instanceid=$1;",
                               {PG_INT4}, false) &&
            query.setParameterValueAsInt32(1, mInstanceIds[1]);
  } else {
    // For larger or empty sets the server converts the encoded array to ranges and tests each
    // instance id against them.
    bound = query.setStatement("WITH instanceranges AS ( SELECT kv_int4setconv_int4('m',$1,'r') as r )SELECT "
                               "kv_int4_agg(subleafmin, subleafmax,'r') AS instanceid FROM "
                               "\"Metadata\".\"PartInstances\" WHERE instanceid ^@> (SELECT r FROM instanceranges)",
                               {PG_INT4_ARRAY}, false) &&
            query.setParameterValueAsInt32Array(1, mInstanceIds);
  }
  std::vector<std::int32_t>().swap(mInstanceIds);
  return bound;
}

void UseCaseGetGeometryInstancesImpl::readResult(const kvGenericResult& result,
                                                 kv::client::InstanceIdToGeomIdConverter& converter,
                                                 const of::ofGeometricDbCache&, const std::atomic<bool>&,
                                                 std::string& error) {
  // An aggregate without GROUP BY yields one row even when nothing matches, so another count means
  // that the query failed.
  if (!result.isValid() || result.getRowCount() != 1 || result.getColumnCount() < 1) {
    error = "Invalid row count";
    return;
  }
  std::vector<std::int32_t> ranges;
  // Null means that no instance matched: `ranges` stays empty and no error is set. Only an array
  // that is present but unreadable is an error.
  if (!result.isValueNull(0, 0) && !result.getValueAsInt32Array(0, 0, ranges)) {
    error = "Fail to retrieve range array";
    return;
  }
  auto& answer = static_cast<kv::client::UseCaseGetGeometryInstances&>(*mUseCase).getGiidResult();
  converter.getGeomIdFromInstanceIdArray(ranges, kv::client::InstanceIdToGeomIdConverter::RangeArray, answer);
}

} // namespace kv::kvimpl
