/*
 * Uploads a filter's content to its server-side object and hands the server's text answer to the
 * filter. The constructor keeps the content and flag and hashes them together with the filter
 * type. Once the server id is resolved, the setup binds id, content and flag. The text that comes
 * back is kept in mErrorMessage, from where the last step logs and delivers it.
 */
#include <KevraneDBAdapter/FilterImplementationKevrane.h>
#include <KevraneDBAdapter/TaskFilter.h>
#include <KevraneDBAdapter/kvGenericResult.h>

#include <qzOpenSSL/qzIoDeviceHash.h>
#include <qzPgDatabase/qzPostgreBinaryQueryInterface.h>

#include <qzSystem/qzLog.h>
#include <qzSystem/qzLogObject.h>

#include <cstring>

namespace kv::kvimpl::filtermgrprivate {

// Hashes the flag byte, then the two type words, then the content arrays in their given order;
// that order is part of the value. Returns 0 when the hash cannot be started or finished.
std::int32_t TaskFilter::ComputeContentHash(bool flag, std::uint32_t type, std::uint32_t setType,
                                            const std::vector<std::vector<char>>& content) {
  qz::qzIoDeviceHash hash(qz::HASH_CRC32C_REGISTER, nullptr, 0);
  if (!hash.beginDelegation(nullptr)) return 0;
  const char marker = flag ? 't' : 'f';
  hash.writeBytes(&marker, 1);
  char typeBytes[8];
  // The shifts put the lowest byte first on any host: a type of 0x0102 fills the first four bytes
  // with 02 01 00 00, and setType fills the next four in the same way.
  for (int i = 0; i < 4; ++i) {
    typeBytes[i] = char((type >> (8 * i)) & 0xff);
    typeBytes[4 + i] = char((setType >> (8 * i)) & 0xff);
  }
  hash.writeBytes(typeBytes, 8);
  for (const std::vector<char>& bytes : content)
    if (!bytes.empty()) hash.writeBytes(bytes.data(), bytes.size());
  std::vector<std::uint8_t> digest;
  // The size is checked because exactly four bytes are copied out of the digest below.
  if (!hash.endDelegation() || !hash.getHash(digest) || digest.size() != 4) return 0;
  std::int32_t value = 0;
  std::memcpy(&value, digest.data(), 4);
  return value;
}

TaskFilter::TaskFilter(const std::string& sessionId, FilterImplementationKevrane* filter,
                       const std::vector<std::vector<char>>& content, bool flag)
    : Task(TT_FilterUpdate, false, sessionId, filter), mFilter(filter), mContent(content), mFlag(flag) {
  const kv::client::Filter::FilterType type = filter->getFilterType();
  mContentHash = ComputeContentHash(flag, type.mType, std::uint32_t(type.mSetType), mContent);
}

void TaskFilter::resolveServerSideIds(const tLiveSet&) { mServerSideId = std::int64_t(mObject->getServerSideId()); }

bool TaskFilter::setupQueryImpl(qz::pg::qzPostgreBinaryQueryInterface& query, bool& rowByRow) {
  rowByRow = false;
  // An id of 0 counts as no server object, so the setup fails before a statement is set.
  if (mServerSideId == 0) return false;
  using namespace qz::pg;
  return query.setStatement(makeStatement("filters_update($1,$2,$3)"), {PG_INT8, PG_BYTEA_ARRAY, PG_BOOL}, false) &&
         query.setParameterValueAsInt64(1, mServerSideId) && query.setParameterValueAsByteaArray(2, mContent) &&
         query.setParameterValueAsBoolean(3, mFlag);
}

void TaskFilter::processResultImpl(kvGenericResult& result) {
  // The answer itself is the error text: an empty one means success, and a result of another shape
  // gets a fixed failure text.
  if (result.getRowCount() == 1 && result.getColumnCount() == 1) mErrorMessage = result.getValueAsText(0, 0);
  else mErrorMessage = "Fail to update filter";
}

void TaskFilter::mainThreadFinalize() {
  // Only the log line depends on an error; the filter receives its result text in both cases,
  // empty after a success.
  if (!mErrorMessage.empty())
    qz::qzLogObject(qz::WARNING, "", qz::qzLog::editPtr()) << "Filter error " << mErrorMessage;
  QString text = QString::fromUtf8(mErrorMessage.data(), int(mErrorMessage.size()));
  mFilter->setResult(text);
}

} // namespace kv::kvimpl::filtermgrprivate
