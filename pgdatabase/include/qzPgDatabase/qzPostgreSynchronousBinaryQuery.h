#pragma once

#include <qzPgDatabase/qzPgDatabaseExport.h>
#include <qzPgDatabase/qzPostgreBinaryQueryInterface.h>

#include <cstdint>
#include <string>

namespace qz::pg {

class qzPostgreConnection;
class qzPostgreConnectionLocker;

/// A statement run on the calling thread, results in binary form. Built on a
/// connection or a locker, which must outlive it and is not owned; the
/// second argument is accepted and unused (callers pass 1).
///
/// Every run replaces the result, answers false on any failure with the
/// message in getLastErrorMsg (and a WARNING line), and delivers the
/// connection's pending notifications when it ends.
class QZPGDATABASE_EXPORT qzPostgreSynchronousBinaryQuery : public qzPostgreBinaryQueryInterface {
public:
  explicit qzPostgreSynchronousBinaryQuery(qzPostgreConnection* connection, std::int32_t unused = 1);
  explicit qzPostgreSynchronousBinaryQuery(qzPostgreConnection& connection, std::int32_t unused = 1);
  explicit qzPostgreSynchronousBinaryQuery(qzPostgreConnectionLocker& locker,
                                           std::int32_t unused = 1);
  ~qzPostgreSynchronousBinaryQuery() override;

  /// One statement without parameters (COPY included, through the callbacks).
  bool execSynchronous(const std::string& sql, tCopyFromCallback copyFrom = nullptr,
                       tCopyToCallback copyTo = nullptr, void* context = nullptr);
  /// The statement of setStatement with the bound values.
  bool exec(tCopyFromCallback copyFrom = nullptr, tCopyToCallback copyTo = nullptr,
            void* context = nullptr);

private:
  qzPostgreConnection* mConnection;
};

} // namespace qz::pg
