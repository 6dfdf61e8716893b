#pragma once

#include <DaemonRelayCore/DaemonRelayCoreExport.h>
#include <DaemonRelayCore/ProxyUtilities.h>

#include <cstdint>
#include <string>
#include <vector>

namespace kv::server {

/// Hands out a set of documents' names in batches, each of one type.
///
/// `getNextBatchOfDocuments` clears `batch` first; true gives at most
/// `maxCount` names (possibly none) of the type written to `documentType`,
/// and the caller calls again; false means nothing more comes, and
/// isIteratorOk then tells an ordinary end (true) from an error (false).
/// One thread at a time.
class DAEMONRELAYCORE_EXPORT BuildDocumentsIteratorInterface {
public:
  BuildDocumentsIteratorInterface() = default;
  virtual ~BuildDocumentsIteratorInterface();
  BuildDocumentsIteratorInterface(const BuildDocumentsIteratorInterface&) = delete;
  BuildDocumentsIteratorInterface& operator=(const BuildDocumentsIteratorInterface&) = delete;

  virtual bool getNextBatchOfDocuments(std::vector<std::string>& batch, std::uint64_t maxCount,
                                       kv::proxy::DocType& documentType) = 0;
  virtual bool isIteratorOk() = 0;
};

} // namespace kv::server
