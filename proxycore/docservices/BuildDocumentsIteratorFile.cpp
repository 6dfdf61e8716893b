#include <DaemonRelayCore/BuildDocumentsIteratorFile.h>

#include "DaemonRelayCoreLog.h"

#include <qzSystem/qzDataStream.h>
#include <qzSystem/qzIoDeviceStdStreamProxy.h>

#include <fstream>

namespace kv::server {

BuildDocumentsIteratorFile::BuildDocumentsIteratorFile() = default;
BuildDocumentsIteratorFile::~BuildDocumentsIteratorFile() = default;

bool BuildDocumentsIteratorFile::initialize(const std::string& pathUtf8) {
  mOk = false;
  // File names are UTF-8 here: the path opens as it is.
  std::ifstream file(pathUtf8, std::ios::binary);
  if (!file.is_open()) {
    kv::proxy::impl::Critical() << "Fail to open file " << pathUtf8;
    return mOk;
  }
  mOk = true;
  qz::qzIoDeviceStdStreamProxy device(&file, nullptr);
  // The data stream grows a name only with the bytes that arrive, so a forged
  // length costs no more memory than the file holds.
  qz::qzDataStream stream(&device, qz::qzDataStream::LittleEndian);
  std::int16_t type = 0;
  std::string name;
  while (!device.atEnd()) {
    stream >> type >> name;
    if (!stream.isOk()) {
      mOk = device.atEnd();
      break;
    }
    if (!name.empty()) mDocuments[type].insert(std::move(name));
  }
  return mOk;
}

bool BuildDocumentsIteratorFile::getNextBatchOfDocuments(std::vector<std::string>& batch,
                                                         std::uint64_t maxCount,
                                                         kv::proxy::DocType& documentType) {
  batch.clear();
  if (mDocuments.empty()) return false;
  const auto first = mDocuments.begin();
  documentType = static_cast<kv::proxy::DocType>(first->first);
  auto& names = first->second;
  while (batch.size() < maxCount && !names.empty())
    batch.push_back(std::move(names.extract(names.begin()).value()));
  if (names.empty()) mDocuments.erase(first);
  return mOk;
}

} // namespace kv::server
