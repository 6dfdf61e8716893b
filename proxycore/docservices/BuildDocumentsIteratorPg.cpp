/*
 * Walks the document names of several PostgreSQL databases as one sorted stream without
 * duplicates, one document type after another from 1 to 7. Each database is a build that is read
 * in pages, and the pages are merged into mPending. The entry that ends a full page carries its
 * build, so taking that entry out triggers the build's next page. initialize must run before the
 * first batch, and after an error mOk stays false until it runs again.
 */
#include <DaemonRelayCore/BuildDocumentsIteratorPg.h>

#include "DaemonRelayCoreLog.h"

#include <qzPgDatabase/qzPostgreConnectionLocker.h>
#include <qzPgDatabase/qzPostgreConnectionPool.h>
#include <qzPgDatabase/qzPostgreResult.h>
#include <qzPgDatabase/qzPostgreSynchronousBinaryQuery.h>

#include <algorithm>

namespace kv::server {
namespace {

constexpr std::int32_t kMinNamesPerBuild = 250;

std::int32_t NamesPerBuild(std::int32_t budget, std::size_t builds) {
  // Splits the budget evenly but keeps at least 250 names: 10000 over 4 builds gives 2500, while
  // 10000 over 100 builds gives 100 and is raised to 250. With no builds the division is skipped
  // and the whole budget is used.
  const std::int32_t share = builds == 0 ? budget : static_cast<std::int32_t>(budget / static_cast<std::int64_t>(builds));
  return share < kMinNamesPerBuild + 1 ? kMinNamesPerBuild : share;
}

} // namespace

BuildDocumentsIteratorPg::BuildDocumentsIteratorPg(qz::pg::qzPostgreConnectionPool& pool,
                                                   std::int32_t fetchBudget)
    : mPool(pool), mFetchBudget(fetchBudget) {}

BuildDocumentsIteratorPg::~BuildDocumentsIteratorPg() = default;

void BuildDocumentsIteratorPg::initialize(const qz::pg::qzPostgreConnectionParameters& parameters,
                                          const std::vector<std::string>& databaseNames,
                                          bool onlyDocumentsWithTimestamp) {
  mPending.clear();
  mBuilds.clear();
  mOk = true;
  mCurrentType = 0;
  for (const std::string& name : databaseNames) {
    BuildInfo& build = mBuilds.emplace_back();
    build.mParameters = parameters;
    build.mParameters.mDbName = name;
    // Marked finished so that the check at the start of the first type does not take a fresh build
    // for one with names left.
    build.mFinished = true;
  }
  mOnlyWithTimestamp = onlyDocumentsWithTimestamp;
}

bool BuildDocumentsIteratorPg::getNextBatchOfDocuments(std::vector<std::string>& batch,
                                                       std::uint64_t maxCount,
                                                       kv::proxy::DocType& documentType) {
  documentType = kv::proxy::DT_Unknown;
  batch.clear();
  if (!mOk) return false;
  // A call serves a single type, so a batch can be short or even empty while the result is true;
  // false means the end or an error.
  if (mCurrentType == 0 || (mPending.empty() && mCurrentType != 8)) startProcessingNextDocumentType();
  if (mCurrentType == 8) return false;
  documentType = static_cast<kv::proxy::DocType>(mCurrentType);
  while (batch.size() < maxCount && !mPending.empty() && mOk) {
    Pending entry = std::move(mPending.front());
    mPending.pop_front();
    batch.push_back(entry.mName);
    // The waiting builds read on from this name, and their next names sort after it, so the merge
    // stays ordered. The entry was moved out of the queue first because the fetch inserts into
    // that queue.
    for (BuildInfo* build : entry.mBuilds) fetchNextDocumentsOfBuild(*build, entry.mName);
  }
  return mOk;
}

void BuildDocumentsIteratorPg::startProcessingNextDocumentType() {
  mPending.clear();
  if (++mCurrentType >= 8) {
    mCurrentType = 8;
    return;
  }
  for (BuildInfo& build : mBuilds) {
    if (!build.mFinished) {
      mOk = false;
      kv::proxy::impl::Critical()
          << "BuildDocumentsIterator cache is empty while a build has still documents to process";
    }
    build.mFinished = false;
  }
  mPerBuild = NamesPerBuild(mFetchBudget, mBuilds.size());
  for (BuildInfo& build : mBuilds) {
    if (!mOk) break;
    fetchNextDocumentsOfBuild(build, std::string());
  }
}

void BuildDocumentsIteratorPg::updateNbDocsToFetchPerBuild() {
  const auto open = std::count_if(mBuilds.begin(), mBuilds.end(), [](const BuildInfo& b) { return !b.mFinished; });
  mPerBuild = NamesPerBuild(mFetchBudget, static_cast<std::size_t>(open));
}

void BuildDocumentsIteratorPg::fetchNextDocumentsOfBuild(BuildInfo& build, const std::string& after) {
  qz::pg::qzPostgreConnectionLocker locker(mPool, build.mParameters,
                                           qz::pg::qzPostgreConnectionPool::NEW_CONNECTION_KEEP);
  if (!locker.isConnectionValid()) {
    kv::proxy::impl::Critical() << "BuildDocumentsIterator : Fail to open pg connection " << locker.getLastError();
    mOk = false;
    return;
  }
  // The strict comparison makes a page begin just after the previous one. The "C" collation agrees
  // with the operator< of std::string, on which the merge relies.
  std::string sql = "SELECT docname FROM \"Metadata\".\"JsonDocuments\" WHERE docname COLLATE \"C\" > $1 AND doctypeid=$2";
  if (mOnlyWithTimestamp) sql += " AND ts IS NOT NULL";
  sql += " ORDER BY docname COLLATE \"C\" ASC LIMIT $3";
  qz::pg::qzPostgreSynchronousBinaryQuery query(locker);
  query.setDebugLoggingEnabled(false);
  if (!query.setStatement(sql, {qz::pg::PG_TEXT, qz::pg::PG_INT2, qz::pg::PG_INT4}, true) ||
      !query.setParameterValueAsText(1, after) || !query.setParameterValueAsInt16(2, mCurrentType) ||
      !query.setParameterValueAsInt32(3, mPerBuild) || !query.exec()) {
    kv::proxy::impl::Critical() << "BuildDocumentsIterator : Fail to retrieve documents " << query.getLastErrorMsg();
    mOk = false;
    return;
  }
  const qz::pg::qzPostgreResult& result = query.getResult();
  const int rows = std::max(result.getRowCount(), 0);
  // A page below the limit is the last one of this build: with a limit of 250, 249 rows finish it,
  // while exactly 250 lead to one more query. The builds still open then share the budget.
  if (rows < mPerBuild) {
    build.mFinished = true;
    updateNbDocsToFetchPerBuild();
  }
  // Both sides are in bytewise order: one forward walk places every name.
  auto at = mPending.begin();
  auto last = mPending.end();
  for (int row = 0; row < rows; ++row) {
    std::string name = result.getValueAsText(row, 0);
    while (at != mPending.end() && at->mName < name) ++at;
    if (at == mPending.end() || name < at->mName) at = mPending.insert(at, Pending{std::move(name), {}});
    last = at;
  }
  if (!build.mFinished && last != mPending.end()) last->mBuilds.push_back(&build);
}

} // namespace kv::server
