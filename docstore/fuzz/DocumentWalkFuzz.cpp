// The document walk over arbitrary JSON below a dynamic root (the mapping
// grows with what it meets): it must not crash, every row it counts must be
// in the COPY data, and the mapping it grew must read back from its stored
// form.

#include "PgIndexBatchData.h"
#include "PgIndexDocumentWalker.h"

#include <JsonKit/Json2Variant.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  qz::qzVariant::qzVariantMapImpl document;
  if (!qz::json::Json2Variant::Convert(reinterpret_cast<const char*>(data), size, document)) return 0;
  using Mapping = kv::proxy::DocStoreRiverPgIndexAdapter::IndexMapping;
  Mapping mapping;
  Mapping::Entry root;
  root.type = qz::qzVariant::MAP;
  root.dynamic = true;
  mapping.addEntry(root, std::string());
  kv::proxy::tPgIndexFieldTables tables;
  kv::proxy::PgIndexDocumentWalker walker(mapping, tables);
  walker.walkDocument(1, document);
  walker.walkDocument(2, document);
  for (auto& table : tables) {
    if (!table) continue;
    if (table->rows <= 0 || !table->buffer.finish()) std::abort();
  }
  qz::qzVariant::qzVariantMapImpl stored;
  mapping.writeStored(stored);
  Mapping again;
  if (!again.readStored(stored) || again.buildStoredDocument("v") != mapping.buildStoredDocument("v")) std::abort();
  return 0;
}
