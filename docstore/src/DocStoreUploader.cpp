/*
 * Collects documents as rows of a PostgreSQL binary COPY stream in memory and merges them into the
 * DocStore table batch by batch. addDocument() first turns a variant into encoded JSON,
 * addCompressedDocument() takes ready content, and both end in appendDocument(), which leads to
 * upload() once a count or size limit is reached. upload() sends the stream over a pooled
 * connection and starts a new batch. An error sets mFailed, after which no document is taken and
 * no batch is sent. A last, partly filled batch goes out only through uploadDocuments(true).
 */
#include <PgRecordStore/DocStoreUploader.h>

#include "DocStoreContentEncoder.h"

#include <JsonKit/Json2Variant.h>

#include <qzPgDatabase/qzPostgreConnectionLocker.h>
#include <qzPgDatabase/qzPostgreConnectionPool.h>
#include <qzPgDatabase/qzPostgreResult.h>
#include <qzPgDatabase/qzPostgreSynchronousGenericQuery.h>
#include <qzSystem/qzLog.h>
#include <qzSystem/qzLogObject.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <limits>

namespace kv::server {
namespace {

// Must match both the COPY column list and the fields appendDocument() writes per tuple. seq is
// left out so that its default fills it.
constexpr short kCopyColumns = 4;

// One request: lock, fresh temporary table whose default draws from the
// store's sequence in row order, copy, merge by greatest time stamp.
constexpr const char* kUploadStatement =
    "LOCK TABLE \"DocStore\".\"Documents\" * IN EXCLUSIVE MODE;"
    "SET client_min_messages TO WARNING;"
    "DROP TABLE IF EXISTS tmp;"
    "CREATE TEMPORARY TABLE tmp (seq int8 DEFAULT "
    "nextval(pg_get_serial_sequence('\"DocStore\".\"Documents\"','seq')), docname text,ts int8,type "
    "int2, doccontent bytea);"
    "COPY tmp (docname, ts, type, doccontent) FROM STDIN WITH BINARY;"
    "INSERT INTO \"DocStore\".\"Documents\" (seq, docname, ts, type, doccontent) (SELECT seq, "
    "docname, ts, type, doccontent FROM tmp) "
    "ON CONFLICT(docname) DO "
    "UPDATE SET seq = EXCLUDED.seq, ts = EXCLUDED.ts, type = EXCLUDED.type, doccontent = "
    "EXCLUDED.doccontent WHERE \"DocStore\".\"Documents\".ts < EXCLUDED.ts";
constexpr const char* kReturning = " RETURNING docname,ts,seq";
constexpr const char* kCleanupStatement = "DROP TABLE IF EXISTS tmp;RESET client_min_messages;";

struct CopySource {
  const std::vector<char>* mData;
  std::size_t mOffset;
};

// Hands out the COPY stream piece by piece, with mOffset keeping the position between calls: 10000
// bytes and a 4096-byte buffer give 4096, 4096, 1808 and then 0.
int FeedCopy(qz::pg::qzPostgreQueryInterface*, char* buffer, int size, std::string*, void* context) {
  auto* source = static_cast<CopySource*>(context);
  const std::size_t left = source->mData->size() - source->mOffset;
  const std::size_t piece = std::min<std::size_t>(left, static_cast<std::size_t>(size));
  std::memcpy(buffer, source->mData->data() + source->mOffset, piece);
  source->mOffset += piece;
  return static_cast<int>(piece);
}

// from_chars leaves value untouched when the text is not a number or does not fit, so the result
// is then 0.
long long ToInt64(const std::string& text) {
  long long value = 0;
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

qz::qzLogObject Critical() { return qz::qzLogObject(qz::CRITICAL, nullptr, qz::qzLog::editPtr()); }

} // namespace

DocStoreUploader::DocStoreUploader(bool& failed, qz::pg::qzPostgreConnectionPool& pool,
                                   const qz::pg::qzPostgreConnectionParameters& parameters,
                                   tTypeCode typeCode, const tUploadCallback& onUploaded,
                                   bool logDocuments, const std::string& action,
                                   unsigned int maxDocuments, unsigned long long maxBytes)
    : mMaxBytes(maxBytes), mMaxDocuments(maxDocuments), mFailed(failed), mPool(pool),
      mParameters(parameters), mOnUploaded(onUploaded), mTypeCode(typeCode), mAction(action),
      mLogDocuments(logDocuments), mEncoder(std::make_unique<kv::proxy::impl::DocStoreContentEncoder>()) {
  mJsonBuffer.reserve(500);
  mCompressedBuffer.reserve(250);
  clearBatch();
}

// Defined here because deleting the encoder through its unique_ptr needs the complete type. Rows
// still in the batch are dropped, not uploaded.
DocStoreUploader::~DocStoreUploader() = default;

// Writes the footer that ends a binary COPY stream, then frees the writer before the device it
// writes to. A second call does nothing, so upload() and clearBatch() can both make it.
void DocStoreUploader::finishCopyWriter() {
  if (!mCopyWriter) return;
  if (mCopyWriterReady) *mCopyWriter << qz::pg::pgStreamFileFooter{};
  mCopyWriter.reset();
  mCopyDevice.reset();
  mCopyWriterReady = false;
}

// The old writer is finished before the buffer is cleared, since its footer goes into that buffer.
// The new stream starts with a file header, so mBatchCount, not the buffer size, tells whether
// there are rows to send.
void DocStoreUploader::clearBatch() {
  finishCopyWriter();
  mCopyBuffer.clear();
  mCopyDevice = std::make_unique<tByteDevice>(mCopyBuffer);
  mCopyWriter = std::make_unique<qz::pg::qzPostgreCopyStreamWriter>();
  mCopyWriterReady = mCopyWriter->setParameters(mCopyDevice.get(), kCopyColumns);
  if (mCopyWriterReady) *mCopyWriter << qz::pg::pgStreamFileHeader{};
  mBatchCount = 0;
  if (mLogDocuments) mDocumentList.clear();
}

// One bad document stops the whole uploader, including rows collected but not yet sent.
void DocStoreUploader::invalidDocument(const std::string& json) {
  mFailed = true;
  Critical() << "Invalid document " << json;
}

// The whole document becomes the content, so id, type and ts are stored inside it as well as in
// their own columns.
void DocStoreUploader::addDocument(const qz::qzVariant::qzVariantMapImpl& document) {
  if (mFailed) return;
  ++mReceivedCount;
  mJsonBuffer.clear();
  if (!qz::json::Json2Variant::Convert(document, mJsonBuffer, false) ||
      !mEncoder->encode(mJsonBuffer.data(), mJsonBuffer.size(), mCompressedBuffer)) {
    mFailed = true;
    return;
  }
  const short type = mTypeCode(document.getValue("type", qz::qzVariant()).toString());
  const std::string name = document.getValue("id", qz::qzVariant()).toString();
  const qz::qzVariant ts = document.getValue("ts", qz::qzVariant());
  // A ts of another type, such as text holding digits, is refused rather than converted.
  if (ts.getType() != qz::qzVariant::INTEGER) {
    invalidDocument(mJsonBuffer);
    return;
  }
  appendDocument(name, type, ts.toInteger(), mCompressedBuffer);
}

void DocStoreUploader::addCompressedDocument(const std::string& name, short type, long long ts,
                                             const std::vector<char>& content) {
  if (mFailed) return;
  ++mReceivedCount;
  appendDocument(name, type, ts, content);
}

// Field order and C++ types have to fit the COPY columns, because binary COPY converts nothing:
// long long goes to int8 and short to int2. A type code of 0 counts as invalid.
void DocStoreUploader::appendDocument(const std::string& name, short type, long long ts,
                                      const std::vector<char>& content) {
  if (type == 0 || name.empty()) {
    invalidDocument(mJsonBuffer);
    return;
  }
  if (mLogDocuments) {
    mDocumentList += " \"";
    mDocumentList += name;
    mDocumentList += "\"@";
    mDocumentList += std::to_string(ts);
  }
  *mCopyWriter << qz::pg::pgStreamTupleBegin{} << name << ts << type << content
               << qz::pg::pgStreamTupleEnd{};
  ++mBatchCount;
  uploadDocuments(false);
}

// Either limit is enough: with mMaxDocuments at 100, row 99 waits and row 100 sends. The size is
// checked after a row is added, so the last row can take a batch past mMaxBytes.
void DocStoreUploader::uploadDocuments(bool force) {
  if (mFailed || mBatchCount == 0) return;
  if (!force && mBatchCount < mMaxDocuments && mCopyBuffer.size() < mMaxBytes) return;
  upload();
}

void DocStoreUploader::upload() {
  finishCopyWriter();
  // The EXCLUSIVE lock keeps other uploads out until commit while plain reads go on. Rivers move
  // past each seq they have read, so a lower seq must not become visible after a higher one. A
  // docname may occur only once per batch, as PostgreSQL refuses to change a row twice in one ON
  // CONFLICT DO UPDATE.
  std::string statement = kUploadStatement;
  // Only inserted or updated documents come back; one whose stored ts is equal or greater is
  // absent from the result.
  const bool wantRows = mLogDocuments || static_cast<bool>(mOnUploaded);
  if (wantRows) statement += kReturning;

  std::uint64_t inserted = 0;
  {
    qz::pg::qzPostgreConnectionLocker locker(mPool, mParameters,
                                             qz::pg::qzPostgreConnectionPool::NEW_CONNECTION_KEEP);
    if (!locker.isConnectionValid()) {
      Critical() << locker.getLastError();
      mFailed = true;
    } else {
      qz::pg::qzPostgreSynchronousGenericQuery query(locker);
      query.setDebugLoggingEnabled(false);
      CopySource source{&mCopyBuffer, 0};
      if (!query.execSynchronous(statement, &FeedCopy, nullptr, &source)) {
        Critical() << query.getLastErrorMsg();
        mFailed = true;
      } else {
        const qz::pg::qzPostgreResult& result = query.getResult();
        if (mLogDocuments) {
          result.getInsertedRowCount(inserted);
          mDocumentList += "\nInserted/Updated docs :";
          long long smallest = std::numeric_limits<long long>::max();
          long long largest = std::numeric_limits<long long>::min();
          const int rows = std::max(result.getRowCount(), 0);
          for (int row = 0; row < rows; ++row) {
            const long long seq = ToInt64(result.getValueAsText(row, 2));
            mDocumentList += " \"";
            mDocumentList += result.getValueAsText(row, 0);
            mDocumentList += "\"@";
            mDocumentList += result.getValueAsText(row, 1);
            mDocumentList += ":";
            mDocumentList += std::to_string(seq);
            smallest = std::min(smallest, seq);
            largest = std::max(largest, seq);
          }
          // Rows that lost to a stored revision with a greater time stamp come
          // back without their sequence, so a partial answer may span less
          // than the batch; only a wider span, or a different one when every
          // row came back, shows that something else drew from the sequence.
          if (rows > 0) {
            // For three rows sent, 11 and 13 span 3 and pass; 11 and 15 span 5, and a complete 11,
            // 12, 14 spans 4, so both are reported. With no rows, the start values of smallest and
            // largest would overflow the subtraction.
            const auto span = static_cast<unsigned long long>(largest - smallest) + 1;
            const bool everyRow = static_cast<unsigned long long>(rows) == mBatchCount;
            if (span > mBatchCount || (everyRow && span != mBatchCount))
              Critical() << "DocStore corruption generated sequence number are not contiguous !! "
                         << smallest << " " << largest;
          }
        }
        // Called while the query that owns the result is still alive. mBatchCount is the number of
        // rows sent, not of rows changed.
        if (mOnUploaded) mOnUploaded(result, mBatchCount);
      }
      // The connection goes back to a shared pool: the batch's temporary
      // table (up to the byte limit of data) and the session setting must not
      // stay behind for its next borrower.
      qz::pg::qzPostgreSynchronousGenericQuery cleanup(locker);
      cleanup.setDebugLoggingEnabled(false);
      cleanup.execSynchronous(kCleanupStatement);
    }
  }
  if (mLogDocuments)
    qz::qzLogObject(qz::DEBUG, "docstoreriver", qz::qzLog::editPtr())
        << "About to " << mAction << " in '" << mParameters.mDbName << "' " << mBatchCount
        << " docs (" << inserted << " were inserted or updated) : " << mDocumentList;
  // Runs after a failure too: the batch is discarded, not kept for another try.
  clearBatch();
}

} // namespace kv::server
