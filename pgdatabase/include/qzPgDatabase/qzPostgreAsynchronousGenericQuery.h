#pragma once

#include <qzPgDatabase/qzPgDatabaseExport.h>
#include <qzPgDatabase/qzPostgreAsynchronousQuery.h>

#include <string>

namespace qz::pg {

/// SQL text of one or more statements sent without waiting, results in text
/// form, one result per statement (or per row in row-by-row mode). A COPY of
/// the text is fed or drained through the callbacks when its turn comes.
class QZPGDATABASE_EXPORT qzPostgreAsynchronousGenericQuery : public qzPostgreAsynchronousQuery {
public:
  explicit qzPostgreAsynchronousGenericQuery(qzPostgreConnection* connection, std::int32_t unused = 1);
  explicit qzPostgreAsynchronousGenericQuery(qzPostgreConnection& connection, std::int32_t unused = 1);
  explicit qzPostgreAsynchronousGenericQuery(qzPostgreConnectionLocker& locker,
                                             std::int32_t unused = 1);
  ~qzPostgreAsynchronousGenericQuery() override;

  void setStatement(const std::string& sql) { mStatement = sql; }
  const std::string& getStatement() const { return mStatement; }

  bool execAsynchronous(bool rowByRow = false, tCopyFromCallback copyFrom = nullptr,
                        tCopyToCallback copyTo = nullptr, void* context = nullptr);

private:
  std::string mStatement;
};

} // namespace qz::pg
