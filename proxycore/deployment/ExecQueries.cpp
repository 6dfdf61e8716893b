#include <DaemonRelayCore/ExecQueries.h>

#include "DaemonRelayCoreLog.h"

#include <qzPgDatabase/qzPostgreConnection.h>
#include <qzPgDatabase/qzPostgreConnectionParameters.h>
#include <qzPgDatabase/qzPostgreSynchronousBinaryQuery.h>
#include <qzPgDatabase/qzPostgreSynchronousGenericQuery.h>
#include <qzSystem/qzConcurrentPool.h>
#include <qzSystem/qzMapFunctor.h>
#include <qzSystem/qzTimer.h>

#include <vector>

namespace kv::deployment {
namespace {

using kv::proxy::impl::Critical;

/// Runs one group on a connection of its own; each worker holds a copy.
class SqlFunctor {
public:
  struct Res {
    bool mSuccess = true;
    std::string mName;
    std::int64_t mElapsedMs = 0;
  };

  explicit SqlFunctor(const qz::pg::qzPostgreConnectionParameters& parameters)
      : mParameters(parameters) {}

  // The COPY helpers of a group are fed on its worker alone: no other
  // thread touches the caller's list during the map.
  void operator()(GroupOfQueries* group, Res& result) const {
    result.mSuccess = true;
    result.mName = group->mName;
    qz::qzTimer timer(true);
    qz::pg::qzPostgreConnection connection(mParameters);
    if (!connection.open()) {
      result.mSuccess = false;
    } else {
      for (SqlQuerie& query : group->mQueries) {
        if (!runOne(connection, query)) {
          result.mSuccess = false;
          break;
        }
      }
      connection.close();
    }
    result.mElapsedMs = timer.getElapsedMs();
  }

private:
  static bool runOne(qz::pg::qzPostgreConnection& connection, SqlQuerie& query) {
    if (query.mParameters.empty()) {
      qz::pg::qzPostgreSynchronousGenericQuery generic(connection);
      if (generic.execSynchronous(query.mSql, qz::pg::qzPostgreCopyCommandHelper::CopyFromCallback,
                                  qz::pg::qzPostgreCopyCommandHelper::CopyToCallback,
                                  &query.mCopyHelper))
        return true;
      Critical() << "Sql error : " << generic.getLastErrorMsg();
      return false;
    }
    qz::pg::qzPostgreSynchronousBinaryQuery binary(connection, 1);
    const std::vector<qz::pg::PgType> types(query.mParameters.size(), qz::pg::PG_TEXT);
    bool ok = binary.setStatement(query.mSql, types, true);
    for (std::size_t i = 0; ok && i < query.mParameters.size(); ++i)
      ok = binary.setParameterValueAsText(static_cast<int>(i + 1), query.mParameters[i]);
    if (ok && binary.exec()) return true;
    Critical() << "Sql error : " << binary.getLastErrorMsg();
    return false;
  }

  qz::pg::qzPostgreConnectionParameters mParameters;
};

} // namespace

bool ExecQueries(const qz::pg::qzPostgreConnectionParameters& parameters,
                 std::list<GroupOfQueries>& groups, const std::string& label, std::int64_t& elapsedMs,
                 qz::qzVariant::qzVariantMapImpl& report, qz::ConcurrentPool& pool) {
  const qz::pg::qzPostgreConnectionParameters copied = parameters;
  qz::qzTimer timer(true);
  qz::qzVariant& entry = report[label];
  if (entry.getType() != qz::qzVariant::MAP) entry = qz::qzVariant::qzVariantMapImpl();
  qz::qzVariant::qzVariantMapImpl& timings = entry.editMap();

  using tResult = SqlFunctor::Res;
  using tJob = qz::concurrentImpl::MapFunctorJob<GroupOfQueries*, tResult>;
  std::vector<GroupOfQueries*> inputs;
  inputs.reserve(groups.size());
  for (GroupOfQueries& group : groups) inputs.push_back(&group);
  std::vector<tResult> results(groups.size());
  std::vector<tJob*> jobs;
  jobs.reserve(groups.size());
  for (std::size_t i = 0; i < inputs.size(); ++i) jobs.push_back(new tJob{&inputs[i], &results[i]});
  qz::concurrentImpl::MapFunctor<GroupOfQueries*, tResult, SqlFunctor> map{SqlFunctor(copied)};
  if (!jobs.empty()) pool.run(jobs, map, 1);

  for (const tResult& result : results) {
    if (!result.mSuccess) return false;
    timings[result.mName] = result.mElapsedMs;
  }
  const std::int64_t total = timer.getElapsedMs();
  elapsedMs += total;
  timings["time"] = total;
  groups.clear();
  return true;
}

} // namespace kv::deployment
