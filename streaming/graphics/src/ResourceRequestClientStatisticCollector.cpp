/*
 * Counts the load, unload and matrix batch requests by source model id while monitoring is on,
 * then writes the counts as a semicolon-separated table. beginMonitoring clears the counters and
 * raises the flag, addRequests adds to them, and endMonitoring lowers the flag and writes the
 * file. One mutex guards the name and the counters, while the flag is atomic so that addRequests
 * can test it without the lock.
 */
#include <LiveGenGraphics/ResourceRequestClientStatisticCollector.h>

#include <LiveGenGraphics/ofRequest.h>

#include <qzSystem/SystemError.h>
#include <qzSystem/qzLog.h>
#include <qzSystem/qzLogObject.h>
#include <qzSystem/qzMutexLocker.h>
#include <qzSystem/qzStringUtils.h>

#include <cerrno>
#include <cstdio>

namespace ofLoader {

namespace {
qz::qzLogObject warning() { return qz::qzLogObject(qz::WARNING, "", qz::qzLog::editPtr()); }
} // namespace

ResourceRequestClientStatisticCollector::ResourceRequestClientStatisticCollector(const std::string& folderUtf8)
    : mFolder(folderUtf8) {}

ResourceRequestClientStatisticCollector::~ResourceRequestClientStatisticCollector() = default;

void ResourceRequestClientStatisticCollector::beginMonitoring(const std::string& nameUtf8) {
  qz::qzMutexLocker lock(mMutex);
  // A second begin during monitoring is ignored: the first name and the counts so far stay.
  if (mMonitoring.load()) return;
  mName = nameUtf8;
  mCounters.clear();
  mMonitoring.store(true);
}

void ResourceRequestClientStatisticCollector::addRequests(const qz::tRequestList& requests) {
  // Tested before locking, so an idle collector costs its caller one relaxed load.
  if (!mMonitoring.load(std::memory_order_relaxed)) return;
  qz::qzMutexLocker lock(mMutex);
  for (qz::qzRequestInterface* entry : requests) {
    const auto* request = dynamic_cast<const Request*>(entry);
    if (!request) continue;
    int column;
    switch (request->getRequestType()) {
    case Request::LOAD: column = 0; break;
    case Request::UNLOAD: column = 1; break;
    case Request::MATRIX_UPDATING_BATCH: column = 2; break;
    default: continue;
    }
    const std::uint32_t id = request->getSourceModelId();
    // Rows are indexed by id: id 5 on an empty table creates rows 0 to 5, and the untouched ones
    // are written as zeros.
    if (mCounters.size() <= id) mCounters.resize(std::size_t(id) + 1, {0, 0, 0});
    ++mCounters[id][std::size_t(column)];
  }
}

bool ResourceRequestClientStatisticCollector::endMonitoring() {
  qz::qzMutexLocker lock(mMutex);
  // Ending without a begin counts as success and writes no file.
  if (!mMonitoring.load()) return true;
  mMonitoring.store(false);
  const std::string pathUtf8 = mFolder + "/" + mName + ".csv";
  const std::string path =
      qz::qzStringUtils::convertCharset(pathUtf8, qz::qzStringUtils::UTF8, qz::qzStringUtils::LOCAL_CODEPAGE);
  // Binary mode: the lines end in a single line feed on every platform.
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) {
    warning() << "Cannot create the request statistics file " << pathUtf8 << ": " << qz::SystemError(errno).toString();
    return false;
  }
  bool written = std::fputs("id;load;unload;matrix update\n", file) >= 0;
  for (std::size_t id = 0; written && id < mCounters.size(); ++id)
    written = std::fprintf(file, "%zu;%u;%u;%u\n", id, mCounters[id][0], mCounters[id][1], mCounters[id][2]) > 0;
  // A full disk may show only when stdio hands over its last buffer.
  written = std::fflush(file) == 0 && written;
  // Saved here because fclose may overwrite errno before the warning is built.
  const int error = errno;
  // fclose stands left of the && so that the file is closed even after a failed write.
  written = std::fclose(file) == 0 && written;
  if (written) return true;
  warning() << "Cannot write the request statistics file " << pathUtf8 << ": " << qz::SystemError(error).toString();
  // A torn file would read as the statistics of fewer models.
  std::remove(path.c_str());
  return false;
}

} // namespace ofLoader
