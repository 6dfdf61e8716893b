#pragma once

#include <DaemonRelayCore/DaemonRelayCoreExport.h>

#include <qzPgDatabase/qzPostgreCopyCommandHelper.h>

#include <string>
#include <vector>

namespace kv::deployment {

/// One statement of a query group: its text, its parameter values as texts
/// (none: the text runs as it stands, a COPY streaming through the helper;
/// some: it is prepared with that many text parameters) and the helper that
/// feeds or receives a COPY's data. A plain value; moving takes the text and
/// the parameters and copies the helper, whose data the source keeps.
class DAEMONRELAYCORE_EXPORT SqlQuerie {
public:
  SqlQuerie() = default;
  SqlQuerie(const char* sql) : mSql(sql ? sql : "") {} // NOLINT: lists of texts read naturally
  SqlQuerie(std::string sql, std::vector<std::string> parameters = {})
      : mSql(std::move(sql)), mParameters(std::move(parameters)) {}
  SqlQuerie(const SqlQuerie&) = default;
  SqlQuerie(SqlQuerie&& other) noexcept
      : mSql(std::move(other.mSql)), mParameters(std::move(other.mParameters)),
        mCopyHelper(other.mCopyHelper) {}
  SqlQuerie& operator=(const SqlQuerie&) = default;
  SqlQuerie& operator=(SqlQuerie&& other) noexcept {
    mSql = std::move(other.mSql);
    mParameters = std::move(other.mParameters);
    mCopyHelper = other.mCopyHelper;
    return *this;
  }

  std::string mSql;
  std::vector<std::string> mParameters;
  qz::pg::qzPostgreCopyCommandHelper mCopyHelper;
};

} // namespace kv::deployment
