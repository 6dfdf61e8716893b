#pragma once

#include <DaemonRelayCore/BuildDocumentsIteratorInterface.h>

#include <qzPgDatabase/qzPostgreConnectionParameters.h>

#include <list>

namespace qz::pg {
class qzPostgreConnectionPool;
}

namespace kv::server {

/// The names of "Metadata"."JsonDocuments" of several build databases,
/// merged: type after type from 1 to 7, each name once, bytewise ascending.
/// Each build is read in slices after its last fetched name, so at most one
/// slice per build is pending whatever the builds' size.
///
/// The pool is the caller's and must outlive the iterator; a connection is
/// borrowed for one fetch only.
class DAEMONRELAYCORE_EXPORT BuildDocumentsIteratorPg : public BuildDocumentsIteratorInterface {
public:
  /// `fetchBudget`: names fetched in one pass over all builds (at least 250
  /// per build).
  BuildDocumentsIteratorPg(qz::pg::qzPostgreConnectionPool& pool, std::int32_t fetchBudget);
  ~BuildDocumentsIteratorPg() override;

  /// Starts over on the databases named, on the server of `parameters`;
  /// `onlyDocumentsWithTimestamp` leaves out documents whose ts is NULL.
  void initialize(const qz::pg::qzPostgreConnectionParameters& parameters,
                  const std::vector<std::string>& databaseNames, bool onlyDocumentsWithTimestamp);
  bool getNextBatchOfDocuments(std::vector<std::string>& batch, std::uint64_t maxCount,
                               kv::proxy::DocType& documentType) override;
  bool isIteratorOk() override { return mOk; }

  struct BuildInfo {
    qz::pg::qzPostgreConnectionParameters mParameters;
    bool mFinished = true;
  };

private:
  struct Pending {
    std::string mName;
    /// Builds whose next slice starts after this name.
    std::vector<BuildInfo*> mBuilds;
  };
  using tPendingList = std::list<Pending>;

  DAEMONRELAYCORE_NO_EXPORT void fetchNextDocumentsOfBuild(BuildInfo& build, const std::string& after);
  DAEMONRELAYCORE_NO_EXPORT void startProcessingNextDocumentType();
  DAEMONRELAYCORE_NO_EXPORT void updateNbDocsToFetchPerBuild();

  tPendingList mPending;
  std::list<BuildInfo> mBuilds;
  std::int16_t mCurrentType = 0;
  qz::pg::qzPostgreConnectionPool& mPool;
  std::int32_t mFetchBudget;
  std::int32_t mPerBuild = 250;
  bool mOk = true;
  bool mOnlyWithTimestamp = true;
};

} // namespace kv::server
