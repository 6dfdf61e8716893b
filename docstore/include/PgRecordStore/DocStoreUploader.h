#pragma once

#include <PgRecordStore/PgRecordStoreExport.h>

#include <qzPgDatabase/qzPostgreConnectionParameters.h>
#include <qzPgDatabase/qzPostgreCopyStreamWriter.h>
#include <qzSystem/qzIoDeviceByteContainer.h>
#include <qzSystem/qzVariant.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qz::pg {
class qzPostgreConnectionPool;
class qzPostgreResult;
} // namespace qz::pg

namespace kv::proxy::impl {
class DocStoreContentEncoder;
} // namespace kv::proxy::impl

namespace kv::server {

/// Writes documents into "DocStore"."Documents" of one document store in
/// batches of binary COPY data. A batch goes to the server in one request
/// that locks the table, copies the batch into a temporary table and merges
/// it: per name the revision with the greatest time stamp stays, and every
/// written row takes a new change sequence.
///
/// Failures never come back as results: they set the caller's flag (given at
/// construction, read and reset by the caller) and write a CRITICAL line.
/// While the flag is set every call does nothing; the caller resets it and
/// calls clearBatch() to go on. The destructor drops an unsent batch.
///
/// One thread at a time; the pool and the flag belong to the caller and must
/// outlive the uploader.
class PGRECORDSTORE_EXPORT DocStoreUploader {
public:
  using tUploadCallback = std::function<void(const qz::pg::qzPostgreResult&, unsigned long long)>;
  using tTypeCode = short (*)(const std::string&);

  /// `onUploaded` (may be empty) is called after each successful upload with
  /// the request's result (rows docname, ts, seq) and the batch's count.
  /// `logDocuments` writes the names of each batch in a DEBUG line ("docstoreriver")
  /// and checks that the sequences drawn for it are contiguous. A batch goes
  /// when it holds `maxDocuments` documents or `maxBytes` bytes of COPY data.
  DocStoreUploader(bool& failed, qz::pg::qzPostgreConnectionPool& pool,
                   const qz::pg::qzPostgreConnectionParameters& parameters, tTypeCode typeCode,
                   const tUploadCallback& onUploaded, bool logDocuments, const std::string& action,
                   unsigned int maxDocuments, unsigned long long maxBytes);
  virtual ~DocStoreUploader();
  DocStoreUploader(const DocStoreUploader&) = delete;
  DocStoreUploader& operator=(const DocStoreUploader&) = delete;

  /// A document as a map with "id" (name), "type" (text) and "ts" (integer);
  /// stored as its compact JSON text, compressed.
  void addDocument(const qz::qzVariant::qzVariantMapImpl& document);
  /// A document whose content is already in the stored form.
  void addCompressedDocument(const std::string& name, short type, long long ts,
                             const std::vector<char>& content);
  /// Sends the batch when it is due, or whenever it holds a document with `force`.
  void uploadDocuments(bool force);
  /// Drops the current batch and starts an empty one.
  void clearBatch();

  qz::pg::qzPostgreConnectionPool& getConnectionPool() { return mPool; }
  const qz::pg::qzPostgreConnectionParameters& getDocStoreConnectionParameters() const {
    return mParameters;
  }
  /// Documents offered while the flag was clear, since construction.
  unsigned long long getUpdatedDocCount() const { return mReceivedCount; }

private:
  using tByteDevice = qz::qzIoDeviceByteContainer<std::vector<char>>;

  PGRECORDSTORE_NO_EXPORT void finishCopyWriter();
  /// A counted document into the batch, once its content is in stored form.
  PGRECORDSTORE_NO_EXPORT void appendDocument(const std::string& name, short type, long long ts,
                                              const std::vector<char>& content);
  PGRECORDSTORE_NO_EXPORT void upload();
  PGRECORDSTORE_NO_EXPORT void invalidDocument(const std::string& json);

  unsigned long long mReceivedCount = 0;
  unsigned long long mBatchCount = 0;
  unsigned long long mMaxBytes;
  std::unique_ptr<tByteDevice> mCopyDevice;
  std::unique_ptr<qz::pg::qzPostgreCopyStreamWriter> mCopyWriter;
  bool mCopyWriterReady = false;
  std::string mJsonBuffer;
  std::vector<char> mCompressedBuffer;
  std::vector<char> mCopyBuffer;
  std::string mDocumentList;
  unsigned int mMaxDocuments;
  bool& mFailed;
  qz::pg::qzPostgreConnectionPool& mPool;
  qz::pg::qzPostgreConnectionParameters mParameters;
  tUploadCallback mOnUploaded;
  tTypeCode mTypeCode;
  std::string mAction;
  bool mLogDocuments;
  std::unique_ptr<kv::proxy::impl::DocStoreContentEncoder> mEncoder;
};

} // namespace kv::server
