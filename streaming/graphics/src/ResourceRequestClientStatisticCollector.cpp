#include <LiveGenGraphics/ResourceRequestClientStatisticCollector.h>

#include <LiveGenGraphics/ofRequest.h>

#include <qzSystem/qzMutexLocker.h>
#include <qzSystem/qzStringUtils.h>

#include <cstdio>

namespace ofLoader {

ResourceRequestClientStatisticCollector::ResourceRequestClientStatisticCollector(const std::string& folderUtf8)
    : mFolder(folderUtf8) {}

ResourceRequestClientStatisticCollector::~ResourceRequestClientStatisticCollector() = default;

void ResourceRequestClientStatisticCollector::beginMonitoring(const std::string& nameUtf8) {
  qz::qzMutexLocker lock(mMutex);
  if (mMonitoring.load()) return;
  mName = nameUtf8;
  mCounters.clear();
  mMonitoring.store(true);
}

void ResourceRequestClientStatisticCollector::addRequests(const qz::tRequestList& requests) {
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
    if (mCounters.size() <= id) mCounters.resize(std::size_t(id) + 1, {0, 0, 0});
    ++mCounters[id][std::size_t(column)];
  }
}

void ResourceRequestClientStatisticCollector::endMonitoring() {
  qz::qzMutexLocker lock(mMutex);
  if (!mMonitoring.load()) return;
  mMonitoring.store(false);
  const std::string path = qz::qzStringUtils::convertCharset(mFolder + "/" + mName + ".csv",
                                                             qz::qzStringUtils::UTF8, qz::qzStringUtils::LOCAL_CODEPAGE);
  // Binary mode: the lines end in a single line feed on every platform.
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return;
  std::fputs("id;load;unload;matrix update\n", file);
  for (std::size_t id = 0; id < mCounters.size(); ++id)
    std::fprintf(file, "%zu;%u;%u;%u\n", id, mCounters[id][0], mCounters[id][1], mCounters[id][2]);
  std::fclose(file);
}

} // namespace ofLoader
