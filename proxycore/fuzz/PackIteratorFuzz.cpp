// The pack documents iterator over arbitrary pack bytes: header, compressed
// stream, record lengths and JSON all come from the input. It must never
// crash nor allocate past what the input holds, every batch holds one
// non-empty name, and a document is stolen once.

#include <DaemonRelayCore/JsonDocumentPackDocumentsIterator.h>

#include "QzFuzzScratch.h"
#include "QzQuietLog.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const qztest::QuietLog quiet;
  static const std::string path = qzfuzz::ScratchFolder() + "/pack.cdb";
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return 0;
  if (size != 0) std::fwrite(data, 1, size, file);
  std::fclose(file);
  kv::server::JsonDocumentPackDocumentsIterator iterator;
  // Records no larger than the input itself could hold.
  iterator.setMaxDocumentSize(static_cast<std::uint32_t>(size + 16));
  if (!iterator.initialize(path)) return 0;
  std::vector<std::string> batch;
  kv::proxy::DocType type = kv::proxy::DT_Unknown;
  while (iterator.getNextBatchOfDocuments(batch, 1, type)) {
    if (batch.size() != 1 || batch[0].empty() || type < 1 || type > 7) std::abort();
    qz::qzVariant::qzVariantMapImpl taken;
    iterator.stealCurrentDocument(taken);
    iterator.stealCurrentDocument(taken);
    if (!taken.empty()) std::abort();
  }
  return 0;
}
