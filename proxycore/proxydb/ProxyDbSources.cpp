// The source list of "ProxyAdministration"."Sources". A list that matches
// the table (in any order) keeps its rows and ids and only gets a new
// validity and new signatures, which raises no "U_Src" notification; any
// other list replaces every row. Both travel as a binary COPY into a
// temporary table, in one request.

#include <DaemonRelayCore/ProxyDbExtended.h>
#include <DaemonRelayCore/ProxySourceInfo.h>

#include "DaemonRelayCoreLog.h"

#include <HttpKit/Jwt.h>
#include <qzPgDatabase/qzPostgreConnection.h>
#include <qzPgDatabase/qzPostgreCopyCommandHelper.h>
#include <qzPgDatabase/qzPostgreCopyStreamWriter.h>
#include <qzPgDatabase/qzPostgreResult.h>
#include <qzPgDatabase/qzPostgreSynchronousBinaryQuery.h>
#include <qzPgDatabase/qzPostgreSynchronousGenericQuery.h>
#include <qzSystem/qzIoDeviceByteContainer.h>
#include <qzSystem/qzStringUtils.h>

#include <algorithm>
#include <set>

namespace kv::proxy {
namespace {

using impl::Critical;

// Whether the sorted rows of the table hold exactly `sources`; the ids of
// the rows matched before the first mismatch are written into `sources`.
bool MatchesEveryRow(std::vector<tProxySourceInfo>& stored, std::vector<tProxySourceInfo>& sources) {
  // With equal counts, sources that each match a different row must cover the whole table, so no
  // row can be left over when the loop ends.
  if (stored.size() != sources.size()) return false;
  const auto byDescriptor = [](const tProxySourceInfo& a, const tProxySourceInfo& b) {
    return a.mSourceDescriptor < b.mSourceDescriptor;
  };
  // Rows that share a descriptor shrink to the first one read. With rows A, A, B and sources A, A,
  // B the counts agree at 3, the rows shrink to A, B, and the second A finds its id already in the
  // set, so the result is false and the list is replaced.
  std::stable_sort(stored.begin(), stored.end(), byDescriptor);
  stored.erase(std::unique(stored.begin(), stored.end(),
                           [](const tProxySourceInfo& a, const tProxySourceInfo& b) {
                             return a.mSourceDescriptor == b.mSourceDescriptor;
                           }),
               stored.end());
  // Two given sources that both match one row (a duplicated entry) leave
  // another row unmatched: the list then differs from the table.
  std::set<std::int64_t> matched;
  for (tProxySourceInfo& source : sources) {
    // The search yields the first row not below the wanted descriptor, which may belong to another
    // source. equalsNoExpTime compares the descriptor too and so refuses such a row.
    const auto row = std::lower_bound(stored.begin(), stored.end(), source, byDescriptor);
    if (row == stored.end() || !row->equalsNoExpTime(source)) return false;
    source.mProxySourceId = row->mProxySourceId;
    if (!matched.insert(row->mProxySourceId).second) return false;
  }
  return true;
}

// Whether the table holds exactly `sources`, read from its rows `rows`.
bool IsUnchanged(const qz::pg::qzPostgreResult& rows, std::vector<tProxySourceInfo>& sources,
                 const std::string& seed) {
  // The raw row count is compared first, so a list of another length is settled without
  // deciphering a password. A row that cannot be read later makes the stored list shorter, and the
  // count test in MatchesEveryRow then reports a difference.
  if (static_cast<std::size_t>(rows.getRowCount()) != sources.size()) return false;
  std::vector<tProxySourceInfo> stored;
  stored.reserve(sources.size());
  for (int row = 0; row < rows.getRowCount(); ++row) {
    tProxySourceInfo source;
    // The two-column layout brings the row id and checks neither signature nor validity, so an
    // expired list can still match and simply be renewed.
    if (source.updateFromResult(rows, static_cast<unsigned>(row), seed, false))
      stored.push_back(std::move(source));
  }
  const bool unchanged = MatchesEveryRow(stored, sources);
  // The rows were read with their deciphered passwords.
  for (tProxySourceInfo& source : stored)
    qz::qzStringUtils::SecureClear(source.mConnectionParameters.mPassword);
  return unchanged;
}

} // namespace

// Returns true once the query has run, even if rows were skipped as unreadable. An expired row, or
// one whose signature does not match, is still returned, but with only its descriptor and flags
// filled in, so callers have to test mIsValid and mIsSignatureValid before using the connection
// data.
bool ProxyDbExtended::getSourceList(std::vector<tProxySourceInfo>& sources,
                                    const std::string& seed) const {
  sources.clear();
  if (!getConnection()) return false;
  if (getProxyRole() == PR_Verdance) return true;
  qz::pg::qzPostgreSynchronousBinaryQuery query(getConnection());
  // updateFromResult reads these four columns by position. The end of validity is fetched as whole
  // seconds because that integer is part of the signed text.
  if (!query.execSynchronous("SELECT proxysource, signature, EXTRACT(EPOCH FROM validuntil)::bigint,"
                             "validuntil >= now() FROM \"ProxyAdministration\".\"Sources\";")) {
    Critical() << "Fail to retrieve source list " << query.getLastErrorMsg();
    return false;
  }
  const qz::pg::qzPostgreResult& result = query.getResult();
  for (int row = 0; row < result.getRowCount(); ++row) {
    tProxySourceInfo source;
    if (source.updateFromResult(result, static_cast<unsigned>(row), seed, true))
      sources.push_back(std::move(source));
  }
  return true;
}

// Compares the given list with the table, signs every source with one common end of validity, then
// sends a single script that renews, empties or refills the table. On an unchanged list the
// sources also receive the ids of their rows.
bool ProxyDbExtended::setSourceList(std::vector<tProxySourceInfo>& sources, const std::string& seed,
                                    std::uint32_t validitySec) {
  if (!getConnection()) return false;
  if (getProxyRole() == PR_Verdance) return true;
  qz::pg::qzPostgreSynchronousBinaryQuery current(getConnection());
  if (!current.execSynchronous(
          "SELECT proxysource,proxysourceid FROM \"ProxyAdministration\".\"Sources\"")) {
    Critical() << "Failed to refresh source list (get old list)" << current.getLastErrorMsg();
    return false;
  }
  const bool unchanged = IsUnchanged(current.getResult(), sources, seed);
  // The same number goes into the signed text and into the validuntil column. With a clock at 1000
  // and a validity of 60 both hold 1060; if they differed, the signature check on reading would
  // fail.
  const std::int64_t validUntil = qz::jwt::NowSec() + validitySec;

  std::vector<tProxySourceItem> items(sources.size());
  // Everything is signed before the script is sent, so a source that cannot be signed leaves the
  // table as it was.
  for (std::size_t i = 0; i < sources.size(); ++i)
    if (!sources[i].computeSignature(seed, static_cast<std::uint64_t>(validUntil), items[i]))
      return false;

  const std::string until = std::to_string(validUntil);
  std::string script;
  if (unchanged) {
    // No rows and no sources count as unchanged, and there is nothing to renew.
    if (sources.empty()) return true;
    // Only ids and signatures are staged. The stored JSON can stay because it holds no validity,
    // and its deciphered fields equal those just signed, so the new signature fits the old
    // content. The leading DROP removes a table left over in the same session, which would make
    // CREATE fail.
    script = "DROP TABLE IF EXISTS \"tmp_source_list\";\n"
             "CREATE TEMPORARY TABLE \"tmp_source_list\" (entryid BIGSERIAL, sign BYTEA);\n"
             "COPY \"tmp_source_list\" FROM STDIN WITH BINARY;\n"
             "\n"
             "UPDATE \"ProxyAdministration\".\"Sources\"\n"
             "SET validuntil=to_timestamp(" + until + "),\n"
             "    signature=tmp.sign\n"
             "FROM \"tmp_source_list\" AS tmp\n"
             "WHERE tmp.entryid=proxysourceid;\n"
             "DROP TABLE IF EXISTS \"tmp_source_list\";\n";
  } else if (sources.empty()) {
    script = "DELETE FROM \"ProxyAdministration\".\"Sources\";\n";
  } else {
    // The INSERT names no proxysourceid, so replaced rows do not keep their former ids.
    script = "TRUNCATE \"ProxyAdministration\".\"Sources\";\n"
             "DROP TABLE IF EXISTS \"tmp_source_list\";\n"
             "CREATE TEMPORARY TABLE \"tmp_source_list\" (content TEXT, sign BYTEA);\n"
             "COPY \"tmp_source_list\" FROM STDIN WITH BINARY;\n"
             "INSERT INTO \"ProxyAdministration\".\"Sources\" (proxysource, signature, validuntil)\n"
             "SELECT content, sign, to_timestamp(" + until + ")\n"
             "FROM \"tmp_source_list\";\n"
             "DROP TABLE IF EXISTS \"tmp_source_list\";\n";
  }

  qz::pg::qzPostgreSynchronousGenericQuery query(getConnection());
  // An empty list gets here only with the DELETE script, which has no COPY and therefore needs no
  // data callbacks.
  if (sources.empty()) {
    if (!query.execSynchronous(script)) {
      Critical() << "Failed to refresh source list " << query.getLastErrorMsg();
      return false;
    }
    return true;
  }
  std::vector<char> data;
  qz::qzIoDeviceByteContainer<std::vector<char>> device(data);
  qz::pg::qzPostgreCopyStreamWriter writer;
  // The 2 agrees with the two columns of either temporary table and with the two values written
  // per tuple below.
  writer.setParameters(&device, 2);
  writer << qz::pg::pgStreamFileHeader();
  for (std::size_t i = 0; i < sources.size(); ++i) {
    writer << qz::pg::pgStreamTupleBegin();
    // The first field has to follow the temporary table chosen above: entryid when renewing,
    // content when replacing. Binary COPY does not convert between types, so the two choices must
    // change together.
    if (unchanged)
      writer << sources[i].mProxySourceId;
    else
      writer << items[i].mJsonText;
    writer << items[i].mSignature << qz::pg::pgStreamTupleEnd();
  }
  writer << qz::pg::pgStreamFileFooter();
  qz::pg::qzPostgreCopyCommandHelper copy;
  // The device writes into this buffer, so the footer must be in place before the buffer is moved
  // away. A writer that failed stops the request below before anything is sent.
  copy.addSrcBuffer(std::move(data));
  if (!writer.isValid() ||
      !query.execSynchronous(script, &qz::pg::qzPostgreCopyCommandHelper::CopyFromCallback,
                             &qz::pg::qzPostgreCopyCommandHelper::CopyToCallback, &copy)) {
    Critical() << "Failed to set source list " << query.getLastErrorMsg();
    return false;
  }
  return true;
}

} // namespace kv::proxy
