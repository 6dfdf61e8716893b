#pragma once

#include <qzPgDatabase/qzPgDatabaseExport.h>
#include <qzPgDatabase/qzPostgreQueryInterface.h>

#include <cstdint>
#include <string>

namespace qz::pg {

class qzPostgreConnection;
class qzPostgreConnectionLocker;

/// SQL text of one or more statements sent as one request (they run in one
/// implicit transaction unless the text says otherwise), on the calling
/// thread, results in text form; the result kept is the last statement's.
/// Each COPY ... FROM STDIN of the text pulls its data from `copyFrom`, each
/// COPY ... TO STDOUT pushes to `copyTo`. Connection, ownership and failure
/// reporting as qzPostgreSynchronousBinaryQuery.
class QZPGDATABASE_EXPORT qzPostgreSynchronousGenericQuery : public virtual qzPostgreQueryInterface {
public:
  explicit qzPostgreSynchronousGenericQuery(qzPostgreConnection* connection,
                                            std::int32_t unused = 1);
  explicit qzPostgreSynchronousGenericQuery(qzPostgreConnection& connection,
                                            std::int32_t unused = 1);
  explicit qzPostgreSynchronousGenericQuery(qzPostgreConnectionLocker& locker,
                                            std::int32_t unused = 1);
  ~qzPostgreSynchronousGenericQuery() override;

  bool execSynchronous(const std::string& sql, tCopyFromCallback copyFrom = nullptr,
                       tCopyToCallback copyTo = nullptr, void* context = nullptr);

private:
  qzPostgreConnection* mConnection;
};

} // namespace qz::pg
