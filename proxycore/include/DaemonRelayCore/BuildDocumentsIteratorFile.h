#pragma once

#include <DaemonRelayCore/BuildDocumentsIteratorInterface.h>

#include <map>
#include <set>

namespace kv::server {

/// The names of a list file: records of a little-endian int16 type and a
/// u32-length-prefixed name, up to the end of the file, in any order.
/// Batches come by ascending type, names bytewise ascending, each once per
/// type; empty names are ignored.
class DAEMONRELAYCORE_EXPORT BuildDocumentsIteratorFile : public BuildDocumentsIteratorInterface {
public:
  BuildDocumentsIteratorFile();
  ~BuildDocumentsIteratorFile() override;

  /// Reads the whole file. False (CRITICAL "Fail to open file ") when it
  /// cannot be opened, or when a record inside it cannot be read; a record
  /// cut by the end of the file is dropped silently.
  bool initialize(const std::string& pathUtf8);
  bool getNextBatchOfDocuments(std::vector<std::string>& batch, std::uint64_t maxCount,
                               kv::proxy::DocType& documentType) override;
  bool isIteratorOk() override { return mOk; }

private:
  std::map<std::int16_t, std::set<std::string>> mDocuments;
  bool mOk = true;
};

} // namespace kv::server
