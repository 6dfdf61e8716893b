/*
 * Builds a binary COPY stream in memory, then hands it to a query in pieces. The writer fills
 * mBytes through mDevice; once the stream is finished, feedCopyPayload walks those bytes with a
 * Cursor.
 */
#include "CopyPayload.h"

#include <qzPgDatabase/qzPostgreSynchronousGenericQuery.h>

#include <algorithm>
#include <cstring>

namespace kv::migration::steps {

CopyPayload::CopyPayload(short columns)
    : mDevice(std::make_unique<qz::qzIoDeviceByteContainer<std::vector<char>>>(mBytes)) {
  if (!mWriter.setParameters(mDevice.get(), columns)) return;
  mWriter << qz::pg::pgStreamFileHeader();
  mHeaderWritten = true;
}

CopyPayload::~CopyPayload() { finishCopyPayload(); }

void CopyPayload::finishCopyPayload() {
  // A null device marks a finished stream, so the destructor's call after execute does nothing.
  if (!mDevice) return;
  // A started stream is always closed before its device goes.
  if (mHeaderWritten) mWriter << qz::pg::pgStreamFileFooter();
  mDevice.reset();
}

bool CopyPayload::execute(qz::pg::qzPostgreSynchronousGenericQuery& query,
                          const std::string& statement) {
  finishCopyPayload();
  if (!isValid()) return false;
  // Taken only after finishing, because writing the footer may reallocate mBytes.
  Cursor cursor{mBytes.data(), mBytes.size()};
  return query.execSynchronous(statement, &CopyPayload::feedCopyPayload, nullptr, &cursor);
}

int CopyPayload::feedCopyPayload(qz::pg::qzPostgreQueryInterface*, char* buffer, int size,
                                 std::string*, void* cursor) {
  Cursor& at = *static_cast<Cursor*>(cursor);
  if (size <= 0) return 0;
  // Bounded by `size`, so the cast back to int cannot truncate. A payload of 10000 bytes with a
  // 4096-byte buffer goes out as 4096, 4096, 1808, then 0.
  const std::uint64_t count = std::min<std::uint64_t>(static_cast<std::uint64_t>(size), at.mLeft);
  if (count == 0) return 0;
  std::memcpy(buffer, at.mNext, count);
  at.mNext += count;
  at.mLeft -= count;
  return static_cast<int>(count);
}

} // namespace kv::migration::steps
