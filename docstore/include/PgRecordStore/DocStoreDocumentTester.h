#pragma once

#include <PgRecordStore/PgRecordStoreExport.h>

#include <qzPgDatabase/qzPostgreConnectionParameters.h>

#include <cstdint>
#include <string>
#include <vector>

namespace qz::pg {
class qzPostgreConnectionPool;
}

namespace kv::server {

class DocStoreUploader;

/// What the two testers share: the pool each call borrows its connection
/// from (the caller's; it must outlive the tester) and the store's parameters.
/// A tester holds no connection between calls; one thread at a time uses it.
class PGRECORDSTORE_EXPORT DocStoreDocumentTesterBase {
public:
  virtual ~DocStoreDocumentTesterBase();
  DocStoreDocumentTesterBase(const DocStoreDocumentTesterBase&) = default;

  qz::pg::qzPostgreConnectionPool& getConnectionPool() const { return *mPool; }
  const qz::pg::qzPostgreConnectionParameters& getDocStoreConnectionParameters() const {
    return mParameters;
  }

protected:
  DocStoreDocumentTesterBase(qz::pg::qzPostgreConnectionPool& pool,
                             const qz::pg::qzPostgreConnectionParameters& parameters);

private:
  qz::pg::qzPostgreConnectionPool* mPool;
  qz::pg::qzPostgreConnectionParameters mParameters;
};

/// Tells which of a list of names a store lacks.
class PGRECORDSTORE_EXPORT DocStoreDocumentTester : public DocStoreDocumentTesterBase {
public:
  DocStoreDocumentTester(qz::pg::qzPostgreConnectionPool& pool,
                         const qz::pg::qzPostgreConnectionParameters& parameters);

  /// `names` must be sorted bytewise without repetition. On success it keeps,
  /// in order, only the names the store does not hold. On failure (no
  /// connection, a failed query: CRITICAL line with the error) it is unchanged.
  bool getMissingDocuments(std::vector<std::string>& names);
};

/// Hands the stored rows of given names, contents still compressed, to an uploader.
class PGRECORDSTORE_EXPORT DocStoreDocumentTesterWithoutTimestamp
    : public DocStoreDocumentTesterBase {
public:
  DocStoreDocumentTesterWithoutTimestamp(qz::pg::qzPostgreConnectionPool& pool,
                                         const qz::pg::qzPostgreConnectionParameters& parameters);

  /// `names` sorted bytewise without repetition, left unchanged. Each stored
  /// row goes to `uploader.addCompressedDocument`; `count` grows by the rows
  /// found. The uploader is not asked to send; the caller does that.
  bool getDocumentContent(const std::vector<std::string>& names, DocStoreUploader& uploader,
                          std::int64_t& count);
};

} // namespace kv::server
