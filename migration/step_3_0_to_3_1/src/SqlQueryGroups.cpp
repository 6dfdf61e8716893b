/*
 * Runs the groups of one phase in parallel and merges their timings into a report. ExecQueries
 * pairs each group with a result slot and gives the pairs to a pool; a worker then goes through
 * SlotFunctor to SqlFunctor, which opens a connection and passes the statements one by one to
 * RunOne. Workers write only to their own slot and group, and the report and total are updated by
 * the calling thread after the pool has finished. Groups of one phase have no order among
 * themselves, so statements that depend on each other belong in one group or in successive phases.
 */
#include "SqlQueryGroups.h"

#include "StepLog.h"

#include <qzPgDatabase/qzPostgreConnection.h>
#include <qzPgDatabase/qzPostgreSynchronousBinaryQuery.h>
#include <qzPgDatabase/qzPostgreSynchronousGenericQuery.h>
#include <qzSystem/qzConcurrentPool.h>
#include <qzSystem/qzDurationFormat.h>
#include <qzSystem/qzMapFunctor.h>
#include <qzSystem/qzSystemUtils.h>
#include <qzSystem/qzTimer.h>

#include <algorithm>

namespace kv::migration::step30 {

using kv::migration::steps::Log;

namespace {

// The presence of parameters picks the path: without them the text goes through the generic query,
// which can hold several statements and a COPY. With them the copy helper is not used.
bool RunOne(qz::pg::qzPostgreConnection& connection, SqlQuerie& query) {
  if (query.mParameters.empty()) {
    qz::pg::qzPostgreSynchronousGenericQuery generic(connection);
    // The callbacks receive the helper by address, so the query must stay in place until the call
    // returns.
    if (generic.execSynchronous(query.mSql, qz::pg::qzPostgreCopyCommandHelper::CopyFromCallback,
                                qz::pg::qzPostgreCopyCommandHelper::CopyToCallback,
                                &query.mCopyHelper))
      return true;
    Log(qz::CRITICAL) << "Sql error : " << generic.getLastErrorMsg();
    return false;
  }
  qz::pg::qzPostgreSynchronousBinaryQuery binary(connection, 1);
  const std::vector<qz::pg::PgType> types(query.mParameters.size(), qz::pg::PG_TEXT);
  bool ok = binary.setStatement(query.mSql, types, false);
  // Placeholders count from 1: with two parameters, index 0 binds $1 and index 1 binds $2. A
  // failed setStatement or bind ends the loop and skips exec.
  for (std::size_t i = 0; ok && i < query.mParameters.size(); ++i)
    ok = binary.setParameterValueAsText(static_cast<int>(i + 1), query.mParameters[i]);
  if (ok && binary.exec()) return true;
  Log(qz::CRITICAL) << "Sql error : " << binary.getLastErrorMsg();
  return false;
}

// The map's input and functor, of this file alone: the pool's solver class
// is exported, and an instantiation over types of the module would be too.
struct GroupSlot {
  // Not owned; points into the caller's vector, which must not be resized while the pool runs.
  GroupOfQueries* mGroup;
};

struct SlotFunctor {
  SqlFunctor mFunctor;
  void operator()(const GroupSlot& slot, SqlFunctor::Res& result) const {
    mFunctor(slot.mGroup, result);
  }
};

} // namespace

SqlFunctor::SqlFunctor(const qz::pg::qzPostgreConnectionParameters& parameters)
    : mParameters(parameters) {}

void SqlFunctor::operator()(GroupOfQueries* const& group, Res& result) const {
  result.mOk = true;
  result.mName = group->mName;
  result.mElapsedMs = 0;
  // Started before the connection opens, so a group's time includes connecting.
  qz::qzTimer timer(true);
  qz::pg::qzPostgreConnection connection(mParameters);
  if (!connection.open()) {
    result.mOk = false;
  } else {
    for (SqlQuerie& query : group->mQueries) {
      if (!RunOne(connection, query)) {
        result.mOk = false;
        break;
      }
    }
    connection.close();
  }
  result.mElapsedMs = timer.getElapsedMs();
}

bool ExecQueries(const SqlFunctor& functor, std::vector<GroupOfQueries>& groups,
                 const std::string& phase, std::int64_t& totalMs,
                 qz::qzVariant::qzVariantMapImpl& report, std::uint32_t workers) {
  qz::qzTimer timer(true);
  // The phase's map is created only if absent, so a phase run twice under one name adds to its
  // earlier timings.
  qz::qzVariant& entry = report[phase];
  if (entry.getType() != qz::qzVariant::MAP) entry = qz::qzVariant(qz::qzVariant::qzVariantMapImpl());
  qz::qzVariant::qzVariantMapImpl& timings = entry.editMap();

  using tResult = SqlFunctor::Res;
  using tJob = qz::concurrentImpl::MapFunctorJob<GroupSlot, tResult>;
  std::vector<GroupSlot> inputs;
  inputs.reserve(groups.size());
  for (GroupOfQueries& group : groups) inputs.push_back({&group});
  // Sized in full before the jobs are made, because each job keeps the address of its slot.
  std::vector<tResult> results(groups.size());
  std::vector<tJob*> jobs;
  jobs.reserve(groups.size());
  for (std::size_t i = 0; i < inputs.size(); ++i) jobs.push_back(new tJob{&inputs[i], &results[i]});
  {
    // A count of 0 or less from the system becomes 1, so the pool has at least one thread.
    const std::uint32_t count =
        workers != 0 ? workers
                     : static_cast<std::uint32_t>(
                           std::max<std::int32_t>(1, qz::qzSystemUtils::GetIdealThreadCount()));
    qz::ConcurrentPool pool(count);
    qz::concurrentImpl::MapFunctor<GroupSlot, tResult, SlotFunctor> map(SlotFunctor{functor});
    if (!jobs.empty()) pool.run(jobs, map, 0);
  }
  for (const tResult& result : results) {
    if (!result.mOk) return false;
    timings[result.mName] = qz::qzVariant(result.mElapsedMs);
  }
  // Wall time of the phase, not the sum of its groups: groups of 300 and 500 ms on two workers
  // take about 500 ms, not 800.
  const std::int64_t elapsed = timer.getElapsedMs();
  totalMs += elapsed;
  // Written last, so it replaces the timing of a group that is itself named "time".
  timings["time"] = qz::qzVariant(elapsed);
  return true;
}

std::string FormatDuration(std::int64_t durationMs) {
  const qz::impl::DurationUnits units = qz::impl::formatDurationUnits(durationMs, 1);
  // With no unit written there is no text to show, so a zero is printed instead.
  if (units.written == 0) return "0ms";
  if (units.components >= 2) return units.text + qz::impl::durationTotalSuffix(durationMs);
  return units.text;
}

} // namespace kv::migration::step30
