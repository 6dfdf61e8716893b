/*
 * Compares a list of document names with the rows of "DocStore"."Documents", either cutting the
 * list down to the names the store lacks or passing the stored rows on to an uploader. Both
 * lookups go through one helper that borrows a pooled connection, binds the first name, the last
 * name and the whole list, and hands the result to a reader callback. The lists must therefore be
 * sorted bytewise without repeats, which is also the order the statements' "C" collation gives. An
 * empty list succeeds without touching the database.
 */
#include <PgRecordStore/DocStoreDocumentTester.h>
#include <PgRecordStore/DocStoreUploader.h>

#include <qzPgDatabase/qzPostgreConnectionLocker.h>
#include <qzPgDatabase/qzPostgreConnectionPool.h>
#include <qzPgDatabase/qzPostgreResult.h>
#include <qzPgDatabase/qzPostgreSynchronousBinaryQuery.h>
#include <qzSystem/qzLog.h>
#include <qzSystem/qzLogObject.h>

#include <algorithm>
#include <cassert>
#include <functional>

namespace kv::server {
namespace {

// The range on $1 and $2 lets the unique index narrow the scan before the
// list test runs.
constexpr const char* kMissingStatement =
    "SELECT docname FROM \"DocStore\".\"Documents\" WHERE docname COLLATE \"C\" >= $1 AND docname "
    "COLLATE \"C\" <= $2 AND docname = ANY($3) ORDER BY docname COLLATE \"C\" ASC";
// The reader takes these four columns by position, so their order here and the indexes in
// getDocumentContent must change together.
constexpr const char* kContentStatement =
    "SELECT docname,type,ts,doccontent FROM \"DocStore\".\"Documents\" WHERE docname COLLATE \"C\" "
    ">= $1 AND docname COLLATE \"C\" <= $2 AND docname = ANY($3) ORDER BY docname COLLATE \"C\" ASC";

// Looks for a neighbouring pair that is not strictly ascending, so equal names fail as well as
// descending ones: a, b, b stops at the second pair. Unused when asserts are compiled out, hence
// the attribute.
[[maybe_unused]] bool IsSortedUnique(const std::vector<std::string>& names) {
  return std::adjacent_find(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
           return !(a < b);
         }) == names.end();
}

/// Runs `sql` on the names; false after a CRITICAL line with the reason.
bool RunOnNames(qz::pg::qzPostgreConnectionPool& pool,
                const qz::pg::qzPostgreConnectionParameters& parameters, const char* sql,
                const std::vector<std::string>& names,
                const std::function<bool(const qz::pg::qzPostgreResult&)>& read) {
  // The locker lives until this function returns, so the connection stays borrowed while `read`
  // walks the result.
  qz::pg::qzPostgreConnectionLocker locker(pool, parameters,
                                           qz::pg::qzPostgreConnectionPool::NEW_CONNECTION_KEEP);
  if (!locker.isConnectionValid()) {
    qz::qzLogObject(qz::CRITICAL, nullptr, qz::qzLog::editPtr()) << locker.getLastError();
    return false;
  }
  qz::pg::qzPostgreSynchronousBinaryQuery query(locker);
  query.setDebugLoggingEnabled(false);
  // The chain stops at the first step that fails, so the message logged below belongs to that
  // step. front() and back() need a list with at least one name; both callers return early on an
  // empty one.
  if (!query.setStatement(sql, {qz::pg::PG_TEXT, qz::pg::PG_TEXT, qz::pg::PG_TEXT_ARRAY}, true) ||
      !query.setParameterValueAsText(1, names.front()) ||
      !query.setParameterValueAsText(2, names.back()) ||
      !query.setParameterValueAsTextArray(3, names) || !query.exec()) {
    qz::qzLogObject(qz::CRITICAL, nullptr, qz::qzLog::editPtr()) << query.getLastErrorMsg();
    return false;
  }
  return read(query.getResult());
}

} // namespace

DocStoreDocumentTesterBase::DocStoreDocumentTesterBase(
    qz::pg::qzPostgreConnectionPool& pool, const qz::pg::qzPostgreConnectionParameters& parameters)
    : mPool(&pool), mParameters(parameters) {}

DocStoreDocumentTesterBase::~DocStoreDocumentTesterBase() = default;

DocStoreDocumentTester::DocStoreDocumentTester(qz::pg::qzPostgreConnectionPool& pool,
                                               const qz::pg::qzPostgreConnectionParameters& parameters)
    : DocStoreDocumentTesterBase(pool, parameters) {}

// Leaves in `names` just those the store does not hold, still in order. On failure the list is
// unchanged, because it is replaced only after the whole result was read.
bool DocStoreDocumentTester::getMissingDocuments(std::vector<std::string>& names) {
  if (names.empty()) return true;
  // The merge walk below is only right over a sorted list without repeats.
  assert(IsSortedUnique(names) && "names must be sorted bytewise without repetition");
  return RunOnNames(getConnectionPool(), getDocStoreConnectionParameters(), kMissingStatement, names,
                    [&](const qz::pg::qzPostgreResult& result) {
                      const int rows = std::max(result.getRowCount(), 0);
                      // Nothing was found, so every name is missing and the list already is the
                      // answer.
                      if (rows == 0) return true;
                      std::vector<std::string> missing;
                      missing.reserve(names.size());
                      std::size_t at = 0;
                      // Walks names and rows together, as both ascend in byte order. With names a,
                      // b, d, e and rows b, e: a is below b and is missing, b matches and is
                      // skipped, d is below e and is missing, e matches, which leaves a, d. `at`
                      // only moves forward, so a name that was moved out is not compared again.
                      for (int row = 0; row < rows; ++row) {
                        const std::string found = result.getValueAsText(row, 0);
                        while (at < names.size() && names[at] < found) missing.push_back(std::move(names[at++]));
                        if (at < names.size() && names[at] == found) ++at;
                      }
                      while (at < names.size()) missing.push_back(std::move(names[at++]));
                      names.swap(missing);
                      return true;
                    });
}

DocStoreDocumentTesterWithoutTimestamp::DocStoreDocumentTesterWithoutTimestamp(
    qz::pg::qzPostgreConnectionPool& pool, const qz::pg::qzPostgreConnectionParameters& parameters)
    : DocStoreDocumentTesterBase(pool, parameters) {}

// Offers each stored document to the uploader in its compressed form. Names without a row are
// passed over silently, and `count` is added to, not reset. True means that the rows were read:
// the uploader reports its own failures through its caller's flag, and nothing here forces a last
// batch out.
bool DocStoreDocumentTesterWithoutTimestamp::getDocumentContent(const std::vector<std::string>& names,
                                                                DocStoreUploader& uploader,
                                                                std::int64_t& count) {
  if (names.empty()) return true;
  assert(IsSortedUnique(names) && "names must be sorted bytewise without repetition");
  return RunOnNames(getConnectionPool(), getDocStoreConnectionParameters(), kContentStatement, names,
                    [&](const qz::pg::qzPostgreResult& result) {
                      if (result.getColumnCount() != 4) {
                        qz::qzLogObject(qz::CRITICAL, nullptr, qz::qzLog::editPtr())
                            << "DocStoreDocumentTester::testDocuments internal error, should have 4 columns";
                        return false;
                      }
                      const int rows = std::max(result.getRowCount(), 0);
                      count += rows;
                      // One buffer serves all rows, so the uploader has to be done with the bytes
                      // when addCompressedDocument returns.
                      std::vector<char> content;
                      for (int row = 0; row < rows; ++row) {
                        result.getValueAsBytea(row, 3, content);
                        uploader.addCompressedDocument(result.getValueAsText(row, 0),
                                                       result.getValueAsInt16(row, 1),
                                                       result.getValueAsInt64(row, 2), content);
                      }
                      return true;
                    });
}

} // namespace kv::server
