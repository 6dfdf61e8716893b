/*
 * Asks the server what a single filter selects and returns it both as part instances and as
 * geometry instances. prepare() turns the filter into an SQL function name and a list of binary
 * parameters, and buildStatement() passes these, with the ids of the visibility and configuration
 * contexts, to a function in the session's schema. One integer array comes back, which
 * readResult() decodes twice. The parameters are released once bound, so prepare() must run again
 * before another statement.
 */
#include <KevraneDBAdapter/UseCaseGetFilterContentImpl.h>

#include <KevraneDBAdapter/FilterImplementationKevrane.h>
#include <KevraneDBAdapter/InstanceIdToGeomIdConverter.h>
#include <KevraneDBAdapter/SessionSchemaName.h>
#include <KevraneDBAdapter/kvGenericResult.h>

#include "SolverResultReader.h"

#include <TaskCore/UseCaseGetFilterContent.h>

#include <qzPgDatabase/qzPostgreBinaryQueryInterface.h>
#include <qzSystem/qzLog.h>
#include <qzSystem/qzLogObject.h>

namespace kv::kvimpl {

UseCaseGetFilterContentImpl::UseCaseGetFilterContentImpl()
    : UseCaseImplInterface(new kv::client::UseCaseGetFilterContent) {}

UseCaseGetFilterContentImpl::~UseCaseGetFilterContentImpl() = default;

bool UseCaseGetFilterContentImpl::prepare(const kv::client::UseCaseInterface* input) {
  const auto* question = static_cast<const kv::client::UseCaseGetFilterContent*>(input);
  mFunctionName.clear();
  mFunctionParameters.clear();
  const kv::client::Filter* filter = question->getFilter();
  // A question without a filter is no failure: it goes on with an empty function name and no
  // parameters.
  if (!filter) return true;
  mFunctionName = FilterImplementationKevrane::GetSqlFunctionName(filter->getFilterType());
  QString error;
  FilterImplementationKevrane::BuildSqlFunctionParameters(question->getAttributeDict(), filter, mFunctionParameters,
                                                          error, nullptr, nullptr);
  // Two things can fail: the type may have no function name, or building the parameters may leave
  // a message. The builder's own message wins, and the generic text is used only when there is
  // none.
  if (!mFunctionName.empty() && error.isEmpty()) return true;
  if (error.isEmpty()) error = "the filter's type has no filter function";
  qz::qzLogObject(qz::CRITICAL, "", qz::qzLog::editPtr())
      << "UseCaseGetFilterContentImpl " << error.toUtf8().toStdString();
  return false;
}

bool UseCaseGetFilterContentImpl::buildStatement(qz::pg::qzPostgreBinaryQueryInterface& query, bool& rowByRow,
                                                 const UseCaseServerIds& ids, const std::string& sessionId) {
  using namespace qz::pg;
  rowByRow = false;
  const std::string sql = "SELECT " + QuoteSessionSchemaName(sessionId) + ".filters_getfiltercontent($1,$2,$3,$4)";
  const bool bound = query.setStatement(sql, {PG_INT8, PG_INT8, PG_TEXT, PG_BYTEA_ARRAY}, false) &&
                     query.setParameterValueAsInt64(1, std::int64_t(ids.visibilityContextId)) &&
                     query.setParameterValueAsInt64(2, std::int64_t(ids.confContextId)) &&
                     query.setParameterValueAsText(3, mFunctionName) &&
                     query.setParameterValueAsByteaArray(4, mFunctionParameters);
  // Frees the parameter memory after binding; the function name stays until the next prepare().
  std::vector<std::vector<char>>().swap(mFunctionParameters);
  return bound;
}

void UseCaseGetFilterContentImpl::readResult(const kvGenericResult& result,
                                             kv::client::InstanceIdToGeomIdConverter& converter,
                                             const of::ofGeometricDbCache&, const std::atomic<bool>&,
                                             std::string& error) {
  // The statement is a single function call, so anything but one row is treated as a failure.
  if (!result.isValid() || result.getRowCount() != 1 || result.getColumnCount() < 1) {
    error = "UseCaseGetFilterContentImpl invalid row count";
    return;
  }
  std::vector<std::int32_t> array;
  if (!result.getValueAsInt32Array(0, 0, array)) {
    error = "Fail to retrieve mix array";
    return;
  }
  auto& answer = static_cast<kv::client::UseCaseGetFilterContent&>(*mUseCase).editResult();
  using filtermgrprivate::SolverResultReader;
  // The array goes first to the part instance list, with a limit taken from the converter passed
  // to the decoder, and then unchanged to the converter for the geometry ids.
  SolverResultReader::DecodePartInstances(array, answer.piids.editList(kv::BuildSource),
                                          SolverResultReader::MaxIdCount(converter));
  // MixedArray names the encoding of the input; arrays of minimum and maximum pairs go in as
  // RangeArray instead.
  converter.getGeomIdFromInstanceIdArray(array, kv::client::InstanceIdToGeomIdConverter::MixedArray, answer.giids);
}

} // namespace kv::kvimpl
