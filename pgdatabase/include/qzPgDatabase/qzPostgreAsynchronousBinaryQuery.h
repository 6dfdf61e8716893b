#pragma once

#include <qzPgDatabase/qzPgDatabaseExport.h>
#include <qzPgDatabase/qzPostgreAsynchronousQuery.h>
#include <qzPgDatabase/qzPostgreBinaryQueryInterface.h>

namespace qz::pg {

/// The statement of setStatement with its bound values, sent without
/// waiting, results in binary form. The prepare flag of setStatement is
/// kept but the statement always goes unnamed: a run must not block on a
/// separate prepare round trip.
class QZPGDATABASE_EXPORT qzPostgreAsynchronousBinaryQuery : public qzPostgreBinaryQueryInterface,
                                                             public qzPostgreAsynchronousQuery {
public:
  explicit qzPostgreAsynchronousBinaryQuery(qzPostgreConnection* connection, std::int32_t unused = 1);
  explicit qzPostgreAsynchronousBinaryQuery(qzPostgreConnection& connection, std::int32_t unused = 1);
  explicit qzPostgreAsynchronousBinaryQuery(qzPostgreConnectionLocker& locker,
                                            std::int32_t unused = 1);
  ~qzPostgreAsynchronousBinaryQuery() override;

  /// False when a run is in progress, nothing is set, or the send failed.
  bool execAsynchronous(bool rowByRow = false, tCopyFromCallback copyFrom = nullptr,
                        tCopyToCallback copyTo = nullptr, void* context = nullptr);
};

} // namespace qz::pg
