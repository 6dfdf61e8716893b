#pragma once

#include <MigrationEngine/MigrationEngineExport.h>

namespace qz::pg {
class qzPostgreConnectionPool;
}
namespace qz::http {
class HttpConnectionPool;
}

namespace kv::migration {

struct MigrationParameters;
class VersionDescriptor;

/// True when `cancel` is set. The flag is a plain bool that another thread
/// sets: it is read as an atomic so that the compiler neither caches nor
/// tears the read. A null flag never cancels.
MIGRATIONENGINE_EXPORT bool IsCancelRequested(const bool* cancel);

/// What the migration manager hands to the steps for one run over one data
/// group: the connection pools (never null), the run's parameters, the
/// software's current versions and the cancel flag. It refers to objects the
/// manager keeps alive for the run; steps use it on the run's thread.
class MIGRATIONENGINE_EXPORT MigrationContext {
public:
  /// `cancel` may be null: the run then cannot be cancelled.
  MigrationContext(qz::pg::qzPostgreConnectionPool& pgPool, qz::http::HttpConnectionPool& httpPool,
                   const MigrationParameters& parameters, const VersionDescriptor& current,
                   const bool* cancel);
  MigrationContext(const MigrationContext&) = delete;
  MigrationContext& operator=(const MigrationContext&) = delete;
  ~MigrationContext();

  qz::pg::qzPostgreConnectionPool& editPgConnectionPool() const { return mPgPool; }
  qz::http::HttpConnectionPool& editHttpConnectionPool() const { return mHttpPool; }
  const MigrationParameters& getParameters() const { return mParameters; }
  const VersionDescriptor& getCurrentVersionDescriptor() const { return mCurrent; }
  /// The run's cancel flag, which another thread sets to true to cancel; a
  /// constant false when the run has none.
  const bool& getCancelMigrationBoolRef() const;
  bool isCancelRequested() const;

private:
  qz::pg::qzPostgreConnectionPool& mPgPool;
  qz::http::HttpConnectionPool& mHttpPool;
  const MigrationParameters& mParameters;
  const VersionDescriptor& mCurrent;
  const bool* mCancel;
};

} // namespace kv::migration
