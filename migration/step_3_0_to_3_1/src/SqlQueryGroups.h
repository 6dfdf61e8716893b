#pragma once

// Named groups of SQL statements run at the same time, each on a
// connection of its own, with the time each took. The step uses them to
// rebuild a build database's large tables and indexes. Not exported.

#include <qzPgDatabase/qzPostgreConnectionParameters.h>
#include <qzPgDatabase/qzPostgreCopyCommandHelper.h>
#include <qzSystem/qzVariantMapImpl.h>

#include <cstdint>
#include <list>
#include <string>
#include <vector>

namespace kv::migration::step30 {

/// One statement: several separated by semicolons when it has no
/// parameter; parameters bound in order as $1, $2, ..., all as text; the
/// copy helper serves the data of a COPY the text holds.
struct SqlQuerie {
  explicit SqlQuerie(std::string sql) : mSql(std::move(sql)) {}
  std::string mSql;
  std::vector<std::string> mParameters;
  qz::pg::qzPostgreCopyCommandHelper mCopyHelper;
};

/// Statements run in list order on one connection; the name names the
/// group's line in the timing report.
struct GroupOfQueries {
  explicit GroupOfQueries(std::string name) : mName(std::move(name)) {}
  std::list<SqlQuerie> mQueries;
  std::string mName;
};

/// Runs one group on a new, unpooled connection to the database it was
/// made for; every worker holds a copy.
class SqlFunctor {
public:
  struct Res {
    bool mOk = true;
    std::string mName;
    std::int64_t mElapsedMs = 0;
  };

  explicit SqlFunctor(const qz::pg::qzPostgreConnectionParameters& parameters);

  /// Not ok when the connection does not open (no line) or a statement
  /// fails (CRITICAL "Sql error : " + the server's error; the rest of the
  /// group is skipped). The group's copy helpers are fed on this thread.
  void operator()(GroupOfQueries* const& group, Res& result) const;

private:
  qz::pg::qzPostgreConnectionParameters mParameters;
};

/// One phase: the groups run on a pool of its own (`workers` threads; 0,
/// the machine's ideal count), the caller blocked until all are done. True
/// when every group succeeded; the report's map under `phase` then holds
/// each group's milliseconds (a later group of the same name wins) and
/// "time", the phase's, which is added to `totalMs`. At the first failed
/// group in list order nothing more is recorded.
bool ExecQueries(const SqlFunctor& functor, std::vector<GroupOfQueries>& groups,
                 const std::string& phase, std::int64_t& totalMs,
                 qz::qzVariant::qzVariantMapImpl& report, std::uint32_t workers = 0);

/// A duration in log lines: units down to what precision 1 shows, the whole
/// value in milliseconds appended from one second on.
std::string FormatDuration(std::int64_t durationMs);

} // namespace kv::migration::step30
