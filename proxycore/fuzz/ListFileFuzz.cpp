// The list-file reader over arbitrary bytes: names whose lengths come from
// the file must never allocate past what the file holds, nor crash.

#include <DaemonRelayCore/BuildDocumentsIteratorFile.h>

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string path = "/tmp/listfilefuzz." + std::to_string(getpid());
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return 0;
  if (size != 0) std::fwrite(data, 1, size, file);
  std::fclose(file);
  kv::server::BuildDocumentsIteratorFile iterator;
  iterator.initialize(path);
  std::vector<std::string> batch;
  kv::proxy::DocType type = kv::proxy::DT_Unknown;
  while (iterator.getNextBatchOfDocuments(batch, 7, type)) {
  }
  std::remove(path.c_str());
  return 0;
}
